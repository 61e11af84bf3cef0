// The RTM inserters of the main deck as the real deckImporter runs them: the STEP rows of full
// steps in insertion order (letters, values, dependencies), the child cards' shapes, preforms and
// main-deck orientations with their messages.
#include "DeckTestSupport.h"

#include <gtest/gtest.h>

namespace decktest {
namespace {

using enum DeckLevel;

// ORDER BY ID puts the rows in the order they were inserted, while ID itself is left out of the
// expected text. The case tables below read these queries during static initialization, which
// follows the order of definition, so the queries must stay above them.
const std::string kStepRows =
    "SELECT STEP, OPTION, VALUE_REAL, VALUE_TEXT, DEPENDENCY, DEPENDENCY_REAL FROM STEP ORDER BY ID";
// KIND is P for a shell preform and S for a solid one. Each kind leaves columns NULL: the shell
// KXZ, KYZ and, in the case below, KXY or KZZ as its five items dictate, the solid its THICKNESS.
// USER_ID and SYSTEM are ids of names, and MODEL is NULL in the main deck.
const std::string kPorous =
    "SELECT MODEL, USER_ID, KIND, THICKNESS, VF, KXX, KYY, KXY, KZZ, KXZ, KYZ, SYSTEM FROM POROUS";
// A, B and C are three points: A is the origin, B lies on the third axis, and C is B moved along
// the first axis in the RECTANGULAR case. SYSTEM, the last column, is NULL in the full rows
// expected below.
const std::string kSystems =
    "SELECT MODEL, USER_ID, TYPE, A1, A2, A3, B1, B2, B3, C1, C2, C3, SYSTEM FROM SYSTEMS";

const RowCase kStepCases[] = {
    {"two full steps",
     main,
     "*STEP, NAME=Fill, SOLVER=LEVELSET, SATURATIONTHRESHOLD=0.95\n"
     "*RESIN\n0.1\n"
     "*VACUUMPRESSURE\n-90000\n"
     "*INLETGATE, TYPE=PRESSURE, NSET=GATE1\n200000\n"
     "*TERMINATOR, TYPE=MaxIteration\n100\n"
     "*WRITER, TYPE=NATIVE, FREQUENCY=10\np, f, t\n"
     "*STEP\n"
     "*RESIN\n0, 0.1\n100, 0.2\n"
     "*INLETGATE, TYPE=flowrate, NSET=GATE2\n0, 0.5\n10, 2.5\n"
     "*WRITER, TYPE=ASCII, TIMEINTERVAL=0.5\nall\n"
     "*WRITER, TYPE=HYPERMESH, FILLINTERVAL=0.25\nX\n",
     kStepRows,
     {"1|K|NULL|PELMAR_RTM|NULL|NULL", "1|L|NULL|Fill|NULL|NULL", "1|S|NULL|LEVELSET|NULL|NULL",
      "1|H|0.95|NULL|NULL|NULL", "1|R|0.1|NULL|NULL|NULL", "1|V|-90000.0|NULL|NULL|NULL",
      "1|P|200000.0|GATE1|NULL|NULL", "1|T|100.0|MaxIteration|NULL|NULL", "1|W|25.0|NATIVE|FREQUENCY|10.0",
      "2|K|NULL|PELMAR_RTM|NULL|NULL", "2|R|0.1|NULL|T|0.0", "2|R|0.2|NULL|T|100.0", "2|F|0.5|GATE2|T|0.0",
      "2|F|2.5|GATE2|T|10.0", "2|W|63.0|ASCII|TIMEINTERVAL|0.5", "2|W|0.0|HYPERMESH|FILLINTERVAL|0.25"}},
    {"a RESIN line of a time and a value alone is no table",
     main,
     "*STEP\n*RESIN\n0, 0.1\n",
     kStepRows,
     {"1|K|NULL|PELMAR_RTM|NULL|NULL"}},
    {"RESIN lines whose first holds one item write nothing",
     main,
     "*STEP\n*RESIN\n0.1\n0.2\n",
     kStepRows,
     {"1|K|NULL|PELMAR_RTM|NULL|NULL"}},
    {"a short time table line is skipped",
     main,
     "*STEP\n*RESIN\n0, 0.1\n50\n100, 0.2\n",
     kStepRows,
     {"1|K|NULL|PELMAR_RTM|NULL|NULL", "1|R|0.1|NULL|T|0.0", "1|R|0.2|NULL|T|100.0"}},
    {"INLETGATE of another TYPE or none writes nothing",
     main,
     "*STEP\n*INLETGATE, TYPE=VELOCITY, NSET=G\n1\n*INLETGATE, NSET=G\n2\n",
     kStepRows,
     {"1|K|NULL|PELMAR_RTM|NULL|NULL"}},
    {"TERMINATOR writes a row per line with an item",
     main,
     "*STEP\n*TERMINATOR, TYPE=ElapsedTime\n10\n\n20, 5\n",
     kStepRows,
     {"1|K|NULL|PELMAR_RTM|NULL|NULL", "1|T|10.0|ElapsedTime|NULL|NULL", "1|T|20.0|ElapsedTime|NULL|NULL"}},
    {"WRITER masks per line, FREQUENCY first and read as an integer",
     main,
     "*STEP\n*WRITER, TIMEINTERVAL=3, FREQUENCY=2.7\ndef\nP, q, V\n\nDefault, t, T\n",
     kStepRows,
     {"1|K|NULL|PELMAR_RTM|NULL|NULL", "1|W|25.0|NULL|FREQUENCY|2.0", "1|W|7.0|NULL|FREQUENCY|2.0",
      "1|W|25.0|NULL|FREQUENCY|2.0"}},
    {"WRITER without a trigger",
     main,
     "*STEP\n*WRITER, TYPE=NATIVE\np\n",
     kStepRows,
     {"1|K|NULL|PELMAR_RTM|NULL|NULL", "1|W|1.0|NATIVE|NULL|NULL"}},
    {"child cards before the first STEP write nothing",
     main,
     "*VACUUMPRESSURE\n-1\n*WRITER, TYPE=NATIVE\nall\n*RESIN\n0.2\n*STEP\n*VACUUMPRESSURE\n-2\n",
     kStepRows,
     {"1|K|NULL|PELMAR_RTM|NULL|NULL", "1|V|-2.0|NULL|NULL|NULL"}},
    {"SHELLPREFORM rows of five items",
     main,
     "*SHELLPREFORM, ELSET=SKIN, ORIENTATION=CSYS\n2.0, 0.5, 1e-10, 1e-10, 0\n2.0, 0.5, 1e-10, 1e-10\n",
     kPorous + " UNION ALL SELECT MODEL, USER_ID, TYPE, NAME, 0, 0, 0, 0, 0, 0, 0, 0 FROM NAMES",
     {"NULL|1|P|2.0|0.5|1.0e-10|1.0e-10|0.0|NULL|NULL|NULL|1", "NULL|1|S|SKIN|0|0|0|0|0|0|0|0",
      "NULL|1|C|CSYS|0|0|0|0|0|0|0|0"}},
    {"SOLIDPREFORM rows of seven items",
     main,
     "*SOLIDPREFORM, ELSET=CORE\n0.5, 1, 2, 0, 3, 0, 0\n0.5, 1, 2, 0, 3, 0, 0, 9\n",
     kPorous,
     {"NULL|1|S|NULL|0.5|1.0|2.0|0.0|3.0|0.0|0.0|NULL"}},
    {"preform without ELSET writes and names nothing",
     main,
     "*SHELLPREFORM, ORIENTATION=CSYS\n2.0, 0.5, 1, 1, 0\n*SOLIDPREFORM\n0.5, 1, 2, 0, 3, 0, 0\n",
     "SELECT (SELECT count(*) FROM POROUS), count(*) FROM NAMES",
     {"0|0"}},
    {"a preform names the system of the ORIENTATION card",
     main,
     "*SHELLPREFORM, ELSET=SKIN, ORIENTATION=CSYS\n2.0, 0.5, 1, 1, 0\n*ORIENTATION, NAME=OTHER\n1,0,0,0,1,0\n"
     "*ORIENTATION, NAME=CSYS\n1,0,0,0,1,0\n",
     "SELECT N.NAME, S.USER_ID FROM POROUS P JOIN SYSTEMS S ON S.USER_ID = P.SYSTEM JOIN NAMES N ON "
     "N.USER_ID = S.USER_ID AND N.TYPE = 'C'",
     {"CSYS|1"}},
};

// RECTANGULAR turns two points and an origin into axes. With 2,0,0, then 1,1,0 and origin 1,0,0,
// the directions from the origin are 1,0,0 and 0,1,0, and their cross product is 0,0,1. So A is
// 1,0,0, B is A plus the third axis, 1,0,1, and C adds the first axis, 2,0,1. ZRECTANGULAR stores
// the given points as B and C directly. Only nine items carry an origin. A refused card may still
// have registered its name, as the case of three lines shows.
const RowCase kOrientationCases[] = {
    {"ORIENTATION of six items, RECTANGULAR",
     main,
     "*ORIENTATION, NAME=CSYS\n1, 0, 0, 0, 1, 0\n",
     kSystems,
     {"NULL|1|R|0.0|0.0|0.0|0.0|0.0|1.0|1.0|0.0|1.0|NULL"}},
    {"ORIENTATION ZRECTANGULAR takes the points as given",
     main,
     "*ORIENTATION, NAME=CSYS, SYSTEM=zrectangular\n1, 0, 0, 0, 1, 0\n",
     kSystems,
     {"NULL|1|R|0.0|0.0|0.0|1.0|0.0|0.0|0.0|1.0|0.0|NULL"}},
    {"ORIENTATION of nine items has its origin",
     main,
     "*ORIENTATION, NAME=CSYS\n2, 0, 0, 1, 1, 0, 1, 0, 0\n",
     "SELECT A1, A2, A3, B1, B2, B3, C1, C2, C3 FROM SYSTEMS",
     {"1.0|0.0|0.0|1.0|0.0|1.0|2.0|0.0|1.0"}},
    {"ORIENTATION of seven or ten items has the origin 0",
     main,
     "*ORIENTATION, NAME=A\n1, 0, 0, 0, 1, 0, 5\n*ORIENTATION, NAME=B\n1, 0, 0, 0, 1, 0, 5, 5, 5, 5\n",
     "SELECT USER_ID, A1, A2, A3, B1, B2, B3, C1, C2, C3 FROM SYSTEMS",
     {"1|0.0|0.0|0.0|0.0|0.0|1.0|1.0|0.0|1.0", "2|0.0|0.0|0.0|0.0|0.0|1.0|1.0|0.0|1.0"}},
    {"ORIENTATION with a second line is stored with a warning",
     main,
     "*ORIENTATION, NAME=CSYS\n1, 0, 0, 0, 1, 0\n3, 30\n",
     "SELECT USER_ID, C1, C3 FROM SYSTEMS",
     {"1|1.0|1.0"},
     {"WARNING Format of orientation 'CSYS' is in ABAQUS style. Only coordinates definition will be used. "
      "Local orientation at data line two will be ignored."}},
    {"ORIENTATION of three lines is refused",
     main,
     "*ORIENTATION, NAME=CSYS\n1, 0, 0, 0, 1, 0\n3, 0\n1\n",
     "SELECT (SELECT count(*) FROM SYSTEMS), TYPE, NAME FROM NAMES",
     {"0|C|CSYS"},
     {"ERROR Format of orientation 'CSYS' is not supported. More than two data lines found."}},
    {"ORIENTATION without NAME is refused",
     main,
     "*ORIENTATION\n1, 0, 0, 0, 1, 0\n",
     "SELECT count(*) FROM SYSTEMS",
     {"0"},
     {"ERROR Orientation has no NAME property. Unable to import orientation."}},
    {"ORIENTATION of another SYSTEM is stored as RECTANGULAR",
     main,
     "*ORIENTATION, NAME=CSYS, SYSTEM=CYLINDRICAL\n1, 0, 0, 0, 1, 0\n",
     "SELECT B3, C1, C3 FROM SYSTEMS",
     {"1.0|1.0|1.0"},
     {"ERROR System type 'CYLINDRICAL' of orientation 'CSYS' is not supported."}},
    {"ORIENTATION of five items or no line is refused",
     main,
     "*ORIENTATION, NAME=A\n1, 0, 0, 0, 1\n*ORIENTATION, NAME=B\n",
     "SELECT count(*) FROM SYSTEMS",
     {"0"},
     {"ERROR Format of orientation 'A' is not supported. At least six items in the first line expected, 5 "
      "found.",
      "ERROR Format of orientation 'B' is not supported. At least six items in the first line expected, 0 "
      "found."}},
};

// The fixture holds no state; it lets both case tables run through the same test body.
class RtmInserters : public testing::TestWithParam<RowCase> {};

TEST_P(RtmInserters, WriteTheRows) {
    // Each case brings its deck text, query, expected rows and, where needed, the expected
    // messages, so new behaviour is covered by adding a row to a table.
    checkRowCase(GetParam());
}

// Steps and Orientations are prefixes that keep the two instantiations of the one fixture apart,
// so either group can be run alone with a test filter. RowCaseName makes the rest of the test name
// from the case.
INSTANTIATE_TEST_SUITE_P(Steps, RtmInserters, testing::ValuesIn(kStepCases), RowCaseName());
INSTANTIATE_TEST_SUITE_P(Orientations, RtmInserters, testing::ValuesIn(kOrientationCases), RowCaseName());

} // namespace
} // namespace decktest
