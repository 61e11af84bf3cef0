// The round trip: deckImporter writes the database of a deck and the decks it includes, the test
// changes values in it, deckUpdater writes the deck again, and deckImporter reading the written
// deck gives the changed values back.
#include "UpdaterTestSupport.h"

#include <deck/Database.h>

#include <testkit/Files.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace updatertest {
namespace {

// Imports a tree of three decks, changes its database with SQL, writes the tree again and imports
// the result into a second database. The fixture does the first import for each test; values()
// then takes a snapshot of a database as query results, and the tests compare snapshots instead of
// deck text, so that differences in spelling or layout do not matter. One test changes values in
// between, the other changes nothing and expects the first snapshot back. The main deck includes
// parts\part.inp, which includes sub/nodes.inp, so both kinds of separator and a nested include
// are on the path.
constexpr const char* kMainDeck =
    "** Main deck\n"
    "*NODE\n1, 0.0, 0.0, 0.0\n2, 1.0, 0.0, 0.0\n3, 1.0, 1.0, 0.0\n"
    "*ELEMENT, TYPE=S3, ELSET=SKIN\n1, 1, 2, 3\n"
    "*SHELL PREFORM, ELSET=SKIN\n2.0, 0.5, 1e-10, 1e-10, 0\n"
    "*SOLID PREFORM, ELSET=CORE\n0.5, 1e-10, 1e-10, 0, 1e-10, 0, 0\n"
    "*INCLUDE, INPUT=parts\\part.inp\n"
    "*STEP, NAME=Fill, SOLVER=CV\n*RESIN\n0.1\n*INLET GATE, TYPE=PRESSURE, NSET=GATE\n"
    "100000\n*END STEP\n";

// Node 10 appears here in part P1 and again in P2 of the nested deck, so nodes have to be matched
// by part and number together.
constexpr const char* kPartDeck =
    "*Material, name=STEEL\n*Elastic\n200000, 0.3\n*Density\n7.8e-9\n"
    "*Material, name=CF\n*Elastic, type=LAMINA\n135000, 10000, 0.3, 5000, 5000, 3500\n"
    "*Part, name=P1\n*Node\n10, 0, 0, 0\n11, 1, 0, 0\n"
    "*Shell Section, ELSET=E1, MATERIAL=STEEL, OFFSET=SPOS\n2.0\n"
    "*Shell Section, ELSET=C1, COMPOSITE\n0.5, 3, STEEL, 0\n0.5, 3, CF, 90\n"
    "*Beam Section, SECTION=RECT, ELSET=B1, MATERIAL=STEEL\n10, 20\n0, 0, -1\n"
    "*Beam Section, SECTION=I, ELSET=B2, MATERIAL=STEEL\n0, 20, 10, 10, 1, 2, 0.5\n"
    "*Beam General Section, ELSET=G1, POISSON=0.3\n1, 2, 3, 4, 5\n0, 0, -1\n210000, 80000\n"
    "*End Part\n"
    "*Include, input=sub/nodes.inp\n";

constexpr const char* kNestedDeck = "*Part, name=P2\n*Node\n10, 5, 5, 5\n*End Part\n";

// What the changes below touch, read by name so that the ids of the two imports need not agree.
const char* const kValueQueries[] = {
    "SELECT MODEL, USER_ID, X, Y, Z FROM NODES ORDER BY MODEL, USER_ID",
    "SELECT N.NAME, P.KIND, P.THICKNESS, P.VF, P.KXX, P.KYY, P.KXY, P.KZZ, P.KXZ, P.KYZ FROM POROUS P JOIN "
    "NAMES N "
    "ON N.USER_ID = P.USER_ID AND N.TYPE = 'S' ORDER BY N.NAME",
    "SELECT N.NAME, I.E, I.G, I.POISSON, I.DENSITY FROM ISOTROPIC I JOIN NAMES N ON N.USER_ID = I.USER_ID "
    "AND "
    "N.TYPE = 'M' ORDER BY N.NAME",
    "SELECT N.NAME, O.E1, O.E2, O.POISSON, O.G12, O.G13, O.G23, O.DENSITY FROM ORTHOTROPIC O JOIN NAMES N ON "
    "N.USER_ID = O.USER_ID AND N.TYPE = 'M' ORDER BY N.NAME",
    "SELECT N.NAME, S.MODEL, S.THICKNESS, S.OFFSET, M.NAME FROM SHELL S JOIN NAMES N ON N.USER_ID = "
    "S.USER_ID AND "
    "N.TYPE = 'S' JOIN NAMES M ON M.USER_ID = S.MATERIAL AND M.TYPE = 'M' ORDER BY N.NAME",
    "SELECT N.NAME, C.MODEL, C.OFFSET, L.PLY, L.THICKNESS, L.ORIENTATION, M.NAME FROM COMPOSITE C JOIN NAMES "
    "N ON "
    "N.USER_ID = C.USER_ID AND N.TYPE = 'S' JOIN LAMINATE L ON L.ID = C.ID JOIN NAMES M ON M.USER_ID = "
    "L.MATERIAL "
    "AND M.TYPE = 'M' ORDER BY N.NAME, L.PLY",
    "SELECT N.NAME, B.MODEL, B.TYPE, B.DIM1, B.DIM2, B.DIM3, B.DIM4, B.DIM5, B.DIM6 FROM BEAM_SECTION B JOIN "
    "NAMES "
    "N ON N.USER_ID = B.USER_ID AND N.TYPE = 'S' ORDER BY N.NAME",
    "SELECT MODEL, USER_ID, N1, N2, N3 FROM TRIA3 ORDER BY USER_ID",
    "SELECT STEP, OPTION, VALUE_REAL, VALUE_TEXT, DEPENDENCY FROM STEP ORDER BY ID",
    "SELECT MODEL, TYPE, NAME FROM NAMES ORDER BY TYPE, NAME, MODEL",
};

// Node 11 of P1, for example, goes from X 1 and Z 0 to X 1.5 and Z 2.75. The shell's OFFSET 1.5 is
// half its new THICKNESS 3.0, which agrees with the OFFSET=SPOS on its card. TRIA3, STEP and NAMES
// are queried but not changed here, so their rows have to come through the update as they were.
constexpr const char* kChanges = "UPDATE NODES SET X = X + 0.5, Z = 0.25 * USER_ID;"
                                 "UPDATE POROUS SET VF = 0.6, THICKNESS = 2.5 WHERE KIND = 'P';"
                                 "UPDATE POROUS SET KZZ = 3e-11 WHERE KIND = 'S';"
                                 "UPDATE ISOTROPIC SET E = 210000, DENSITY = 7.85e-9 WHERE USER_ID IN "
                                 "(SELECT USER_ID FROM NAMES WHERE NAME = 'STEEL' AND TYPE = 'M');"
                                 "UPDATE ORTHOTROPIC SET E2 = 11000, G23 = 3600;"
                                 "UPDATE SHELL SET THICKNESS = 3.0, OFFSET = 1.5;"
                                 "UPDATE LAMINATE SET THICKNESS = 0.75 WHERE PLY = 2;"
                                 "UPDATE BEAM_SECTION SET DIM2 = 25 WHERE TYPE = 'B';"
                                 "UPDATE BEAM_SECTION SET DIM3 = 30, DIM6 = 0.75 WHERE TYPE = 'I';"
                                 "UPDATE BEAM_SECTION SET DIM1 = 1.5, DIM4 = 3.5 WHERE TYPE = 'G';";

// Entry i holds the rows of kValueQueries[i]; the tests rely on this order to name the query that
// differs.
std::vector<std::vector<std::string>> values(const std::string& database) {
    std::vector<std::vector<std::string>> rows;
    for (const char* sql : kValueQueries)
        rows.push_back(query(database, sql));
    return rows;
}

// A failed ASSERT returns only from this function and the calling test goes on; its ASSERT_NE on
// the two snapshots then stops it if nothing was changed.
void changeValues(const std::string& database) {
    plm::drv::abq::Database db;
    ASSERT_TRUE(db.open(database));
    ASSERT_TRUE(db.exec(kChanges)) << db.error();
}

class RoundTrip : public testing::Test {
protected:
    void SetUp() override {
        ::mkdir(dir.file("parts").c_str(), 0755);
        ::mkdir(dir.file("parts/sub").c_str(), 0755);
        writeFile(dir.file("main.bdk"), kMainDeck);
        writeFile(dir.file("parts/part.inp"), kPartDeck);
        writeFile(dir.file("parts/sub/nodes.inp"), kNestedDeck);
        ASSERT_EQ(runImporter({"inp=main.bdk", "sql=model.db"}, dir.path()).exitCode, 0);
        // The updater later logs to this same file, as its input is the same deck. It has to be
        // empty here for the check after the update to speak for the update. A failed ASSERT in
        // SetUp also keeps the test body from running.
        ASSERT_EQ(logMessages(dir.file("main.bdk.log")), std::vector<std::string>{});
    }
    TempDir dir;
};

TEST_F(RoundTrip, TheWrittenDeckCarriesTheChangedValues) {
    const auto imported = values(dir.file("model.db"));
    changeValues(dir.file("model.db"));
    const auto changed = values(dir.file("model.db"));
    // Without a difference at this point the comparison at the end would also pass for an updater
    // that merely copies the deck.
    ASSERT_NE(changed, imported);

    // The test makes no out/ directory; the update has to create it along with parts and
    // parts/sub.
    const auto update = runUpdater({"out=out/main.bdk", "inp=main.bdk", "sql=model.db"}, dir.path());
    ASSERT_EQ(update.exitCode, 0);
    EXPECT_EQ(logMessages(dir.file("main.bdk.log")), std::vector<std::string>{});
    // The exact listing shows that the copies kept their own names and that nothing else was left
    // beside them.
    EXPECT_EQ(testkit::listDirectory(dir.file("out/parts")), (std::vector<std::string>{"part.inp", "sub"}));
    EXPECT_TRUE(testkit::fileExists(dir.file("out/parts/sub/nodes.inp")));

    // The second import goes into a new database, so every value found there comes from the
    // written decks and none from model.db.
    ASSERT_EQ(runImporter({"inp=out/main.bdk", "sql=again.db", "silent"}, dir.path()).exitCode, 0);
    const auto again = values(dir.file("again.db"));
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i], changed[i]) << kValueQueries[i];
}

// Covers the rewriting itself: values such as 1e-10 and 7.8e-9 go from deck to database, back to a
// deck and into a database again, and must end as the same query results although the cards were
// written anew.
TEST_F(RoundTrip, AnUnchangedDatabaseGivesTheSameValuesBack) {
    const auto imported = values(dir.file("model.db"));
    ASSERT_EQ(runUpdater({"out=out/main.bdk", "inp=main.bdk", "sql=model.db"}, dir.path()).exitCode, 0);
    ASSERT_EQ(runImporter({"inp=out/main.bdk", "sql=again.db", "silent"}, dir.path()).exitCode, 0);
    const auto again = values(dir.file("again.db"));
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i], imported[i]) << kValueQueries[i];
}

} // namespace
} // namespace updatertest
