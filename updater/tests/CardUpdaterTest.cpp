// The cards the updaters rewrite, each case a deck, the rows of its database (inserted as the
// importer writes them) and the deck written back: values from the database at six significant
// digits where it has them, the card as read where it has not.
#include "UpdaterTestSupport.h"

#include <testkit/Files.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

namespace updatertest {
namespace {

// Where the card is read. The cases try preforms in the main deck, sections and materials in an
// included deck, and nodes in both: in an included deck a node is looked up in the model of the
// part or instance around it, in the main deck among the rows without a model.
enum class Level { mainDeck, included };

// The cases fill the fields by position, so a field moved or inserted here shifts the values of
// each entry in kCards.
struct CardCase {
    // Also the source of the test's name through testName, so two cases must not have texts that
    // give the same name: googletest takes no duplicate names within a suite.
    const char* what;
    Level level;
    // The layout is normalised even when the card's values are kept: "*Beam General Section"
    // becomes "*BEAMGENERALSECTION", the parameters SECTION, ELSET, MATERIAL are sorted to ELSET,
    // MATERIAL, SECTION, a bare COMPOSITE becomes COMPOSITE=YES, and "0,0,-1" gets a blank after
    // each comma. A shell section is written with the blank in its keyword when it is updated and
    // without it when it is kept.
    const char* deck;
    // SQL for the new database. Sections, materials and preforms are found through NAMES: (NULL,
    // 1, 3, 'S', 'E1') gives set E1 of model 1 the id 3, and the SHELL row with model 1 and id 3
    // holds its values. NULL as the model means outside any part, so a card there does not find
    // the rows of model 1. Rows of one name are used in turn: the second SKIN card takes the
    // second POROUS row, while the extra data line of the first card uses up none. Plies may be
    // inserted as 3, 1, 2 and are still written as 1, 2, 3.
    const char* rows;
    // Database values have six significant digits, so 0.123456789 gives 0.123457, 1234567 gives
    // 1.23457e+06 and 0.00001 gives 1e-05, while a kept value keeps its text, as 7.8e-9 does.
    // Fields beyond the stored ones stay from the card: node 8 keeps its fifth field 9, and
    // general section G1 keeps its 6 and 7. G1 also shows a change of order: the stored 10, 11,
    // 12, 13, 14 are written as 10, 11, 13, 12, 14.
    const char* written;               // with LF for CR LF
    // A lookup that finds nothing gives a message of level 1, and a material lacking both its
    // elastic constants and its density gives two, in the order of the cards. Cards kept without a
    // lookup result to miss give none: a shell section without ELSET, or with neither MATERIAL nor
    // COMPOSITE, and elastic constants outside a named material.
    std::vector<std::string> messages; // of the log, as "level text"
};

// The part alone, without nodes, so that the missing node and not a missing part causes the
// message. As a pointer it cannot be joined to neighbouring string literals, which is why cases
// with further rows spell the statement out.
constexpr const char* kPartP1 = "INSERT INTO MODELS VALUES (1, 'P1');";

const CardCase kCards[] = {
    // Nodes.
    {"node coordinates of a part",
     Level::included,
     "*Part, name=P1\n*Node\n7, 1.0, 2.0, 3.0\n8, 0, 0, 0, 9\n*End Part\n",
     "INSERT INTO MODELS VALUES (1, 'P1');"
     "INSERT INTO NODES VALUES (NULL, 1, 7, 1.5, 2.0, 3.25, NULL);"
     "INSERT INTO NODES VALUES (NULL, 1, 8, 0.123456789, 1234567, 0.00001, NULL);",
     "*PART, name=P1\n*NODE\n7, 1.5, 2.0, 3.25\n8, 0.123457, 1.23457e+06, 1e-05, 9\n*ENDPART\n",
     {}},
    {"node of an instance",
     Level::included,
     "*Instance, name=I1, part=P1\n1, 2, 3\n*Node\n7, 0, 0, 0\n*End Instance\n",
     "INSERT INTO MODELS VALUES (1, 'P1');INSERT INTO NODES VALUES (NULL, 1, 7, 4, 5, 6, NULL);",
     "*INSTANCE, name=I1, part=P1\n1, 2, 3\n*NODE\n7, 4, 5, 6\n*ENDINSTANCE\n",
     {}},
    {"node not in the database",
     Level::included,
     "*Part, name=P1\n*Node, nset=N\n9, 1.0, 2.0\n*End Part\n",
     kPartP1,
     "*PART, name=P1\n*NODE, nset=N\n9, 1.0, 2.0\n*ENDPART\n",
     {"1 Cannot find Node 9 in the database. Original Node will be preserved."}},
    {"node of a part the database lacks",
     Level::included,
     "*Part, name=P2\n*Node\n7, 1, 1, 1\n",
     "INSERT INTO MODELS VALUES (1, 'P1');INSERT INTO NODES VALUES (NULL, 1, 7, 4, 5, 6, NULL);"
     "INSERT INTO NODES VALUES (NULL, NULL, 7, 8, 8, 8, NULL);",
     "*PART, name=P2\n*NODE\n7, 1, 1, 1\n",
     {"1 Cannot find Node 7 in the database. Original Node will be preserved."}},
    {"node after the end of a part belongs to no model",
     Level::included,
     "*Part, name=P1\n*End Part\n*Node\n7, 1, 1, 1\n",
     "INSERT INTO MODELS VALUES (1, 'P1');INSERT INTO NODES VALUES (NULL, 1, 7, 4, 5, 6, NULL);"
     "INSERT INTO NODES VALUES (NULL, NULL, 7, 8, 8, 8, NULL);",
     "*PART, name=P1\n*ENDPART\n*NODE\n7, 8, 8, 8\n",
     {}},
    {"node of the main deck",
     Level::mainDeck,
     "*Node\n7, 1, 1, 1\n\n8, 2, 2, 2\n",
     "INSERT INTO NODES VALUES (NULL, NULL, 7, 8, 8, 8, NULL);",
     "*NODE\n7, 8, 8, 8\n\n8, 2, 2, 2\n",
     {"1 Cannot find Node 8 in the database. Original Node will be preserved."}},

    // Shell sections.
    {"shell section with its offset as a fraction of the thickness",
     Level::included,
     "*Part, name=P1\n*Shell Section, ELSET=E1, MATERIAL=M, OFFSET=SPOS\n1.0, 5\n*End Part\n",
     "INSERT INTO MODELS VALUES (1, 'P1');INSERT INTO NAMES VALUES (NULL, 1, 3, 'S', 'E1');"
     "INSERT INTO SHELL VALUES (NULL, 1, 3, 2.0, 5, 1.5, NULL);",
     "*PART, name=P1\n*SHELL SECTION, ELSET=E1, MATERIAL=M, OFFSET=0.75\n2, 5\n*ENDPART\n",
     {}},
    {"shell section whose offset still reads as the stored one",
     Level::included,
     "*Part, name=P1\n*Shell Section, ELSET=E1, MATERIAL=M, OFFSET=SPOS\n1.0, 5\n*End Part\n",
     "INSERT INTO MODELS VALUES (1, 'P1');INSERT INTO NAMES VALUES (NULL, 1, 3, 'S', 'E1');"
     "INSERT INTO SHELL VALUES (NULL, 1, 3, 2.0, 5, 1.0, NULL);",
     "*PART, name=P1\n*SHELL SECTION, ELSET=E1, MATERIAL=M, OFFSET=SPOS\n2, 5\n*ENDPART\n",
     {}},
    {"shell section not in the database",
     Level::included,
     "*Shell Section, ELSET=E1, MATERIAL=M, OFFSET=SPOS\n1.0, 5\n",
     "INSERT INTO NAMES VALUES (NULL, 1, 3, 'S', 'E1');INSERT INTO SHELL VALUES (NULL, 1, 3, 2.0, 5, 1.0, "
     "NULL);",
     "*SHELLSECTION, ELSET=E1, MATERIAL=M, OFFSET=SPOS\n1.0, 5\n",
     {"1 Cannot find Shell section E1 in the database. Original Shell section will be preserved."}},
    {"composite shell section with its plies in stacking order",
     Level::included,
     "*Shell Section, ELSET=C1, COMPOSITE, OFFSET=SPOS\n0.5, 3, MA, 0\n0.5, 3, MA, 90\n",
     "INSERT INTO NAMES VALUES (NULL, NULL, 4, 'S', 'C1');INSERT INTO NAMES VALUES (NULL, NULL, 1, 'M', "
     "'MA');"
     "INSERT INTO NAMES VALUES (NULL, NULL, 2, 'M', 'MB');"
     "INSERT INTO LAMINATE VALUES (77, 3, 1, 3.0, -45);INSERT INTO LAMINATE VALUES (77, 1, 1, 1.0, 0);"
     "INSERT INTO LAMINATE VALUES (77, 2, 2, 2.0, 45);INSERT INTO COMPOSITE VALUES (77, NULL, 4, 'F', 1.5, "
     "NULL);",
     "*SHELL SECTION, COMPOSITE=YES, ELSET=C1, OFFSET=0.25\n1, 3, MA, 0\n2, 3, MB, 45\n3, 3, MA, -45\n",
     {}},
    {"composite shell section not in the database",
     Level::included,
     "*Shell Section, ELSET=C1, COMPOSITE\n0.5, 3, MA, 0\n0.5, 3, MA, 90\n",
     "",
     "*SHELLSECTION, COMPOSITE=YES, ELSET=C1\n0.5, 3, MA, 0\n0.5, 3, MA, 90\n",
     {"1 Cannot find Shell section C1 in the database. Original Shell section will be preserved."}},
    {"shell section without ELSET is kept",
     Level::included,
     "*Shell Section, MATERIAL=M\n1.0\n",
     "",
     "*SHELLSECTION, MATERIAL=M\n1.0\n",
     {}},
    {"shell section without material or plies is kept",
     Level::included,
     "*Shell Section, ELSET=E1\n1.0\n",
     "INSERT INTO NAMES VALUES (NULL, NULL, 3, 'S', 'E1');INSERT INTO SHELL VALUES (NULL, NULL, 3, 2, 5, 1, "
     "NULL);",
     "*SHELLSECTION, ELSET=E1\n1.0\n",
     {}},

    // Beam sections.
    {"box beam section in byte order of its parameters",
     Level::included,
     "*Beam Section, SECTION=BOX, ELSET=B1, MATERIAL=S\n1, 2, 3, 4, 5, 6\n0, 0, -1\n",
     "INSERT INTO NAMES VALUES (NULL, NULL, 5, 'S', 'B1');"
     "INSERT INTO BEAM_SECTION VALUES (NULL, NULL, 5, 'B', 1, 10, 20, 1, 2, 3, 4);",
     "*BEAMSECTION, ELSET=B1, MATERIAL=S, SECTION=BOX\n10, 20, 1, 2, 3, 4\n0, 0, -1\n",
     {}},
    {"rectangular beam section",
     Level::included,
     "*Beam Section, SECTION=RECT, ELSET=B1, MATERIAL=S\n1, 2\n",
     "INSERT INTO NAMES VALUES (NULL, NULL, 5, 'S', 'B1');"
     "INSERT INTO BEAM_SECTION VALUES (NULL, NULL, 5, 'B', 1, 10, 20, NULL, NULL, NULL, NULL);",
     "*BEAMSECTION, ELSET=B1, MATERIAL=S, SECTION=RECT\n10, 20\n",
     {}},
    {"circular and pipe beam sections",
     Level::included,
     "*Beam Section, SECTION=CIRC, ELSET=B1, MATERIAL=S\n1\n*Beam Section, SECTION=PIPE, ELSET=B2, "
     "MATERIAL=S\n1, 0.1\n",
     "INSERT INTO NAMES VALUES (NULL, NULL, 5, 'S', 'B1');INSERT INTO NAMES VALUES (NULL, NULL, 6, 'S', "
     "'B2');"
     "INSERT INTO BEAM_SECTION VALUES (NULL, NULL, 5, 'P', 1, 3, NULL, NULL, NULL, NULL, NULL);"
     "INSERT INTO BEAM_SECTION VALUES (NULL, NULL, 6, 'P', 1, 4, 0.2, NULL, NULL, NULL, NULL);",
     "*BEAMSECTION, ELSET=B1, MATERIAL=S, SECTION=CIRC\n3\n*BEAMSECTION, ELSET=B2, MATERIAL=S, "
     "SECTION=PIPE\n4, 0.2\n",
     {}},
    {"L beam section",
     Level::included,
     "*Beam Section, SECTION=L, ELSET=B1, MATERIAL=S\n1, 2, 3, 4\n",
     "INSERT INTO NAMES VALUES (NULL, NULL, 5, 'S', 'B1');"
     "INSERT INTO BEAM_SECTION VALUES (NULL, NULL, 5, 'L', 1, 5, 6, 0.5, 0.25, NULL, NULL);",
     "*BEAMSECTION, ELSET=B1, MATERIAL=S, SECTION=L\n5, 6, 0.5, 0.25\n",
     {}},
    {"I beam sections with the centroid first",
     Level::included,
     "*Beam Section, SECTION=I, ELSET=B1, MATERIAL=S\n1,2,3,4,5,6,7\n*Beam Section, SECTION=I, ELSET=B2, "
     "MATERIAL=S\n"
     "1,2,3,4,5,6,7\n",
     "INSERT INTO NAMES VALUES (NULL, NULL, 5, 'S', 'B1');INSERT INTO NAMES VALUES (NULL, NULL, 6, 'S', "
     "'B2');"
     "INSERT INTO BEAM_SECTION VALUES (NULL, NULL, 5, 'I', 1, 10, 10, 20, 1, 2, 0.5);"
     "INSERT INTO BEAM_SECTION VALUES (NULL, NULL, 6, 'I', 1, 10, 10, 20, 1, 1, 0.5);",
     "*BEAMSECTION, ELSET=B1, MATERIAL=S, SECTION=I\n12.0974, 20, 10, 10, 1, 2, 0.5\n"
     "*BEAMSECTION, ELSET=B2, MATERIAL=S, SECTION=I\n10, 20, 10, 10, 1, 1, 0.5\n",
     {}},
    {"beam section not in the database",
     Level::included,
     "*Beam Section, SECTION=RECT, ELSET=B1, MATERIAL=S\n1, 2\n",
     "",
     "*BEAMSECTION, ELSET=B1, MATERIAL=S, SECTION=RECT\n1, 2\n",
     {"1 Cannot find Beam Section B1 in the database. Original Beam Section will be preserved."}},
    {"two general beam sections",
     Level::included,
     "*Beam General Section, ELSET=G1\n1,2,3,4,5,6,7\n0,0,-1\n210000,80000\n*Beam General Section, "
     "ELSET=G2\n1,2,3,4,5\n",
     "INSERT INTO NAMES VALUES (NULL, NULL, 6, 'S', 'G1');INSERT INTO NAMES VALUES (NULL, NULL, 7, 'S', "
     "'G2');"
     "INSERT INTO BEAM_SECTION VALUES (NULL, NULL, 6, 'G', 9, 10, 11, 12, 13, 14, NULL);"
     "INSERT INTO BEAM_SECTION VALUES (NULL, NULL, 7, 'G', 9, 1.5, 2.5, 3.5, 4.5, 5.5, NULL);",
     "*BEAMGENERALSECTION, ELSET=G1\n10, 11, 13, 12, 14, 6, 7\n0, 0, -1\n210000, 80000\n"
     "*BEAMGENERALSECTION, ELSET=G2\n1.5, 2.5, 4.5, 3.5, 5.5\n",
     {}},

    // Materials.
    {"isotropic elastic constants and density",
     Level::included,
     "*Material, name=STEEL\n*Elastic\n200000, 0.25\n*Density\n7.8e-9\n",
     "INSERT INTO NAMES VALUES (NULL, NULL, 1, 'M', 'STEEL');"
     "INSERT INTO ISOTROPIC VALUES (NULL, NULL, 1, 210000, NULL, 0.3, 7.85e-9);",
     "*MATERIAL, name=STEEL\n*ELASTIC\n210000, 0.3\n*DENSITY\n7.85e-09\n",
     {}},
    {"lamina elastic constants",
     Level::included,
     "*Material, name=CF\n*Elastic, type=LAMINA\n1, 2, 3, 4, 5, 6\n",
     "INSERT INTO NAMES VALUES (NULL, NULL, 1, 'M', 'CF');"
     "INSERT INTO ORTHOTROPIC VALUES (NULL, NULL, 1, 135000, 10000, 0.3, 5000, 5000, 3500, 1.6e-9);",
     "*MATERIAL, name=CF\n*ELASTIC, type=LAMINA\n135000, 10000, 0.3, 5000, 5000, 3500\n",
     {}},
    {"material not in the database",
     Level::included,
     "*Material, name=CF\n*Elastic\n1, 0.3\n*Density\n2\n",
     "",
     "*MATERIAL, name=CF\n*ELASTIC\n1, 0.3\n*DENSITY\n2\n",
     {"1 Cannot find Material CF in the database. Original Material Elastic properties will be preserved.",
      "1 Cannot find Material CF in the database. Original Material Density will be preserved."}},
    {"a density the database does not hold is kept",
     Level::included,
     "*Material, name=STEEL\n*Density\n7.8e-9\n",
     "INSERT INTO NAMES VALUES (NULL, NULL, 1, 'M', 'STEEL');"
     "INSERT INTO ISOTROPIC VALUES (NULL, NULL, 1, 210000, NULL, 0.3, NULL);",
     "*MATERIAL, name=STEEL\n*DENSITY\n7.8e-9\n",
     {"1 Cannot find Material STEEL in the database. Original Material Density will be preserved."}},
    {"elastic constants of another kind are kept",
     Level::included,
     "*Material, name=CF\n*Elastic, type=Engineering Constants\n1, 2, 3\n",
     "INSERT INTO NAMES VALUES (NULL, NULL, 1, 'M', 'CF');"
     "INSERT INTO ISOTROPIC VALUES (NULL, NULL, 1, 210000, NULL, 0.3, NULL);",
     "*MATERIAL, name=CF\n*ELASTIC, type=EngineeringConstants\n1, 2, 3\n",
     {}},
    {"elastic constants outside a named material are kept",
     Level::included,
     "*Elastic\n1, 0.3\n*Material\n*Elastic\n2, 0.3\n",
     "",
     "*ELASTIC\n1, 0.3\n*MATERIAL\n*ELASTIC\n2, 0.3\n",
     {}},

    // Preforms.
    {"shell preform",
     Level::mainDeck,
     "*Shell Preform, ELSET=SKIN, ORIENTATION=CSYS\n2.0, 0.5, 1e-10, 1e-10, 0\n",
     "INSERT INTO NAMES VALUES (NULL, NULL, 1, 'S', 'SKIN');"
     "INSERT INTO POROUS VALUES (NULL, NULL, 1, 'P', 3.0, 0.55, 2e-10, 3e-10, 0, NULL, NULL, NULL, NULL);",
     "*SHELL PREFORM, ELSET=SKIN, ORIENTATION=CSYS\n3, 0.55, 2e-10, 3e-10, 0\n",
     {}},
    {"two shell preforms of one name take their own rows",
     Level::mainDeck,
     "*Shell Preform, ELSET=SKIN\n2, 0.5, 1, 1, 0\n1, 2, 3, 4\n*Shell Preform, ELSET=SKIN\n2, 0.5, 1, 1, 0\n",
     "INSERT INTO NAMES VALUES (NULL, NULL, 1, 'S', 'SKIN');"
     "INSERT INTO POROUS VALUES (NULL, NULL, 1, 'P', 3, 0.6, 1, 2, 0, NULL, NULL, NULL, NULL);"
     "INSERT INTO POROUS VALUES (NULL, NULL, 1, 'P', 4, 0.7, 5, 6, 0, NULL, NULL, NULL, NULL);",
     "*SHELL PREFORM, ELSET=SKIN\n3, 0.6, 1, 2, 0\n*SHELL PREFORM, ELSET=SKIN\n1, 2, 3, 4\n"
     "*SHELL PREFORM, ELSET=SKIN\n4, 0.7, 5, 6, 0\n",
     {}},
    {"solid preform",
     Level::mainDeck,
     "*Solid Preform, ELSET=CORE\n0.5, 1, 1, 0, 1, 0, 0\n",
     "INSERT INTO NAMES VALUES (NULL, NULL, 2, 'S', 'CORE');"
     "INSERT INTO POROUS VALUES (NULL, NULL, 2, 'S', NULL, 0.6, 1, 2, 3, 4, 5, 6, NULL);",
     "*SOLID PREFORM, ELSET=CORE\n0.6, 1, 2, 3, 4, 5, 6\n",
     {}},
    {"preform without data lines",
     Level::mainDeck,
     "*Shell Preform, ELSET=SKIN\n*Solid Preform, ELSET=CORE\n\n",
     "",
     "*SHELL PREFORM, ELSET=SKIN\n*SOLID PREFORM, ELSET=CORE\n\n",
     {}},
    {"preform not in the database",
     Level::mainDeck,
     "*Solid Preform, ELSET=CORE\n0.5, 1, 1, 0, 1, 0, 0\n",
     "",
     "*SOLID PREFORM, ELSET=CORE\n0.5, 1, 1, 0, 1, 0, 0\n",
     {"1 Cannot find Preform CORE in the database. Original Preform will be preserved."}},
};

class CardUpdate : public testing::TestWithParam<CardCase> {};

// The case's deck is the main deck, or a deck that the main deck includes.
TEST_P(CardUpdate, WritesTheCardFromTheDatabase) {
    const CardCase& c = GetParam();
    testkit::TempDir dir;
    // The database has to exist before the run, since the updater opens it only for reading.
    makeDatabase(dir.file("m.db"), c.rows);
    if (c.level == Level::mainDeck) {
        testkit::writeFile(dir.file("m.bdk"), c.deck);
    } else {
        // The relative INPUT keeps its place relative to the output deck, so the copy of part.inp
        // is expected at out/part.inp.
        testkit::writeFile(dir.file("m.bdk"), "*INCLUDE, INPUT=part.inp\n");
        testkit::writeFile(dir.file("part.inp"), c.deck);
    }
    // The paths are relative to the case's directory, which is passed as the second argument. The
    // test makes no directory "out" itself, and writing there keeps the outputs away from m.bdk
    // and part.inp, which the update reads and therefore refuses to replace.
    const auto run = runUpdater({"out=out/m.bdk", "inp=m.bdk", "sql=m.db"}, dir.path());
    // Zero is expected in the cases with messages too: a card that is not found is kept and does
    // not fail the update. ASSERT ends the case here, because without a completed run there is no
    // deck to compare.
    ASSERT_EQ(run.exitCode, 0);
    // For an included deck only the copy is compared, not the INCLUDE card in out/m.bdk.
    const std::string written = c.level == Level::mainDeck ? "out/m.bdk" : "out/part.inp";
    // The whole file is compared, so a lost blank line, a changed line end or an extra card fails
    // the case as well as a wrong value.
    EXPECT_EQ(testkit::readFile(dir.file(written)), crlf(c.written));
    // The log is named after the input deck and lies beside it, not in "out". Both lists must
    // agree in number and order, so an unexpected message fails a case that lists none.
    EXPECT_EQ(logMessages(dir.file("m.bdk.log")), c.messages);
}

// The generated name replaces googletest's running index, so a failure names its case and adding
// an entry in the middle of the table does not rename the others.
INSTANTIATE_TEST_SUITE_P(Cases, CardUpdate, testing::ValuesIn(kCards),
                         [](const auto& info) { return testName(info.param.what); });

} // namespace
} // namespace updatertest
