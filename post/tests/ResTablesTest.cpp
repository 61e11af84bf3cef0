// The standard, deletable, dynamic and sorted result tables: columns from a description, rows from
// commands, cell getters, printing, clones, key order, and the table lock under several threads.
#include "Commands.h"
#include "SortedDynResTable.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <sstream>
#include <thread>

namespace cae::post {
namespace {

using namespace posttest;

// Checks the result tables from the outside: a table is built from a command description, filled
// through addRow and read back through typed getters, printing and clones. The dynamic table can
// also change cells and columns and delete rows, and the sorted one takes its key from an
// INDEX_CREATE child and keeps its rows in key order through inserts and cell changes. CountedData
// counts its live objects through a reference, so that ownership and cloning can be checked by
// number; the counter must outlive them. The last test shares one sorted table between threads and
// holds its lock around reads that belong together.
struct CountedData : IUserData {
    explicit CountedData(int& live) : live_(live) { ++live_; }
    ~CountedData() override { --live_; }
    // The copy refers to the same counter, so clones made by a table are counted along with the
    // originals.
    IUserData* clone() const override { return new CountedData(live_); }
    int& live_;
};

std::string printedAll(const IImmTable& table) {
    std::ostringstream out;
    table.printAll(out, ',', '\n');
    return out.str();
}

// A column of another kind would read as -1 in each row, because getInt reports a mismatch that
// way and not as an error.
std::vector<int32_t> intColumn(const IImmTable& table, size_t column) {
    std::vector<int32_t> values;
    for (size_t row = 0; row < table.rowCount(); ++row)
        values.push_back(table.getInt(row, column));
    return values;
}

TEST(StdResTable, TypeWordsIgnoreCaseAndNamesAreUniqueWithoutCase) {
    // The fifth entry, "id", repeats "ID" in another case and is dropped although its type
    // differs, which leaves four columns. The type word "word" gives a string column.
    auto description = tableDescription(
        {{"ID", "integer"}, {"P", "Double"}, {"OK", "bool"}, {"S", "word"}, {"id", "DOUBLE"}});
    // An integer property is no column entry, so it must not raise the count.
    description->addProperty(newInt32Property("N", 3));
    StdResTable table(description.get());
    ASSERT_EQ(table.columnCount(), 4u);
    const int32_t kinds[] = {IntColumn, DoubleColumn, BoolColumn, StringColumn};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(table.columnKind(i), kinds[i]) << i;
    // Index 4 is one past the last column: the kind and name getters answer with NoColumn and
    // null.
    EXPECT_EQ(table.columnKind(4), NoColumn);
    EXPECT_EQ(table.columnName(4), nullptr);
    EXPECT_STREQ(table.columnName(0), "ID");
    EXPECT_EQ(StdResTable(nullptr).columnCount(), 0u);
}

TEST(StdResTable, LooseRowsFillMissingCellsWithDefaults) {
    StdResTable table(tableDescription({{"ID", "INTEGER"}, {"P", "DOUBLE"}, {"S", "STRING"}}).get());
    // The value named "id" reaches column "ID", and S, which the row does not name, gets an empty
    // string so that all columns keep the same length.
    EXPECT_TRUE(table.addRow(row({{"id", 7}, {"P", 2.5}}).get(), false));
    EXPECT_EQ(table.rowCount(), 1u);
    EXPECT_EQ(table.rowCounter(), 1);
    EXPECT_EQ(table.getInt(0, 0), 7);
    EXPECT_EQ(table.getDouble(0, 1), 2.5);
    EXPECT_STREQ(table.getString(0, 2), "");
    // An int32 value for a DOUBLE column adds nothing there: the cell is levelled to 0.0.
    EXPECT_TRUE(table.addRow(row({{"ID", 8}, {"P", 3}}).get(), false));
    EXPECT_EQ(table.getDouble(1, 1), 0.0);
}

TEST(StdResTable, RowsNamingNoColumnAreCountedLooselyAndRefusedStrictly) {
    StdResTable table(tableDescription({{"ID", "INTEGER"}}).get());
    // The loose row is accepted and counted, but stores nothing: rowCounter goes to 1 while
    // rowCount stays 0. The two numbers therefore must not be used for one another.
    EXPECT_TRUE(table.addRow(row({{"other", 1}}).get(), false));
    EXPECT_EQ(table.rowCount(), 0u);
    EXPECT_EQ(table.rowCounter(), 1);
    // Strict mode refuses a row that fills no column, an empty one included, and a refused row
    // leaves the counter at 1.
    EXPECT_FALSE(table.addRow(row({{"other", 1}}).get(), true));
    EXPECT_FALSE(table.addRow(row({}).get(), true));
    EXPECT_EQ(table.rowCounter(), 1);
    EXPECT_TRUE(table.addRow(row({{"ID", 1}}).get(), true));
    EXPECT_EQ(table.rowCount(), 1u);
}

// A strict row naming a column twice leaves that column one value ahead instead of padding it.
TEST(StdResTable, StrictLevellingPadsShortColumnsOnly) {
    StdResTable table(tableDescription({{"ID", "INTEGER"}, {"P", "DOUBLE"}}).get());
    // Both values go into ID, which then has two cells while P has none. Levelling adds a single
    // 0.0 to P, so row 1 has an ID of 2 and no P.
    EXPECT_TRUE(table.addRow(row({{"ID", 1}, {"ID", 2}}).get(), true));
    EXPECT_EQ(intColumn(table, 0), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(table.getDouble(0, 1), 0.0);
    // NaN marks a cell that does not exist, whereas the padded cell above reads as 0.0.
    EXPECT_TRUE(std::isnan(table.getDouble(1, 1)));
}

TEST(StdResTable, MissingCellsAndGettersOfAnotherKindGiveNeutralValues) {
    StdResTable table(
        tableDescription({{"ID", "INTEGER"}, {"P", "DOUBLE"}, {"S", "STRING"}, {"B", "BOOL"}}).get());
    table.addRow(row({{"ID", 1}, {"P", 1.0}, {"S", "a"}, {"B", true}}).get(), false);
    EXPECT_TRUE(table.getBool(0, 3));
    // Row 1 does not exist. The answers are -1, NaN, null and false, and a getter of the wrong
    // kind gives the same ones below. Since -1 and false can also be real values, a caller who
    // needs the difference has to check the row count and column kind first.
    EXPECT_EQ(table.getInt(1, 0), -1);
    EXPECT_TRUE(std::isnan(table.getDouble(1, 1)));
    EXPECT_EQ(table.getString(1, 2), nullptr);
    EXPECT_FALSE(table.getBool(1, 3));
    EXPECT_EQ(table.getInt(0, 1), -1);
    EXPECT_TRUE(std::isnan(table.getDouble(0, 0)));
    EXPECT_EQ(table.getString(0, 0), nullptr);
    EXPECT_FALSE(table.getBool(0, 0));
    EXPECT_EQ(table.getInt(0, 9), -1);
}

TEST(StdResTable, PrintWritesHeaderAndOneLinePerRow) {
    StdResTable table(tableDescription({{"ID", "INTEGER"}, {"S", "STRING"}}).get());
    table.addRow(row({{"ID", 1}, {"S", "a"}}).get(), false);
    table.addRow(row({{"ID", 2}, {"S", "b"}}).get(), false);
    EXPECT_EQ(printedAll(table), "ID,S\n1,a\n2,b\n");
    std::ostringstream out;
    // Columns print in the order asked for. Index 5 does not exist and leaves an empty field but
    // keeps its separator, so the first row becomes "a;;1".
    const size_t columns[] = {1, 5, 0};
    table.print(out, 3, columns, false, ';', '|');
    EXPECT_EQ(out.str(), "a;;1|b;;2|");
    std::ostringstream none;
    // With no columns, the header and the two rows still write their line ends, which makes three.
    table.print(none, 0, nullptr, true, ';', '|');
    EXPECT_EQ(none.str(), "|||");
}

TEST(StdResTable, CloneCopiesColumnsAndColumnDataButNotTableData) {
    int live = 0;
    StdResTable table(tableDescription({{"ID", "INTEGER"}}).get());
    table.addRow(row({{"ID", 4}}).get(), false);
    // Once accepted, the object belongs to the table, which deletes it; that is why plain new is
    // used here.
    EXPECT_TRUE(table.setTableData(new CountedData(live)));
    EXPECT_TRUE(table.setColumnData(0, new CountedData(live)));
    // Refused, the object stays the caller's.
    const auto refused = std::make_unique<CountedData>(live);
    // Column 1 does not exist. The table must not keep or delete the object, or the unique_ptr
    // would delete it a second time.
    EXPECT_FALSE(table.setColumnData(1, refused.get()));
    std::unique_ptr<IResTable> copy(table.clone());
    EXPECT_EQ(copy->tableData(), nullptr);
    ASSERT_NE(copy->columnData(0), nullptr);
    // Each table owns its own copy of the column data; a shared pointer would be deleted twice.
    EXPECT_NE(copy->columnData(0), table.columnData(0));
    EXPECT_EQ(copy->reservedData(), table.reservedData());
    // The clone has the row but starts its own count of added rows at 0.
    EXPECT_EQ(copy->rowCounter(), 0);
    EXPECT_EQ(copy->getInt(0, 0), 4);
    copy.reset();
    // The table's data, its column data and the refused object make three. The clone raised the
    // count to four with its column data, and its end takes that one away again.
    EXPECT_EQ(live, 3);
}

TEST(DynResTable, ColumnsAndCellsChangeAfterConstruction) {
    DynResTable table(tableDescription({{"A", "INTEGER"}, {"B", "DOUBLE"}}).get());
    table.addRow(row({{"A", 1}, {"B", 1.5}}).get(), false);
    EXPECT_TRUE(table.setInt(0, 0, 5));
    // The column has one value, so row 1 is the place just after the end and the call appends. Row
    // 3 would leave a gap and is refused.
    EXPECT_TRUE(table.setInt(1, 0, 6));
    EXPECT_FALSE(table.setInt(3, 0, 7));
    EXPECT_FALSE(table.setDouble(0, 0, 1.0));
    EXPECT_FALSE(table.setString(0, 9, "x"));
    EXPECT_EQ(intColumn(table, 0), (std::vector<int32_t>{5, 6}));

    ITabColumn* added = table.addColumn(StringColumn, "S");
    ASSERT_NE(added, nullptr);
    // A new column starts empty; it is not padded to the rows that already exist.
    EXPECT_EQ(added->size(), 0u);
    // Refused are a name already taken in another case, a null name and an unknown kind.
    EXPECT_EQ(table.addColumn(IntColumn, "s"), nullptr);
    EXPECT_EQ(table.addColumn(IntColumn, nullptr), nullptr);
    EXPECT_EQ(table.addColumn(9, "X"), nullptr);
    EXPECT_EQ(table.column(2), added);

    // The removed column now belongs to the caller. Later columns move down by one, so B goes from
    // index 1 to 0 and indexes held from before are no longer valid.
    std::unique_ptr<ITabColumn> removed(table.removeColumn(0));
    ASSERT_NE(removed, nullptr);
    EXPECT_STREQ(removed->name(), "A");
    EXPECT_STREQ(table.columnName(0), "B");
    EXPECT_EQ(table.removeColumn(5), nullptr);
    // The setInt calls lengthened only A, so B still holds just 1.5 and the new value becomes its
    // row 1.
    table.addRow(row({{"b", 9.0}}).get(), true);
    EXPECT_EQ(table.getDouble(1, 0), 9.0);
}

TEST(DynResTable, RowsAreDeletedOneByOneOrAll) {
    DynResTable table(tableDescription({{"A", "INTEGER"}}).get());
    table.addRow(row({{"A", 1}}).get(), false);
    EXPECT_FALSE(table.deleteRow(1));
    EXPECT_TRUE(table.deleteRow(0));
    EXPECT_EQ(table.rowCount(), 0u);
    table.addRow(row({{"A", 2}}).get(), false);
    table.addRow(row({{"A", 3}}).get(), false);
    EXPECT_TRUE(table.deleteAllRows());
    EXPECT_EQ(table.rowCount(), 0u);
    // Deleting rows does not lower the counter: three rows were added in all.
    EXPECT_EQ(table.rowCounter(), 3);
    std::unique_ptr<IResTable> copy(table.clone());
    EXPECT_NE(dynamic_cast<IDynResTable*>(copy.get()), nullptr);
}

// A table keyed on the given columns.
std::unique_ptr<SortedDynResTable>
sortedTable(std::initializer_list<std::pair<const char*, const char*>> columns,
            const std::vector<std::string>& keys) {
    // The key is described by a child command whose "keyword" property is a set of column names.
    // It has to be in place before the constructor reads the description. The description ends
    // with this function while the table lives on, so the table may not depend on it later.
    auto description = tableDescription(columns);
    ICommand* index = addChild(*description, command("INDEX_CREATE", nullptr));
    index->addProperty(textSet("keyword", keys));
    return std::make_unique<SortedDynResTable>(description.get());
}

TEST(SortedDynResTable, RowsStandInKeyOrder) {
    auto table = sortedTable({{"ID", "INTEGER"}, {"P", "DOUBLE"}}, {"id"});
    // The rows arrive as 3, 1, 2, and each P must travel with its ID: row 0 ends up with ID 1 and
    // P 1.5.
    for (const int32_t id : {3, 1, 2})
        EXPECT_TRUE(table->addRow(row({{"ID", id}, {"P", id * 1.5}}).get(), false));
    EXPECT_EQ(intColumn(*table, 0), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(table->getDouble(0, 1), 1.5);
    EXPECT_EQ(table->indexColumnCount(), 1u);
    EXPECT_TRUE(table->isIndexColumn(0));
    EXPECT_FALSE(table->isIndexColumn(1));
    EXPECT_EQ(table->indexColumn(1), nullptr);
}

TEST(SortedDynResTable, FindGivesTheRowOrThePlaceOfAKey) {
    auto table = sortedTable({{"ID", "INTEGER"}}, {"ID"});
    size_t position = 0;
    EXPECT_FALSE(table->find(row({{"ID", 2}}).get(), &position));
    // The largest 32-bit unsigned value stands for "no row"; an empty table gives it in place of
    // an insert position.
    EXPECT_EQ(position, 4294967295u);
    table->addRow(row({{"ID", 3}}).get(), false);
    table->addRow(row({{"ID", 1}}).get(), false);
    // For a missing key the position is where it would be inserted. With the keys 1 and 3, key 2
    // belongs at row 1 and key 4 at row 2, which equals the row count, so the position may only be
    // read as a row when find returns true.
    EXPECT_FALSE(table->find(row({{"ID", 2}}).get(), &position));
    EXPECT_EQ(position, 1u);
    EXPECT_FALSE(table->find(row({{"ID", 4}}).get(), &position));
    EXPECT_EQ(position, 2u);
    EXPECT_TRUE(table->find(row({{"ID", 3}}).get(), &position));
    EXPECT_EQ(position, 1u);
    // Without a value for the key column, every row is equal: the first probe matches.
    EXPECT_TRUE(table->find(row({{"other", 3}}).get(), &position));
    EXPECT_EQ(position, 0u);
}

TEST(SortedDynResTable, DoubleKeysCompareWithTheirTolerances) {
    auto table = sortedTable({{"X", "DOUBLE"}, {"N", "INTEGER"}}, {"X"});
    table->addRow(row({{"X", 1.0}, {"N", 0}}).get(), false);
    size_t position = 0;
    // Neighbouring doubles near 1.0 are about 2.2e-16 apart, so adding 1e-17 gives exactly 1.0.
    // Adding 1e-15 moves a few steps away, which find already treats as a different key.
    EXPECT_TRUE(table->find(row({{"X", 1.0 + 1e-17}}).get(), &position));
    EXPECT_FALSE(table->find(row({{"X", 1.0 + 1e-15}}).get(), &position));
    table->addRow(row({{"X", 1.0 + 1e-15}, {"N", 1}}).get(), false);
    table->addRow(row({{"X", 2.0}, {"N", 2}}).get(), false);
    ASSERT_EQ(table->rowCount(), 3u);
    // Rows 0 and 1 differ by 1e-15, less than 10 DBL_EPSILON: one key group.
    EXPECT_EQ(table->nextKeyRow(0), 2u);
    // From row 1 the step back reaches row 0, where the group begins; from row 2 it reaches row 1,
    // the last row of the group before.
    EXPECT_EQ(table->previousKeyRow(1), 0u);
    EXPECT_EQ(table->previousKeyRow(2), 1u);
    // From the last group the answer is the row count, 3, one past the end. A start at or beyond
    // that gives the "no row" value, so a loop over key groups has to stop at the row count.
    EXPECT_EQ(table->nextKeyRow(2), 3u);
    EXPECT_EQ(table->nextKeyRow(3), 4294967295u);
    EXPECT_EQ(table->previousKeyRow(4294967295u), 4294967295u);
}

TEST(SortedDynResTable, TextKeysSortByBytesWithCase) {
    auto table = sortedTable({{"S", "STRING"}}, {"S"});
    for (const char* word : {"node", "NODE", "Node"})
        table->addRow(row({{"S", std::string(word)}}).get(), false);
    // Capitals have lower byte values than small letters: 'N' comes before 'n', and in the second
    // place 'O' comes before 'o'.
    EXPECT_STREQ(table->getString(0, 0), "NODE");
    EXPECT_STREQ(table->getString(1, 0), "Node");
    EXPECT_STREQ(table->getString(2, 0), "node");
}

TEST(SortedDynResTable, SettingAKeyCellMovesTheRow) {
    auto table = sortedTable({{"ID", "INTEGER"}, {"P", "DOUBLE"}}, {"ID"});
    for (const int32_t id : {1, 2, 3})
        table->addRow(row({{"ID", id}, {"P", double(id)}}).get(), false);
    // The row with ID 1 becomes ID 5 and moves from row 0 to row 2, taking its P of 1.0 along. A
    // row index held across a change to a key cell may therefore point to another row afterwards.
    EXPECT_TRUE(table->setInt(0, 0, 5));
    EXPECT_EQ(intColumn(*table, 0), (std::vector<int32_t>{2, 3, 5}));
    EXPECT_EQ(table->getDouble(2, 1), 1.0);
    // P is not part of the key, so this row stays where it is.
    EXPECT_TRUE(table->setDouble(2, 1, 7.0));
    EXPECT_EQ(intColumn(*table, 0), (std::vector<int32_t>{2, 3, 5}));
    EXPECT_EQ(table->getDouble(2, 1), 7.0);
    // A value of another kind than the key column changes nothing.
    EXPECT_FALSE(table->setDouble(0, 0, 9.0));
    EXPECT_EQ(intColumn(*table, 0), (std::vector<int32_t>{2, 3, 5}));
}

TEST(SortedDynResTable, TheIndexDescriptionNamesKnownColumnsOnce) {
    // The key follows the order of the keyword list, not that of the table: B first, then A. The
    // unknown name is skipped and the second "B" adds nothing.
    auto table = sortedTable({{"A", "INTEGER"}, {"B", "INTEGER"}}, {"b", "missing", "B", "a"});
    ASSERT_EQ(table->indexColumnCount(), 2u);
    EXPECT_STREQ(table->indexColumn(0)->name(), "B");
    EXPECT_STREQ(table->indexColumn(1)->name(), "A");

    auto description = tableDescription({{"A", "INTEGER"}});
    // Here the keyword is a single text and not a set of texts, so it names no key column at all.
    addChild(*description, command("INDEX_CREATE", nullptr, {{"keyword", std::string("A")}}));
    EXPECT_EQ(SortedDynResTable(description.get()).indexColumnCount(), 0u);
}

TEST(SortedDynResTable, ARemovedKeyColumnLeavesTheKey) {
    auto table = sortedTable({{"A", "INTEGER"}, {"B", "INTEGER"}}, {"A"});
    std::unique_ptr<ITabColumn> removed(table->removeColumn(0));
    // The key must let go of a column that the caller now owns. B has moved to index 0 and must
    // not inherit the key role of A, and rows can still be added without a key.
    EXPECT_EQ(table->indexColumnCount(), 0u);
    EXPECT_FALSE(table->isIndexColumn(0));
    EXPECT_TRUE(table->addRow(row({{"B", 1}}).get(), false));
}

TEST(SortedDynResTable, TheCloneIsAnUnsortedDynamicTable) {
    auto table = sortedTable({{"ID", "INTEGER"}}, {"ID"});
    table->addRow(row({{"ID", 2}}).get(), false);
    table->addRow(row({{"ID", 1}}).get(), false);
    std::unique_ptr<IResTable> copy(table->clone());
    // The copy takes over the rows in their sorted order but not the sorted interface, so a caller
    // who needs find or the key rows has to keep the original.
    EXPECT_EQ(dynamic_cast<ISrtResTable*>(copy.get()), nullptr);
    ASSERT_NE(dynamic_cast<IDynResTable*>(copy.get()), nullptr);
    EXPECT_EQ(intColumn(*copy, 0), (std::vector<int32_t>{1, 2}));
}

// Writers add rows while readers hold the lock across several calls and see whole rows only.
TEST(ResTableLocking, RowsAddedFromSeveralThreadsStayWhole) {
    constexpr int writers = 4;
    constexpr int rowsEach = 200;
    auto table = sortedTable({{"ID", "INTEGER"}, {"TWICE", "INTEGER"}}, {"ID"});
    std::vector<std::thread> threads;
    // Each writer gets its own range of ids, w * 200 + i, so writer 2 adds 400 to 599 and no id
    // occurs twice. The number w is captured by value because the loop changes it while the
    // threads run.
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < rowsEach; ++i) {
                const int32_t id = w * rowsEach + i;
                // Writers take no lock of their own; addRow itself has to insert the row as one
                // step.
                table->addRow(row({{"ID", id}, {"TWICE", 2 * id}}).get(), true);
            }
        });
    // Only the reader thread writes this flag, and it is checked after the join, so a plain bool
    // is enough.
    bool consistent = true;
    threads.emplace_back([&] {
        for (int round = 0; round < 200; ++round) {
            // The lock spans rowCount and all the getInt calls of a pass. Without it, an insert
            // between two calls could shift the rows, and the ID of one row would be compared with
            // the TWICE of another. The getters are called by the thread that holds the lock, so
            // they must not block on it.
            table->lock();
            for (size_t r = 0; r < table->rowCount(); ++r) {
                consistent = consistent && table->getInt(r, 1) == 2 * table->getInt(r, 0);
                // The comparison is strict because the ids are unique; an equal neighbour would
                // mean a row seen twice.
                consistent = consistent && (r == 0 || table->getInt(r - 1, 0) < table->getInt(r, 0));
            }
            table->unlock();
        }
    });
    for (auto& thread : threads)
        thread.join();
    EXPECT_TRUE(consistent);
    ASSERT_EQ(table->rowCount(), size_t(writers * rowsEach));
    // The ids 0 to 799 are all present once and sorted, so row r must hold id r.
    for (size_t r = 0; r < table->rowCount(); ++r)
        ASSERT_EQ(table->getInt(r, 0), int32_t(r));
}

} // namespace
} // namespace cae::post
