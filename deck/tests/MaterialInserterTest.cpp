// The material, orientation and section inserters of included decks as the real deckImporter runs
// them: elastic constants and densities in either order and across files, shell, composite, solid,
// beam and general beam sections, and the included-deck ORIENTATION with its messages.
#include "DeckTestSupport.h"

#include <gtest/gtest.h>

namespace decktest {
namespace {

using enum DeckLevel;

// The expected rows list these columns in this order with NULL spelled out, so the query and the
// rows must change together. In NULL|1|210.0|NULL|0.3|7.8e-09 the first NULL is the model of a
// card outside a part, 1 is the material's id, and G is NULL because the ELASTIC line holds just E
// and the Poisson ratio. Keep it above the case table: objects at namespace scope are initialised
// from top to bottom, and the table reads this string while it is built.
const std::string kIsotropic = "SELECT MODEL, USER_ID, E, G, POISSON, DENSITY FROM ISOTROPIC";
// The elastic columns follow the item order of a LAMINA line. Of 140000, 10000, 0.3, 5000, 5000,
// 3500, 99 the first six items fill E1 to G23 and the seventh is dropped; DENSITY stays NULL, as
// that deck has no DENSITY card. A line of five items gives no row.
const std::string kOrthotropic =
    "SELECT MODEL, USER_ID, E1, E2, POISSON, G12, G13, G23, DENSITY FROM ORTHOTROPIC";
const std::string kMaterialNames = "SELECT MODEL, USER_ID, NAME FROM NAMES WHERE TYPE = 'M' ORDER BY USER_ID";

const RowCase kMaterialCases[] = {
    {"ELASTIC without TYPE is isotropic",
     included,
     "*MATERIAL, NAME=STEEL\n*ELASTIC\n210, 0.3\n",
     kIsotropic,
     {"NULL|1|210.0|NULL|0.3|NULL"}},
    {"ELASTIC ISOTROPIC of one item writes nothing but names the material",
     included,
     "*MATERIAL, NAME=STEEL\n*ELASTIC, TYPE=isotropic\n210\n",
     "SELECT (SELECT count(*) FROM ISOTROPIC), MODEL, USER_ID, TYPE, NAME FROM NAMES",
     {"0|NULL|1|M|STEEL"}},
    {"ELASTIC LAMINA is orthotropic",
     included,
     "*MATERIAL, NAME=PLY\n*ELASTIC, TYPE=LAMINA\n140000, 10000, 0.3, 5000, 5000, 3500, 99\n",
     kOrthotropic,
     {"NULL|1|140000.0|10000.0|0.3|5000.0|5000.0|3500.0|NULL"}},
    {"ELASTIC LAMINA of five items writes nothing",
     included,
     "*MATERIAL, NAME=PLY\n*ELASTIC, TYPE=LAMINA\n140000, 10000, 0.3, 5000, 5000\n",
     "SELECT count(*) FROM ORTHOTROPIC",
     {"0"}},
    {"ELASTIC ORTHOTROPIC writes nothing",
     included,
     "*MATERIAL, NAME=M\n*ELASTIC, TYPE=ORTHOTROPIC\n1, 2, 3, 4, 5, 6, 7, 8, 9\n",
     "SELECT (SELECT count(*) FROM ISOTROPIC) + (SELECT count(*) FROM ORTHOTROPIC)",
     {"0"}},
    {"ELASTIC before any MATERIAL writes and names nothing",
     included,
     "*ELASTIC\n210, 0.3\n",
     "SELECT (SELECT count(*) FROM ISOTROPIC), count(*) FROM NAMES",
     {"0|0"}},
    {"DENSITY after ELASTIC",
     included,
     "*MATERIAL, NAME=STEEL\n*ELASTIC\n210, 0.3\n*DENSITY\n7.8e-9\n",
     kIsotropic,
     {"NULL|1|210.0|NULL|0.3|7.8e-09"}},
    {"DENSITY before ELASTIC",
     included,
     "*MATERIAL, NAME=STEEL\n*DENSITY\n7.8e-9\n*ELASTIC\n210, 0.3\n",
     kIsotropic,
     {"NULL|1|210.0|NULL|0.3|7.8e-09"}},
    {"DENSITY of a lamina",
     included,
     "*MATERIAL, NAME=PLY\n*DENSITY\n1.6\n*ELASTIC, TYPE=LAMINA\n1,2,3,4,5,6\n",
     "SELECT USER_ID, DENSITY FROM ORTHOTROPIC",
     {"1|1.6"}},
    {"DENSITY of 0 stores nothing, the last other one wins",
     included,
     "*MATERIAL, NAME=A\n*ELASTIC\n1, 0.3\n*DENSITY\n0\n*MATERIAL, NAME=B\n*ELASTIC\n2, 0.3\n*DENSITY\n7.8\n"
     "*DENSITY\n7.9\n*DENSITY\n0\n*DENSITY\n1\n2\n",
     "SELECT USER_ID, DENSITY FROM ISOTROPIC",
     {"1|NULL", "2|7.9"}},
    {"DENSITY alone makes no row and names the material",
     included,
     "*MATERIAL, NAME=STEEL\n*DENSITY\n7.8\n",
     "SELECT (SELECT count(*) FROM ISOTROPIC), NAME FROM NAMES",
     {"0|STEEL"}},
    {"DENSITY in another included file than ELASTIC",
     included,
     "*INCLUDE, INPUT=b.inp\n*INCLUDE, INPUT=a.inp\n@@ a.inp\n*MATERIAL, NAME=STEEL\n*ELASTIC\n210, 0.3\n"
     "@@ b.inp\n*MATERIAL, NAME=STEEL\n*DENSITY\n7.8\n",
     kIsotropic,
     {"NULL|1|210.0|NULL|0.3|7.8"}},
    {"SHELL SECTION offsets",
     included,
     "*SHELL SECTION, ELSET=A, MATERIAL=M, OFFSET=SPOS\n2\n*SHELL SECTION, ELSET=B, MATERIAL=M, "
     "OFFSET=sneg\n2\n"
     "*SHELL SECTION, ELSET=C, MATERIAL=M\n2\n*SHELL SECTION, ELSET=D, MATERIAL=M, OFFSET=0.25\n2, 5\n",
     "SELECT MODEL, USER_ID, THICKNESS, MATERIAL, OFFSET, SYSTEM FROM SHELL",
     {"NULL|1|2.0|1|1.0|NULL", "NULL|2|2.0|1|-1.0|NULL", "NULL|3|2.0|1|NULL|NULL", "NULL|4|2.0|1|0.5|NULL"}},
    {"SHELL SECTION in a part with a system, and one of two lines",
     included,
     "*PART, NAME=P\n*SHELL SECTION, ELSET=A, MATERIAL=M, ORIENTATION=CSYS\n1.5\n"
     "*SHELL SECTION, ELSET=B, MATERIAL=M\n1\n2\n",
     "SELECT MODEL, USER_ID, THICKNESS, MATERIAL, OFFSET, SYSTEM FROM SHELL",
     {"1|1|1.5|1|NULL|1"}},
    {"composite SHELL SECTION",
     included,
     "*SHELL SECTION, ELSET=LAM, COMPOSITE, OFFSET=SPOS, ORIENTATION=CSYS\n1, 3, CARBON, 0\n2, 3, GLASS, 45\n"
     "3, 3, CARBON, 90\n",
     "SELECT C.MODEL, C.USER_ID, C.TYPE, C.OFFSET, C.SYSTEM, L.PLY, L.MATERIAL, L.THICKNESS, L.ORIENTATION "
     "FROM COMPOSITE C JOIN LAMINATE L ON L.ID = C.ID ORDER BY L.PLY",
     {"NULL|1|F|3.0|1|1|1|1.0|0.0", "NULL|1|F|3.0|1|2|2|2.0|45.0", "NULL|1|F|3.0|1|3|1|3.0|90.0"}},
    {"symmetric composite without offset",
     included,
     "*SHELL SECTION, ELSET=LAM, COMPOSITE, SYMMETRIC\n1, 3, CARBON, 0\n",
     "SELECT TYPE, OFFSET, (SELECT count(*) FROM LAMINATE) FROM COMPOSITE",
     {"S|NULL|1"}},
    {"a short ply line ends the plies",
     included,
     "*SHELL SECTION, ELSET=LAM, COMPOSITE\n1, 3, A, 0\n2, 3, B, 45\n3, 3\n4, 3, C, 90\n",
     "SELECT (SELECT count(*) FROM COMPOSITE), group_concat(PLY || ':' || MATERIAL) FROM LAMINATE UNION ALL "
     "SELECT 'M', group_concat(NAME) FROM NAMES WHERE TYPE = 'M'",
     {"1|1:1,2:2", "M|A,B"}},
    {"a composite whose first ply line is short writes nothing",
     included,
     "*SHELL SECTION, ELSET=LAM, COMPOSITE\n1, 3, A\n2, 3, B, 45\n",
     "SELECT (SELECT count(*) FROM COMPOSITE), count(*) FROM LAMINATE",
     {"0|0"}},
    {"MATERIAL wins over COMPOSITE",
     included,
     "*SHELL SECTION, ELSET=A, MATERIAL=M, COMPOSITE\n2\n",
     "SELECT (SELECT count(*) FROM COMPOSITE), USER_ID, THICKNESS FROM SHELL",
     {"0|1|2.0"}},
    {"SHELL SECTION without ELSET, or without MATERIAL and COMPOSITE",
     included,
     "*SHELL SECTION, MATERIAL=M\n2\n*SHELL SECTION, ELSET=A\n2\n",
     "SELECT (SELECT count(*) FROM SHELL) + (SELECT count(*) FROM COMPOSITE), TYPE, NAME FROM NAMES",
     {"0|S|A"}},
    {"SOLID SECTION with and without MATERIAL",
     included,
     "*SOLID SECTION, ELSET=CORE, MATERIAL=FOAM, ORIENTATION=CSYS, OFFSET=1\n1.0\n*SOLID SECTION, ELSET=C2\n",
     "SELECT MODEL, USER_ID, MATERIAL, SYSTEM FROM SOLID UNION ALL SELECT 'names', count(*), 0, 0 FROM NAMES",
     {"NULL|1|1|NULL", "names|3|0|0"}},
    {"BEAM SECTION profiles",
     included,
     "*BEAM SECTION, ELSET=R, MATERIAL=S, SECTION=rect\n10, 20\n0, 0, -1\n"
     "*BEAM SECTION, ELSET=X, MATERIAL=S, SECTION=BOX\n1, 2, 3, 4, 5, 6\n"
     "*BEAM SECTION, ELSET=C, MATERIAL=S, SECTION=CIRC\n5\n"
     "*BEAM SECTION, ELSET=P, MATERIAL=S, SECTION=PIPE\n5, 1\n"
     "*BEAM SECTION, ELSET=I, MATERIAL=S, SECTION=I\n12.1, 20, 10, 11, 1, 2, 0.5\n"
     "*BEAM SECTION, ELSET=L, MATERIAL=S, SECTION=L\n1, 2, 3, 4\n",
     "SELECT MODEL, USER_ID, TYPE, MATERIAL, DIM1, DIM2, DIM3, DIM4, DIM5, DIM6 FROM BEAM_SECTION",
     {"NULL|1|B|1|10.0|20.0|NULL|NULL|NULL|NULL", "NULL|2|B|1|1.0|2.0|3.0|4.0|5.0|6.0",
      "NULL|3|P|1|5.0|NULL|NULL|NULL|NULL|NULL", "NULL|4|P|1|5.0|1.0|NULL|NULL|NULL|NULL",
      "NULL|5|I|1|10.0|11.0|20.0|1.0|2.0|0.5", "NULL|6|L|1|1.0|2.0|3.0|4.0|NULL|NULL"}},
    {"BEAM SECTION of another item count, profile or no SECTION writes nothing",
     included,
     "*BEAM SECTION, ELSET=R, MATERIAL=S, SECTION=RECT\n10, 20, 30\n*BEAM SECTION, ELSET=T, MATERIAL=S, "
     "SECTION=HEX\n1\n*BEAM SECTION, ELSET=U, MATERIAL=S\n1\n",
     "SELECT (SELECT count(*) FROM BEAM_SECTION), group_concat(TYPE || NAME) FROM NAMES",
     {"0|SR,MS"}},
    {"BEAM SECTION inside a part and after it",
     included,
     "*PART, NAME=P\n*BEAM SECTION, ELSET=B, MATERIAL=S, SECTION=CIRC\n5\n*ENDPART\n"
     "*BEAM SECTION, ELSET=B, MATERIAL=S, SECTION=CIRC\n6\n",
     "SELECT MODEL, USER_ID, DIM1 FROM BEAM_SECTION",
     {"1|1|5.0", "NULL|2|6.0"}},
    {"BEAM GENERAL SECTION with its own material",
     included,
     "*SOLID SECTION, ELSET=A, MATERIAL=M\n*SOLID SECTION, ELSET=B, MATERIAL=M\n"
     "*BEAM GENERAL SECTION, ELSET=G1, POISSON=0.3, DENSITY=7.8\n1.5, 2.1, 2.2, 2.3, 2.4, 9\n0, 0, -1\n210, "
     "80\n",
     "SELECT MODEL, USER_ID, TYPE, MATERIAL, DIM1, DIM2, DIM3, DIM4, DIM5, DIM6 FROM BEAM_SECTION UNION ALL "
     "SELECT MODEL, USER_ID, E, G, POISSON, DENSITY, 0, 0, 0, 0 FROM ISOTROPIC UNION ALL "
     "SELECT 'M', USER_ID, NAME, 0, 0, 0, 0, 0, 0, 0 FROM NAMES WHERE TYPE = 'M'",
     {"NULL|3|G|2|1.5|2.1|2.3|2.2|2.4|NULL", "NULL|2|210.0|80.0|0.3|7.8|0|0|0|0", "M|1|M|0|0|0|0|0|0|0",
      "M|2|PL_MATBEAM_3|0|0|0|0|0|0|0"}},
    {"BEAM GENERAL SECTION with SECTION, in a part",
     included,
     "*PART, NAME=P\n*BEAM GENERAL SECTION, ELSET=G1, SECTION=NONLINEARGENERAL\n1, 2, 3, 4, 5\n",
     "SELECT B.MODEL, B.USER_ID, B.MATERIAL, B.DIM1, B.DIM5, I.E, I.G, I.POISSON, I.DENSITY FROM "
     "BEAM_SECTION B "
     "JOIN ISOTROPIC I ON I.USER_ID = B.MATERIAL",
     {"1|1|1|1.0|5.0|NULL|NULL|NULL|NULL"}},
    {"BEAM GENERAL SECTION of a line 3 with E alone",
     included,
     "*BEAM GENERAL SECTION, ELSET=G1\n1, 2, 3, 4, 5\n0, 0, -1\n210\n",
     kIsotropic,
     {"NULL|1|210.0|NULL|NULL|NULL"}},
    {"BEAM GENERAL SECTION without SECTION and three lines, or short, writes nothing",
     included,
     "*BEAM GENERAL SECTION, ELSET=G1\n1, 2, 3, 4, 5\n0, 0, -1\n*BEAM GENERAL SECTION, ELSET=G2\n1, 2, 3, 4\n"
     "0, 0, -1\n210\n",
     "SELECT (SELECT count(*) FROM BEAM_SECTION) + (SELECT count(*) FROM ISOTROPIC), group_concat(TYPE || "
     "NAME) "
     "FROM NAMES",
     {"0|SG1"}},
    {"cards without any parameter write and name nothing",
     included,
     "*ELASTIC\n1, 0.3\n*DENSITY\n1\n*MATERIAL\n*ELASTIC\n1, 0.3\n*DENSITY\n1\n*SHELLSECTION\n1\n"
     "*SOLIDSECTION\n1\n*BEAMSECTION\n1, 2\n*BEAMGENERALSECTION\n1, 2, 3, 4, 5\n",
     "SELECT (SELECT count(*) FROM ISOTROPIC) + (SELECT count(*) FROM ORTHOTROPIC) + (SELECT count(*) FROM "
     "SHELL) + (SELECT count(*) FROM COMPOSITE) + (SELECT count(*) FROM LAMINATE) + (SELECT count(*) FROM "
     "SOLID) + (SELECT count(*) FROM BEAM_SECTION) + (SELECT count(*) FROM NAMES)",
     {"0"}},
    {"a preform and a section of one ELSET share its sections id",
     main,
     "*SHELLPREFORM, ELSET=SKIN\n2, 0.5, 1, 1, 0\n*INCLUDE, INPUT=sub.inp\n@@ sub.inp\n"
     "*SHELL SECTION, ELSET=SKIN, MATERIAL=M\n2\n",
     "SELECT (SELECT USER_ID FROM POROUS), (SELECT USER_ID FROM SHELL), count(*) FROM NAMES WHERE TYPE = 'S'",
     {"1|1|1"}},
};

const std::string kSystems =
    "SELECT MODEL, USER_ID, TYPE, A1, A2, A3, B1, B2, B3, C1, C2, C3, SYSTEM FROM SYSTEMS";
// Counts of systems and of their names, side by side, so that a refused card still gives one row
// to compare. 0|1 means that the name was registered but no system written; 0|0 means that the
// card was refused before its name was registered.
const std::string kSystemNames =
    "SELECT (SELECT count(*) FROM SYSTEMS), count(*) FROM NAMES WHERE TYPE = 'C'";

// The sixth field holds the expected message. The cases fix the order of the checks: an
// unsupported DEFINITION or SYSTEM is refused before the name gets an id (0|0), while a fault in
// the data lines is found after that (0|1). Accepted data are two lines, the first of at least six
// items and the second of two with a rotation of 0: 3, 0 passes, 3, 5 is refused for its angle and
// 3, 0, 0 for its three items.
const RowCase kOrientationCases[] = {
    {"ORIENTATION of two lines",
     included,
     "*ORIENTATION, NAME=CSYS, DEFINITION=coordinates\n1,0,0,0,1,0\n3, 0\n",
     kSystems,
     {"NULL|1|R|0.0|0.0|0.0|0.0|0.0|1.0|1.0|0.0|1.0|NULL"}},
    {"ORIENTATION ZRECTANGULAR of nine items in a part",
     included,
     "*PART, NAME=P\n*ORIENTATION, NAME=CSYS, SYSTEM=ZRECTANGULAR\n1, 0, 0, 0, 1, 0, 5, 5, 5\n3, 0\n",
     kSystems + " UNION ALL SELECT MODEL, USER_ID, TYPE, NAME, 0, 0, 0, 0, 0, 0, 0, 0, 0 FROM NAMES",
     {"1|1|R|5.0|5.0|5.0|1.0|0.0|0.0|0.0|1.0|0.0|NULL", "1|1|C|CSYS|0|0|0|0|0|0|0|0|0"}},
    {"ORIENTATION of one line",
     included,
     "*ORIENTATION, NAME=CSYS\n1,0,0,0,1,0\n",
     kSystemNames,
     {"0|1"},
     {"ERROR Format of orientation 'CSYS' is not supported. Two data lines expected, 1 found."}},
    {"ORIENTATION with an additional rotation",
     included,
     "*ORIENTATION, NAME=CSYS\n1,0,0,0,1,0\n3, 5\n",
     kSystemNames,
     {"0|1"},
     {"ERROR Format of orientation 'CSYS' is not supported. Additional rotation alpha is not currently "
      "supported."}},
    {"ORIENTATION of a long second line",
     included,
     "*ORIENTATION, NAME=CSYS\n1,0,0,0,1,0\n3, 0, 0\n",
     kSystemNames,
     {"0|1"},
     {"ERROR Format of orientation 'CSYS' is not supported. Two items in the second line expected, 3 "
      "found."}},
    {"ORIENTATION of a short first line",
     included,
     "*ORIENTATION, NAME=CSYS\n1,0,0,0,1\n3, 0\n",
     kSystemNames,
     {"0|1"},
     {"ERROR Format of orientation 'CSYS' is not supported. At least six items in the first line expected, 5 "
      "found."}},
    {"ORIENTATION of another DEFINITION",
     included,
     "*ORIENTATION, NAME=CSYS, DEFINITION=NODES\n1,2,3\n3, 0\n",
     kSystemNames,
     {"0|0"},
     {"ERROR Definition 'NODES' for orientation 'CSYS' is not supported."}},
    {"ORIENTATION of another SYSTEM",
     included,
     "*ORIENTATION, NAME=CSYS, SYSTEM=CYLINDRICAL\n1,0,0,0,1,0\n3, 0\n",
     kSystemNames,
     {"0|0"},
     {"ERROR System type 'CYLINDRICAL' of orientation 'CSYS' is not supported."}},
    {"ORIENTATION without NAME is skipped silently",
     included,
     "*ORIENTATION\n1,0,0,0,1,0\n3, 0\n",
     kSystemNames,
     {"0|0"}},
};

// The fixture has no members: GoogleTest makes a new object for each case, and what a case needs
// is in its RowCase, so the order of the cases does not matter to this class.
class MaterialInserters : public testing::TestWithParam<RowCase> {};

// One body serves both tables below; the instantiation's prefix, Cards or Orientations, tells
// their tests apart in the output and in a filter.
TEST_P(MaterialInserters, WriteTheRows) {
    // A new case is a new table row, without code here. Cases that expect nothing written select
    // counts, which return a row such as 0 even from empty tables; a plain SELECT would return no
    // row and so would not show that the query ran.
    checkRowCase(GetParam());
}

// These cases also fix how ids are given. Sections and materials count separately: in the general
// beam deck the sections A, B and G1 get 1, 2 and 3, the material M gets 1, and the material made
// for G1 gets 2, while its name PL_MATBEAM_3 ends in the section's id. An ELSET named B in a part
// and again after it is two sections, 1 and 2.
INSTANTIATE_TEST_SUITE_P(Cards, MaterialInserters, testing::ValuesIn(kMaterialCases), RowCaseName());
// The prefix must differ from the one above, as both belong to one suite. Within an instantiation
// GoogleTest also requires the names that RowCaseName returns to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Orientations, MaterialInserters, testing::ValuesIn(kOrientationCases),
                         RowCaseName());

} // namespace
} // namespace decktest
