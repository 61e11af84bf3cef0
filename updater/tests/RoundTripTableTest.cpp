// Round trips, case by case: deckImporter reads a deck into a database, SQL changes values in it,
// deckUpdater writes the deck again, and deckImporter reading the written deck gives back the rows
// of the changed database. Each case checks the written text too: what the user wrote stays as it
// was, only the values the database stores change.
#include "UpdaterTestSupport.h"

#include <deck/Database.h>

#include <testkit/Files.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace updatertest {
namespace {

// Serves both for the input decks and for the expected output: input goes to disk with its LF as
// it stands, expected text is turned into CR LF before it is compared.
struct DeckFile {
    const char* path; // in the test's directory
    const char* text; // written: with LF for CR LF
};

struct RoundTripCase {
    const char* what;
    std::vector<DeckFile> decks; // model/main.bdk, and the decks it includes
    // May hold several statements separated by semicolons. Its WHERE clauses pick rows the
    // importer made, so they depend on the ids and the row order that the import produces.
    const char* change;          // SQL run on the imported database
    // Just the files named here are compared: a case that lists out/part.inp alone checks
    // out/main.bdk no further than that the reimport can start from it.
    std::vector<DeckFile> written;
    // The halves of a UNION ALL need the same number of columns, so NULL or a letter fills the
    // places one of them lacks.
    const char* rowsQuery; // on the database of the written deck
    // Columns are separated by a bar, an SQL NULL reads NULL, and reals keep a decimal point, as
    // in 1.0e-10. The order of the rows counts.
    std::vector<std::string> rows;
    // The whole log in order, with the level in front of the text; an empty list therefore demands
    // that the update logged nothing.
    std::vector<std::string> messages; // of the update's log; "{dir}" for the test's directory
};

const RoundTripCase kRoundTrips[] = {
    {"lines no updater rewrites are copied as they stand",
     {{"model/main.bdk", "*HEADING\nTest model title\n*A, B=1\n*\n*Element, type=S3, elset=SKIN\n1, 1, 2, 3\n"
                         "*NODE\n1, 0, 0, 0\n2, 1, 0, 0\n3, 0, 1, 0\n"}},
     "UPDATE NODES SET Z = 0.5 WHERE USER_ID = 3",
     {{"out/main.bdk", "*HEADING\nTest model title\n*A, B=1\n*\n*Element, type=S3, elset=SKIN\n1, 1, 2, 3\n"
                       "*NODE\n1, 0, 0, 0\n2, 1, 0, 0\n3, 0, 1, 0.5\n"}},
     "SELECT 'E', USER_ID, N1, N2, N3 FROM TRIA3 UNION ALL SELECT 'N', USER_ID, X, Y, Z FROM NODES",
     {"E|1|1|2|3", "N|1|0.0|0.0|0.0", "N|2|1.0|0.0|0.0", "N|3|0.0|1.0|0.5"},
     {}},
    {"only the items the database stores are replaced",
     {{"model/main.bdk", "*INCLUDE, INPUT=part.inp\n"},
      {"model/part.inp",
       "*Material, name=STEEL\n*Elastic\n210000, 0.3, 20\n200000, 0.3, 100\n*Density\n7.85e-9, 20\n"}},
     "UPDATE ISOTROPIC SET E = 205000, DENSITY = 7.9e-9",
     {{"out/part.inp",
       "*MATERIAL, name=STEEL\n*ELASTIC\n205000, 0.3, 20\n200000, 0.3, 100\n*DENSITY\n7.9e-09, 20\n"}},
     "SELECT E, POISSON, DENSITY FROM ISOTROPIC",
     {"205000.0|0.3|7.9e-09"},
     {}},
    {"unchanged values keep the deck's text and changed ones get six digits",
     {{"model/main.bdk", "*NODE\n1, 0.123456789, 1234567.0, 0\n2, 0.5, 0.25, 0.125\n"
                         "*Shell Preform, ELSET=P\n0.0021234567, 0.55, 1.23456789e-10, 1e-10, 0\n"}},
     "UPDATE NODES SET X = 0.987654321 WHERE USER_ID = 2",
     {{"out/main.bdk", "*NODE\n1, 0.123456789, 1234567.0, 0\n2, 0.987654, 0.25, 0.125\n"
                       "*SHELL PREFORM, ELSET=P\n0.0021234567, 0.55, 1.23456789e-10, 1e-10, 0\n"}},
     "SELECT USER_ID, X, Y, Z, NULL FROM NODES UNION ALL SELECT 'P', THICKNESS, VF, KXX, KYY FROM POROUS",
     {"1|0.123456789|1234567.0|0.0|NULL", "2|0.987654|0.25|0.125|NULL",
      "P|0.0021234567|0.55|1.23456789e-10|1.0e-10"},
     {}},
    {"an I profile keeps its first item unless the profile changed",
     {{"model/main.bdk", "*INCLUDE, INPUT=part.inp\n"},
      {"model/part.inp", "*Beam Section, SECTION=I, ELSET=B1, MATERIAL=S\n0, 20, 10, 10, 1, 2, 0.5\n"
                         "*Beam Section, SECTION=I, ELSET=B2, MATERIAL=S\n0, 20, 10, 10, 1, 2, 0.5\n"}},
     "UPDATE BEAM_SECTION SET DIM6 = 0.75 WHERE USER_ID = (SELECT USER_ID FROM NAMES WHERE NAME = 'B2')",
     {{"out/part.inp", "*BEAMSECTION, ELSET=B1, MATERIAL=S, SECTION=I\n0, 20, 10, 10, 1, 2, 0.5\n"
                       "*BEAMSECTION, ELSET=B2, MATERIAL=S, SECTION=I\n11.8392, 20, 10, 10, 1, 2, 0.75\n"}},
     "SELECT N.NAME, B.DIM1, B.DIM2, B.DIM3, B.DIM4, B.DIM5, B.DIM6 FROM BEAM_SECTION B JOIN NAMES N ON "
     "N.USER_ID = B.USER_ID AND N.TYPE = 'S' ORDER BY N.NAME",
     {"B1|10.0|10.0|20.0|1.0|2.0|0.5", "B2|10.0|10.0|20.0|1.0|2.0|0.75"},
     {}},
    {"parameter names in lower case are rewritten",
     {{"model/main.bdk", "*INCLUDE, INPUT=part.inp\n"},
      {"model/part.inp",
       "*Part, name=P1\n*Shell Section, elset=E1, material=S, offset=SPOS\n2.0\n*End Part\n"}},
     "UPDATE SHELL SET OFFSET = 0.5",
     {{"out/part.inp", "*PART, name=P1\n*SHELL SECTION, elset=E1, material=S, offset=0.25\n2.0\n*ENDPART\n"}},
     "SELECT MODEL, THICKNESS, OFFSET FROM SHELL",
     {"1|2.0|0.5"},
     {}},
    {"the n-th composite card gets the n-th composite",
     {{"model/main.bdk", "*INCLUDE, INPUT=part.inp\n"},
      {"model/part.inp", "*Shell Section, ELSET=C, COMPOSITE\n0.5, 3, MA, 0\n0.5, 3, MB, 90\n"
                         "*Shell Section, ELSET=C, COMPOSITE\n0.7, 5, MB, 45\n"}},
     "UPDATE LAMINATE SET THICKNESS = 0.75 WHERE PLY = 2",
     {{"out/part.inp", "*SHELL SECTION, COMPOSITE=YES, ELSET=C\n0.5, 3, MA, 0\n0.75, 3, MB, 90\n"
                       "*SHELL SECTION, COMPOSITE=YES, ELSET=C\n0.7, 5, MB, 45\n"}},
     "SELECT L.PLY, L.THICKNESS, L.ORIENTATION, M.NAME FROM LAMINATE L JOIN NAMES M ON M.USER_ID = "
     "L.MATERIAL AND M.TYPE = 'M' ORDER BY L.ID, L.PLY",
     {"1|0.5|0.0|MA", "2|0.75|90.0|MB", "1|0.7|45.0|MB"},
     {}},
    {"the n-th shell section card of a name gets the n-th row",
     {{"model/main.bdk", "*INCLUDE, INPUT=part.inp\n"},
      {"model/part.inp", "*Part, name=P1\n*Shell Section, ELSET=E, MATERIAL=S\n1.0\n"
                         "*Shell Section, ELSET=E, MATERIAL=S, OFFSET=SPOS\n2.0\n*End Part\n"}},
     "UPDATE SHELL SET THICKNESS = 3, OFFSET = 1.5 WHERE ID = (SELECT MAX(ID) FROM SHELL)",
     {{"out/part.inp", "*PART, name=P1\n*SHELL SECTION, ELSET=E, MATERIAL=S\n1.0\n"
                       "*SHELL SECTION, ELSET=E, MATERIAL=S, OFFSET=SPOS\n3\n*ENDPART\n"}},
     "SELECT MODEL, THICKNESS, OFFSET FROM SHELL ORDER BY ID",
     {"1|1.0|NULL", "1|3.0|1.5"},
     {}},
    {"the n-th beam section card of a name gets the n-th row",
     {{"model/main.bdk", "*INCLUDE, INPUT=part.inp\n"},
      {"model/part.inp", "*Beam Section, SECTION=RECT, ELSET=B, MATERIAL=S\n10, 20\n"
                         "*Beam Section, SECTION=CIRC, ELSET=B, MATERIAL=S\n5\n"
                         "*Beam General Section, ELSET=B, SECTION=GENERAL\n1, 2, 3, 4, 5\n"}},
     "UPDATE BEAM_SECTION SET DIM1 = 6 WHERE TYPE = 'P'; UPDATE BEAM_SECTION SET DIM5 = 7 WHERE TYPE = 'G'",
     {{"out/part.inp", "*BEAMSECTION, ELSET=B, MATERIAL=S, SECTION=RECT\n10, 20\n"
                       "*BEAMSECTION, ELSET=B, MATERIAL=S, SECTION=CIRC\n6\n"
                       "*BEAMGENERALSECTION, ELSET=B, SECTION=GENERAL\n1, 2, 3, 4, 7\n"}},
     "SELECT TYPE, DIM1, DIM2, DIM3, DIM4, DIM5 FROM BEAM_SECTION ORDER BY ID",
     {"B|10.0|20.0|NULL|NULL|NULL", "P|6.0|NULL|NULL|NULL|NULL", "G|1.0|2.0|4.0|3.0|7.0"},
     {}},
    {"a section card the importer stores nothing for takes no row's place",
     {{"model/main.bdk", "*INCLUDE, INPUT=part.inp\n"},
      {"model/part.inp",
       "*Shell Section, ELSET=E, MATERIAL=S\n1.0\n*Shell Section, ELSET=E, MATERIAL=S\n1.5\n5\n"
       "*Shell Section, ELSET=E, MATERIAL=S\n2.0\n"
       "*Beam Section, SECTION=RECT, ELSET=B, MATERIAL=S\n10, 20\n"
       "*Beam Section, SECTION=RECT, ELSET=B, MATERIAL=S\n10, 20, 30\n"
       "*Beam Section, SECTION=RECT, ELSET=B, MATERIAL=S\n10, 20\n"}},
     "UPDATE SHELL SET THICKNESS = 3 WHERE ID = (SELECT MAX(ID) FROM SHELL);"
     "UPDATE BEAM_SECTION SET DIM2 = 25 WHERE ID = (SELECT MAX(ID) FROM BEAM_SECTION)",
     {{"out/part.inp", "*SHELL SECTION, ELSET=E, MATERIAL=S\n1.0\n*SHELL SECTION, ELSET=E, MATERIAL=S\n3\n5\n"
                       "*SHELL SECTION, ELSET=E, MATERIAL=S\n3\n"
                       "*BEAMSECTION, ELSET=B, MATERIAL=S, SECTION=RECT\n10, 20\n"
                       "*BEAMSECTION, ELSET=B, MATERIAL=S, SECTION=RECT\n10, 25, 30\n"
                       "*BEAMSECTION, ELSET=B, MATERIAL=S, SECTION=RECT\n10, 25\n"}},
     "SELECT 'S', THICKNESS, NULL FROM SHELL UNION ALL SELECT TYPE, DIM1, DIM2 FROM BEAM_SECTION",
     {"S|1.0|NULL", "S|3.0|NULL", "B|10.0|20.0", "B|10.0|25.0"},
     {}},
    {"an include outside the output tree is copied beside the output",
     {{"model/main.bdk", "*INCLUDE, INPUT=../common/mesh.inp\n"},
      {"common/mesh.inp", "*Part, name=P1\n*Node\n1, 1.0, 2.0, 3.0\n*End Part\n"}},
     "UPDATE NODES SET X = 1.5",
     {{"out/main.bdk", "*INCLUDE, INPUT=mesh.inp\n"},
      {"out/mesh.inp", "*PART, name=P1\n*NODE\n1, 1.5, 2.0, 3.0\n*ENDPART\n"}},
     "SELECT MODEL, USER_ID, X, Y, Z FROM NODES",
     {"1|1|1.5|2.0|3.0"},
     {"1 The include ../common/mesh.inp lies outside the directory of the output file {dir}/out/main.bdk. "
      "This include will be written in {dir}/out/mesh.inp."}},
    {"comment lines inside a rewritten card keep their places",
     {{"model/main.bdk", "*NODE\n1, 0, 0, 0\n** second node\n2, 1, 0, 0\n*SHELLPREFORM, ELSET=PLATE\n"
                         "** thickness, fibre volume fraction, Kxx, Kyy, Kxy\n0.004, 0.5, 1e-10, 1e-10, 0.0\n"
                         "*INCLUDE, INPUT=part.inp\n"},
      {"model/part.inp", "*Shell Section, ELSET=C, COMPOSITE\n** bottom ply\n0.5, 3, MA, 0\n** top ply\n"
                         "0.5, 3, MA, 90\n*Material, name=MA\n*Elastic\n** E, nu\n210000, 0.3\n"}},
     "UPDATE POROUS SET VF = 0.55; UPDATE LAMINATE SET ORIENTATION = 45 WHERE PLY = 2",
     {{"out/main.bdk", "*NODE\n1, 0, 0, 0\n** second node\n2, 1, 0, 0\n*SHELL PREFORM, ELSET=PLATE\n"
                       "** thickness, fibre volume fraction, Kxx, Kyy, Kxy\n0.004, 0.55, 1e-10, 1e-10, 0.0\n"
                       "*INCLUDE, INPUT=part.inp\n"},
      {"out/part.inp", "*SHELL SECTION, COMPOSITE=YES, ELSET=C\n** bottom ply\n0.5, 3, MA, 0\n** top ply\n"
                       "0.5, 3, MA, 45\n*MATERIAL, name=MA\n*ELASTIC\n** E, nu\n210000, 0.3\n"}},
     "SELECT 'P', VF, NULL FROM POROUS UNION ALL SELECT PLY, THICKNESS, ORIENTATION FROM LAMINATE",
     {"P|0.55|NULL", "1|0.5|0.0", "2|0.5|45.0"},
     {}},
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RoundTripCase; without it a failure would print the parameter as raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.what;
}

std::string withDirectory(std::string text, const std::string& directory) {
    // The search starts again from the front after each replacement, and 5 is the length of the
    // placeholder. The loop ends when none is left, which needs a directory whose own path does
    // not contain the placeholder.
    for (size_t at; (at = text.find("{dir}")) != std::string::npos;)
        text.replace(at, 5, directory);
    return text;
}

// Keeps no state of its own: the directory and the databases are made in the test body, so the
// cases share nothing but the constant table.
class RoundTripTable : public testing::TestWithParam<RoundTripCase> {};

// Each step needs the files of the one before: import the deck, change the database, write the
// deck, import the written deck. Exit codes and database calls are ASSERTs, because going on after
// a failed step would just report follow-up errors; the comparisons are EXPECTs, so one run shows
// differences in text, log and rows together.
TEST_P(RoundTripTable, TheReimportGivesTheChangedRows) {
    const RoundTripCase& c = GetParam();
    testkit::TempDir dir;
    // The decks are written into these directories, so they have to exist first. The out directory
    // is not made here: creating it is left to the updater.
    for (const char* directory : {"model", "common"})
        ::mkdir(dir.file(directory).c_str(), 0755);
    for (const DeckFile& deck : c.decks)
        testkit::writeFile(dir.file(deck.path), deck.text);
    ASSERT_EQ(runImporter({"inp=model/main.bdk", "sql=model.db", "silent"}, dir.path()).exitCode, 0);
    {
        // The scope ends db before the updater starts, so the program does not meet a connection
        // still held by the test.
        plm::drv::abq::Database db;
        ASSERT_TRUE(db.open(dir.file("model.db")));
        ASSERT_TRUE(db.exec(c.change)) << db.error();
    }
    // Run without silent, since the log file is compared below. A warning does not change the exit
    // code: the case with the include outside the output tree logs a level 1 message and still has
    // to end with 0.
    const auto update = runUpdater({"out=out/main.bdk", "inp=model/main.bdk", "sql=model.db"}, dir.path());
    ASSERT_EQ(update.exitCode, 0);
    // Compared byte for byte, so spacing and the spelling of numbers count too. A section card
    // that stored no row shows the values of the next stored row without using it up: the shell
    // cards 1.0, 1.5 and 2.0 of that case become 1.0, 3 and 3.
    for (const DeckFile& deck : c.written)
        EXPECT_EQ(testkit::readFile(dir.file(deck.path)), crlf(deck.text)) << deck.path;
    std::vector<std::string> messages;
    for (const std::string& message : c.messages)
        messages.push_back(withDirectory(message, dir.path()));
    // The log is named after the input deck, not after the output.
    EXPECT_EQ(logMessages(dir.file("model/main.bdk.log")), messages);

    // The written deck goes into a second database file, so the rows compared below come from that
    // deck and not from the changed model.db.
    ASSERT_EQ(runImporter({"inp=out/main.bdk", "sql=again.db", "silent"}, dir.path()).exitCode, 0);
    // The rows hold what the text could carry: 0.987654321 set by SQL is written with six digits
    // and comes back as 0.987654.
    EXPECT_EQ(query(dir.file("again.db"), c.rowsQuery), c.rows);
}

// gtest wants unique test names made of letters, digits and underscores, which is why the free
// text goes through testName.
INSTANTIATE_TEST_SUITE_P(Cases, RoundTripTable, testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return testName(info.param.what); });

} // namespace
} // namespace updatertest
