// The mesh inserters as the real deckImporter runs them: NODE, ELEMENT of every type name, NSET and
// ELSET with and without GENERATE, the set blobs byte for byte, PART and INSTANCE rows and the model
// context of the cards between them.
#include "DeckTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace decktest {
namespace {

using enum DeckLevel;

// Each table of the element type table with its node count and TYPE= names.
struct ElementTypes {
    // Goes unquoted into the query text, and its first letters decide how many trailing columns a
    // row is expected to have, so it must be the exact table name.
    const char* table;
    // A data line needs one item more than this, the element's id in front; the case of c3d8r in
    // the mesh table shows a line with seven of eight nodes being skipped.
    int nodes;
    // Must not be empty: the first name is used for the case that reads back a full row.
    std::vector<const char*> names;
};

// This list is the expectation, independent of the importer's own table. A name that the importer
// does not know, or puts into another table, lowers the count for its entry here; a name that only
// the importer knows goes unnoticed until it is added.
const ElementTypes kElementTypes[] = {
    {"BEAM2", 2, {"B31", "B31H", "B31OS", "B31OSH", "B33", "B33H"}},
    {"BEAM3", 3, {"B32", "B32H", "B32OS", "B32OSH"}},
    {"TRIA3", 3, {"S3", "S3R", "S3T", "S3RT", "CP3P"}},
    {"TRIA6", 6, {"STRI65"}},
    {"QUAD4", 4, {"S4", "S4R", "S4T", "S4RT", "S4R5", "CP4P"}},
    {"QUAD8", 8, {"S8R", "S8R5"}},
    {"TETRA4", 4, {"AC3D4", "C3D4", "C3D4E", "C3D4H", "C3D4T", "DC3D4", "DC3D4E", "C3D4P"}},
    {"TETRA10",
     10,
     {"AC3D10", "C3D10", "C3D10E", "C3D10H", "C3D10I", "C3D10M", "C3D10MH", "C3D10MHT", "C3D10MPH",
      "C3D10MPT", "C3D10MT", "DC3D10", "DC3D10E"}},
    {"WEDGE6", 6, {"AC3D6", "C3D6", "C3D6E", "C3D6H", "C3D6T", "DC3D6", "DC3D6E", "COH3D6"}},
    {"WEDGE15", 15, {"AC3D15", "DC3D15", "DC3D15E"}},
    {"HEXA8", 8, {"AC3D8",    "C3D8",    "C3D8E",  "C3D8H",   "C3D8HT", "C3D8I",   "C3D8IH", "C3D8P",
                  "C3D8PH",   "C3D8PHT", "C3D8PT", "C3D8R",   "C3D8RH", "C3D8RHT", "C3D8RP", "C3D8RPH",
                  "C3D8RPHT", "C3D8T",   "C3D8RT", "C3D8RPT", "DCC3D8", "DCC3D8E", "COH3D8"}},
    {"HEXA20",
     20,
     {"AC3D20", "C3D20", "C3D20E", "C3D20H", "C3D20HT", "C3D20P", "C3D20PH", "C3D20R", "C3D20RE", "C3D20RH",
      "C3D20RHT", "C3D20RP", "C3D20RPH", "C3D20T", "C3D20RT", "DCC3D20", "DCC3D20E"}},
};

// Per table: a card of its first name with one line of n + 1 items (nodes 101, 102, ...), read back
// with every column; and one card per name of the table, each of one element, counted.
std::vector<RowCase> elementTypeCases() {
    std::vector<RowCase> cases;
    for (const ElementTypes& types : kElementTypes) {
        // The card line and the expected row grow together. For TRIA3 they end as 7, 101, 102, 103
        // and 1|NULL|7|101|102|103 before the trailing columns: row id 1, no model outside a part,
        // then the element's own id 7, chosen to differ from the row id.
        std::string line = "7", row = "1|NULL|7";
        for (int n = 1; n <= types.nodes; ++n) {
            // Each node number is different, so a swapped or shifted node column shows up in the
            // comparison.
            line += ", " + std::to_string(100 + n);
            row += "|" + std::to_string(100 + n);
        }
        const std::string table = types.table;
        const bool shell = table.starts_with("TRIA") || table.starts_with("QUAD");
        // Columns after the nodes that the ELEMENT card leaves unset: two for beams, four for
        // triangles and quads, one for solids. QUAD4 therefore has 3 + 4 + 4 = 11 columns and
        // HEXA8 has 3 + 8 + 1 = 12. As the query selects every column, a column added to a table
        // must be added here too.
        row += table.starts_with("BEAM") ? "|NULL|NULL" : shell ? "|NULL|NULL|NULL|NULL" : "|NULL";
        cases.push_back({std::string("ELEMENT into ") + types.table,
                         main,
                         std::string("*ELEMENT, TYPE=") + types.names[0] + "\n" + line + "\n",
                         "SELECT * FROM " + table,
                         {row}});
        std::string deck;
        for (size_t i = 0; i < types.names.size(); ++i) {
            // The id is the name's position counted from 1, so an id absent from the result points
            // to the TYPE name that failed.
            deck += std::string("*ELEMENT, TYPE=") + types.names[i] + "\n" + std::to_string(i + 1);
            // All nodes are 1 and the deck has no NODE card: this case is about the type names,
            // and the rows are expected although the nodes are repeated and not defined.
            for (int n = 1; n <= types.nodes; ++n)
                deck += ",1";
            // Ends the data line; without it the next card would run on in the same line.
            deck += "\n";
        }
        // For TRIA3 with its five names the expected row is 5|1,2,3,4,5: the count shows that a
        // name is missing, the list of ids which one.
        cases.push_back({std::string("every TYPE name of ") + types.table,
                         main,
                         deck,
                         "SELECT count(*), group_concat(USER_ID) FROM " + table,
                         {std::to_string(types.names.size()) + "|" + [&] {
                             // Builds the ids with commas between them and no spaces, the form
                             // that group_concat gives by default.
                             std::string ids;
                             for (size_t i = 1; i <= types.names.size(); ++i)
                                 ids += (i > 1 ? "," : "") + std::to_string(i);
                             return ids;
                         }()}});
    }
    return cases;
}

// hex shows the bytes of the blob: 77, then the number of members and the members, each as four
// bytes with the lowest first. Nodes 1, 2, 3 give 77 03000000 01000000 02000000 03000000, which is
// 1 + 4 + 12 = 17 bytes. Length and type are selected too because hex gives an empty text for NULL
// as well as for a zero-length blob, and an empty set must be stored as the latter.
const std::string kNsetRows = "SELECT MODEL, USER_ID, hex(NODES), length(NODES), typeof(NODES) FROM NSET";
const std::string kNames = "SELECT MODEL, USER_ID, TYPE, NAME FROM NAMES ORDER BY ID";

// GENERATE includes its last value when the step meets it: 1, 10, 3 gives 1, 4, 7, 10, the last
// one as 0A000000. For an INSTANCE, NXX to NXZ and NYX to NYZ are the turned x and y axes: a
// quarter turn about z gives (0,1,0) and (-1,0,0), and the rounding removes the cosine's remainder
// of about 6e-17. Axis points that coincide make the rotation not a number, which SQLite stores as
// NULL; without a valid second line the axes are those of the identity, 1,0,0 and 0,1,0.
const RowCase kMeshCases[] = {
    {"NODE line of three items is skipped and a fifth item is ignored",
     main,
     "*NODE\n1, 0.0, 0.0\n2, 0, 0, 0, 9\n",
     "SELECT * FROM NODES",
     {"1|NULL|2|0.0|0.0|0.0|NULL"}},
    {"NODE keeps the SYSTEM text",
     main,
     "*NODE, SYSTEM=C1\n1, 1.5, -2, 3e2\n",
     "SELECT USER_ID, X, Y, Z, SYSTEM FROM NODES",
     {"1|1.5|-2.0|300.0|C1"}},
    {"NODE with NSET writes the set blob of its nodes",
     main,
     "*NODE, NSET=N\n1,0,0,0\n2,0,0,0\n3,0,0,0\n",
     kNsetRows,
     {"NULL|1|7703000000010000000200000003000000|17|blob"}},
    {"NODE with NSET lists only the lines it wrote",
     main,
     "*NODE, NSET=N\n5,0,0,0\n6,0,0\n7,0,0,0\n",
     kNsetRows,
     {"NULL|1|77020000000500000007000000|13|blob"}},
    {"NODE with NSET and no line registers the name only",
     main,
     "*NODE, NSET=N\n*NODE\n1,0,0,0\n",
     "SELECT (SELECT count(*) FROM NSET), MODEL, USER_ID, TYPE, NAME FROM NAMES",
     {"0|NULL|1|P|N"}},
    {"NODE inside PART and INSTANCE carries the part's model",
     included,
     "*PART, NAME=P1\n*NODE\n1,0,0,0\n*ENDPART\n*NODE\n2,0,0,0\n*INSTANCE, NAME=I1, PART=P1\n*NODE\n3,0,0,0\n"
     "*ENDINSTANCE\n*NODE\n4,0,0,0\n",
     "SELECT USER_ID, MODEL FROM NODES ORDER BY ID",
     {"1|1", "2|NULL", "3|1", "4|NULL"}},
    {"node sets of one name in a part and outside are two sets",
     included,
     "*PART, NAME=P1\n*NODE, NSET=Set-1\n1,0,0,0\n*ENDPART\n*NSET, NSET=Set-1\n1\n",
     "SELECT N.MODEL, N.USER_ID, N.TYPE, N.NAME, S.MODEL, hex(S.NODES) FROM NAMES N JOIN NSET S ON "
     "S.USER_ID = N.USER_ID ORDER BY N.ID",
     {"NULL|2|P|Set-1|NULL|770100000001000000", "1|1|P|Set-1|1|770100000001000000"}},
    {"ELEMENT type in any case, short lines skipped, long lines cut",
     main,
     "*ELEMENT, TYPE=c3d8r\n1, 1,2,3,4,5,6,7\n2, 1,2,3,4,5,6,7,8\n3, 1,2,3,4,5,6,7,8, 9,10,11\n",
     "SELECT USER_ID, N1, N8 FROM HEXA8",
     {"2|1|8", "3|1|8"}},
    {"ELEMENT of an unknown type writes nothing and names no set",
     main,
     "*ELEMENT, TYPE=XYZ9, ELSET=E\n1, 1, 2\n*ELEMENT, ELSET=F\n2, 1, 2\n",
     "SELECT (SELECT count(*) FROM ELSET), count(*) FROM NAMES",
     {"0|0"}},
    {"ELEMENT with ELSET lists the elements it wrote",
     main,
     "*ELEMENT, TYPE=S4R, ELSET=SKIN\n1, 1,2,3,4\n2, 1,2,3\n3, 1,2,3,4\n",
     "SELECT MODEL, USER_ID, hex(ELEMENTS) FROM ELSET",
     {"NULL|1|77020000000100000003000000"}},
    {"ELEMENT with ELSET in a part",
     included,
     "*PART, NAME=P1\n*ELEMENT, TYPE=S3, ELSET=E\n4, 1,2,3\n*ENDPART\n",
     "SELECT E.MODEL, E.USER_ID, hex(E.ELEMENTS), T.MODEL FROM ELSET E, TRIA3 T",
     {"1|1|770100000004000000|1"}},
    {"NSET with its items in deck order, duplicates kept",
     main,
     "*NSET, NSET=A\n3, 1\n3\n",
     kNsetRows,
     {"NULL|1|7703000000030000000100000003000000|17|blob"}},
    {"NSET items that are no number are 0, negative ones kept",
     main,
     "*NSET, NSET=A\n4, x, -2\n",
     "SELECT hex(NODES) FROM NSET",
     {"770300000004000000"
      "00000000"
      "FEFFFFFF"}},
    {"NSET without data lines stores a zero-length blob",
     main,
     "*NSET, NSET=A\n*NODE\n1,0,0,0\n",
     kNsetRows,
     {"NULL|1||0|blob"}},
    {"NSET GENERATE runs first to last by step",
     main,
     "*NSET, NSET=G, GENERATE\n1, 10, 3\n",
     "SELECT hex(NODES) FROM NSET",
     {"77040000000100000004000000070000000A000000"}},
    {"NSET GENERATE of several lines",
     main,
     "*NSET, NSET=G, GENERATE\n1, 3, 1\n7, 9, 1\n",
     "SELECT hex(NODES) FROM NSET",
     {"7706000000010000000200000003000000070000000800000009000000"}},
    {"NSET GENERATE with first above last stores no member",
     main,
     "*NSET, NSET=G, GENERATE\n10, 1, 1\n",
     kNsetRows,
     {"NULL|1||0|blob"}},
    {"NSET GENERATE not in triples writes no row but keeps the name",
     main,
     "*NSET, NSET=G, GENERATE\n1, 5\n",
     "SELECT (SELECT count(*) FROM NSET), TYPE, NAME FROM NAMES",
     {"0|P|G"}},
    {"NSET with INSTANCE or without a name is skipped",
     main,
     "*NSET, NSET=A, INSTANCE=I1\n1\n*NSET\n2\n*ELSET, ELSET=B, INSTANCE=I1\n3\n",
     "SELECT (SELECT count(*) FROM NSET) + (SELECT count(*) FROM ELSET), count(*) FROM NAMES",
     {"0|0"}},
    {"ELSET GENERATE",
     main,
     "*ELSET, ELSET=E, GENERATE\n2, 6, 2\n",
     "SELECT MODEL, USER_ID, hex(ELEMENTS) FROM ELSET",
     {"NULL|1|7703000000020000000400000006000000"}},
    {"an NSET and an ELSET of one name share its id",
     main,
     "*NSET, NSET=S\n1\n*ELSET, ELSET=S\n2\n",
     "SELECT (SELECT USER_ID FROM NSET), (SELECT USER_ID FROM ELSET), count(*) FROM NAMES",
     {"1|1|1"}},
    {"a set named by two cards has one id and two rows",
     main,
     "*NSET, NSET=S\n1\n*NODE, NSET=S\n2,0,0,0\n",
     "SELECT USER_ID, hex(NODES) FROM NSET ORDER BY ID",
     {"1|770100000001000000", "1|770100000002000000"}},
    {"two PART cards of one name make one model",
     included,
     "*PART, NAME=P1\n*NODE\n1,0,0,0\n*ENDPART\n*PART, NAME=P2\n*ENDPART\n*PART, NAME=P1\n*NODE\n2,0,0,0\n"
     "*ENDPART\n",
     "SELECT (SELECT group_concat(ID || ':' || NAME) FROM MODELS), group_concat(MODEL) FROM NODES",
     {"1:P1,2:P2|1,1"}},
    {"PART without NAME writes no row and gives no model",
     included,
     "*PART\n*NODE\n1,0,0,0\n*ENDPART\n",
     "SELECT (SELECT count(*) FROM MODELS), MODEL FROM NODES",
     {"0|NULL"}},
    {"INSTANCE without data lines leaves the transform NULL",
     included,
     "*INSTANCE, NAME=I1, PART=P1\n",
     "SELECT * FROM INSTANCES",
     {"1|I1|1|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL"}},
    {"INSTANCE translated only",
     included,
     "*INSTANCE, NAME=I1, PART=P1\n1, 2, 3\n",
     "SELECT NAME, MODEL, OX, OY, OZ, NXX, NXY, NXZ, NYX, NYY, NYZ FROM INSTANCES",
     {"I1|1|1.0|2.0|3.0|1.0|0.0|0.0|0.0|1.0|0.0"}},
    {"INSTANCE rotated a quarter turn about z, the angle in radians",
     included,
     "*INSTANCE, NAME=I1, PART=P1\n1, 2, 3\n0, 0, 5, 0, 0, 6, 1.5707963267948966\n",
     "SELECT OX, OY, OZ, round(NXX, 12) + 0, round(NXY, 12), round(NXZ, 12), round(NYX, 12), "
     "round(NYY, 12) + 0, round(NYZ, 12) FROM INSTANCES",
     {"1.0|2.0|3.0|0.0|1.0|0.0|-1.0|0.0|0.0"}},
    {"INSTANCE of three lines is not rotated",
     included,
     "*INSTANCE, NAME=I1, PART=P1\n1, 2, 3\n0, 0, 0, 0, 0, 1, 1.5\n9\n",
     "SELECT OX, NXX, NXY, NXZ, NYX, NYY, NYZ FROM INSTANCES",
     {"1.0|1.0|0.0|0.0|0.0|1.0|0.0"}},
    {"INSTANCE whose axis points coincide stores the translation only",
     included,
     "*INSTANCE, NAME=I1, PART=P1\n1, 2, 3\n1, 1, 1, 1, 1, 1, 0.5\n",
     "SELECT OX, OY, OZ, NXX, NXY, NXZ, NYX, NYY, NYZ FROM INSTANCES",
     {"1.0|2.0|3.0|NULL|NULL|NULL|NULL|NULL|NULL"}},
    {"INSTANCE with a short first line gives no row",
     included,
     "*INSTANCE, NAME=I1, PART=P1\n1, 2\n*INSTANCE, NAME=I2, PART=P1\n1, 2, 3\n",
     "SELECT NAME FROM INSTANCES",
     {"I2"}},
    {"INSTANCE with a short second line is not rotated",
     included,
     "*INSTANCE, NAME=I1, PART=P1\n1, 2, 3\n0, 0, 0, 0, 0, 1\n",
     "SELECT OX, NXX, NXY, NXZ, NYX, NYY, NYZ FROM INSTANCES",
     {"1.0|1.0|0.0|0.0|0.0|1.0|0.0"}},
    {"INSTANCE without PART writes no row and gives no model",
     included,
     "*INSTANCE, NAME=I1\n*NODE\n1,0,0,0\n*ENDINSTANCE\n",
     "SELECT (SELECT count(*) FROM INSTANCES), MODEL FROM NODES",
     {"0|NULL"}},
    {"INSTANCE of a part defined later shares its model id",
     included,
     "*INSTANCE, NAME=I1, PART=P2\n*ENDINSTANCE\n*PART, NAME=P1\n*ENDPART\n*PART, NAME=P2\n*ENDPART\n",
     "SELECT (SELECT group_concat(ID || ':' || NAME) FROM MODELS), MODEL FROM INSTANCES",
     {"1:P2,2:P1|1"}},
};

class MeshInserters : public testing::TestWithParam<RowCase> {};

TEST_P(MeshInserters, WriteTheRows) {
    checkRowCase(GetParam());
}

// The model in these rows is the id of the part's name, given at its first mention: an INSTANCE of
// P2 ahead of both PART cards makes P2 model 1 and P1 model 2.
INSTANTIATE_TEST_SUITE_P(Cards, MeshInserters, testing::ValuesIn(kMeshCases), RowCaseName());
// GoogleTest calls elementTypeCases when it registers the tests in InitGoogleTest, after the
// objects at namespace scope are built, so kElementTypes is ready by then.
INSTANTIATE_TEST_SUITE_P(ElementTypes, MeshInserters, testing::ValuesIn(elementTypeCases()), RowCaseName());

} // namespace
} // namespace decktest
