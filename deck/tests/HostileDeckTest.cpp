// Decks that try the inserters: short lines, GENERATE triples without end or beyond what a set can
// hold, items that are no numbers, names that look like SQL or printf formats. Each card is refused
// or stored as its text, and the import goes on with the next card.
#include "DeckTestSupport.h"

#include <gtest/gtest.h>

namespace decktest {
namespace {

using enum DeckLevel;

// The counts are subqueries, so they stand beside each row of NAMES and one registered name gives
// one line: "0|1|P|BIG" is no set stored, one node stored, and the name BIG of type P kept
// although its set was refused. This string and kTooMany must stay above kHostileCases: the table
// is built from them, and namespace-scope objects of one file are initialized in the order of
// their definition.
const std::string kSetsAndNodes =
    "SELECT (SELECT count(*) FROM NSET), (SELECT count(*) FROM NODES), TYPE, NAME FROM NAMES";
// (10^9 - 5) / 4: the members of the longest blob SQLite takes by default.
const std::string kTooMany = "more members than a set can hold (249999998).";

// A case gives its name, the deck level, the deck text, a query, the rows expected from it and, in
// some cases, the messages. Where a good NODE card follows a bad one, its row in the count proves
// that the import went on. The two triples of 200000000 members each stay below the limit of
// 249999998 and only their sum of 400000000 passes it, so the check has to add up the whole card.
// From 2147483646 with step 5 the next member would pass 2147483647, so the set ends with one
// member.
const RowCase kHostileCases[] = {
    {"short NODE, ELEMENT and time table lines",
     main,
     "*NODE\n1, 0.0\n*ELEMENT, TYPE=S3\n1, 1, 2\n*STEP\n*RESIN\n0, 0.1\n7\n*NODE\n2, 0, 0, 0\n",
     "SELECT (SELECT count(*) FROM TRIA3), (SELECT group_concat(USER_ID) FROM NODES), group_concat(OPTION) "
     "FROM "
     "STEP",
     {"0|2|K,R"}},
    {"short INSTANCE and ply lines",
     included,
     "*INSTANCE, NAME=I1, PART=P\n1\n*SHELL SECTION, ELSET=L, COMPOSITE\n1, 3, A, 0\n1\n*NODE\n2, 0, 0, 0\n",
     "SELECT (SELECT count(*) FROM INSTANCES), (SELECT count(*) FROM LAMINATE), count(*) FROM NODES",
     {"0|1|1"}},
    {"GENERATE beyond the 32-bit range",
     main,
     "*NSET, NSET=BIG, GENERATE\n-2147483648, 2147483647, 1\n*NODE\n1,0,0,0\n",
     kSetsAndNodes,
     {"0|1|P|BIG"},
     {"ERROR Set 'BIG' is not imported: GENERATE makes " + kTooMany}},
    {"GENERATE beyond the longest blob",
     main,
     "*NSET, NSET=BIG, GENERATE\n1, 2000000000, 1\n*NODE\n1,0,0,0\n",
     kSetsAndNodes,
     {"0|1|P|BIG"},
     {"ERROR Set 'BIG' is not imported: GENERATE makes " + kTooMany}},
    {"GENERATE triples beyond the longest blob together",
     main,
     "*ELSET, ELSET=BIG, GENERATE\n1, 200000000, 1\n1, 200000000, 1\n*NODE\n1,0,0,0\n",
     "SELECT (SELECT count(*) FROM ELSET), (SELECT count(*) FROM NODES), TYPE, NAME FROM NAMES",
     {"0|1|P|BIG"},
     {"ERROR Set 'BIG' is not imported: GENERATE makes " + kTooMany}},
    {"GENERATE with a step of zero or below",
     main,
     "*NSET, NSET=Z, GENERATE\n1, 10, 0\n*ELSET, ELSET=N, GENERATE\n1, 2, 1\n1, 10, -2\n*NODE\n1,0,0,0\n",
     "SELECT (SELECT count(*) FROM NSET) + (SELECT count(*) FROM ELSET), (SELECT count(*) FROM NODES), "
     "group_concat(NAME) FROM NAMES",
     {"0|1|N,Z"},
     {"ERROR Set 'Z' is not imported: the GENERATE step of 1, 10, 0 is not positive.",
      "ERROR Set 'N' is not imported: the GENERATE step of 1, 10, -2 is not positive."}},
    {"GENERATE with a step of zero after its end adds nothing",
     main,
     "*NSET, NSET=Z, GENERATE\n10, 1, 0\n",
     "SELECT length(NODES), typeof(NODES) FROM NSET",
     {"0|blob"}},
    {"GENERATE up to the last 32-bit value ends",
     main,
     "*NSET, NSET=E, GENERATE\n2147483646, 2147483647, 5\n",
     "SELECT hex(NODES) FROM NSET",
     {"7701000000FEFFFF7F"}},
    {"items that are no numbers are stored as their texts",
     main,
     "*NODE\na, b, 1.5x, d\n*ELEMENT, TYPE=S3\nx, 1, 2, 3\n*NSET, NSET=S\nq, 2\n*STEP\n*RESIN\nslow\n",
     "SELECT typeof(USER_ID), USER_ID, X, Y FROM NODES UNION ALL SELECT typeof(USER_ID), USER_ID, N1, N3 "
     "FROM "
     "TRIA3 UNION ALL SELECT 'set', hex(NODES), 0, 0 FROM NSET UNION ALL SELECT OPTION, VALUE_REAL, 0, 0 "
     "FROM "
     "STEP WHERE OPTION = 'R'",
     {"text|a|b|1.5x", "text|x|1|3", "set|77020000000000000002000000|0|0", "R|0.0|0|0"}},
    {"numbers past the 32-bit range",
     main,
     "*NODE, NSET=H\n99999999999, 0, 0, 0\n",
     "SELECT (SELECT USER_ID FROM NODES), hex(NODES) FROM NSET",
     {"99999999999|7701000000FFFFFF7F"}},
    {"names in messages are texts, not formats",
     main,
     "*ORIENTATION, NAME=%s%n%x, SYSTEM=%d\n1,0,0,0,1,0\n",
     "SELECT NAME FROM NAMES",
     {"%s%n%x"},
     {"ERROR System type '%d' of orientation '%s%n%x' is not supported."}},
    {"names that look like SQL are names",
     main,
     "*NSET, NSET=x');DROP TABLE NODES;--\n1\n*NODE\n1,0,0,0\n",
     "SELECT (SELECT count(*) FROM NODES), NAME FROM NAMES",
     {"1|x');DROPTABLENODES;--"}},
};

// Adds nothing to its base; the suite needs a class of its own to tie its tests to the table.
class HostileDecks : public testing::TestWithParam<RowCase> {};

// A new hostile deck needs a new row in the table and no new code here.
TEST_P(HostileDecks, AreRefusedCardByCard) {
    checkRowCase(GetParam());
}

// gtest wants test names that are unique and made of letters, digits and underscores, so the case
// names have to stay distinct.
INSTANTIATE_TEST_SUITE_P(Lines, HostileDecks, testing::ValuesIn(kHostileCases), RowCaseName());

} // namespace
} // namespace decktest
