// The four column classes: typed append, set, insert, erase, texts and their ownership, clones.
#include "TabColumns.h"

#include <gtest/gtest.h>

#include <sstream>

namespace cae::post {
namespace {

// User data that counts its live copies, so that a test sees a clone and a deletion.
struct CountedData : IUserData {
    // The counter is held by reference, so it has to outlive every object that counts on it; the
    // tests declare it before the column so that it is destroyed last.
    explicit CountedData(int& live) : live_(live) { ++live_; }
    ~CountedData() override { --live_; }
    // The clone reports to the same counter, so one number shows the live objects of a column and
    // its copies together.
    IUserData* clone() const override { return new CountedData(live_); }
    int& live_;
};

std::string printed(const ITabColumn& column, size_t row) {
    std::ostringstream out;
    column.print(out, row);
    return out.str();
}

// Only for an IntTabColumn and a row below its size: valueAt gives null past the end, and the
// result is dereferenced unchecked.
int32_t intAt(const ITabColumn& column, size_t row) {
    return *static_cast<const int32_t*>(column.valueAt(row));
}

TEST(TabColumns, SetAtTheSizeAppendsAndPastItRefuses) {
    IntTabColumn column("ID");
    EXPECT_TRUE(column.setInt(0, 7));
    EXPECT_TRUE(column.setInt(1, 8));
    EXPECT_FALSE(column.setInt(3, 9));
    ASSERT_EQ(column.size(), 2u);
    EXPECT_TRUE(column.setInt(0, 5));
    EXPECT_EQ(intAt(column, 0), 5);
    EXPECT_EQ(intAt(column, 1), 8);
    EXPECT_EQ(column.valueAt(2), nullptr);
}

TEST(TabColumns, InsertBeyondTheSizeAppendsAndBelowItShiftsDown) {
    DoubleTabColumn column("P");
    column.appendDouble(1.0);
    EXPECT_TRUE(column.insertDouble(1000, 3.0));
    // The 3.0 asked for at row 1000 landed in row 1, so this insert pushes it to row 2 and the
    // rows read 1, 2, 3, which is row + 1.
    EXPECT_TRUE(column.insertDouble(1, 2.0));
    ASSERT_EQ(column.size(), 3u);
    for (size_t row = 0; row < 3; ++row)
        EXPECT_EQ(*static_cast<const double*>(column.valueAt(row)), double(row + 1));
    EXPECT_TRUE(column.erase(0));
    EXPECT_EQ(*static_cast<const double*>(column.valueAt(0)), 2.0);
    // Two rows are left after the first erase, so index 2 equals the size and is already out of
    // range.
    EXPECT_FALSE(column.erase(2));
    column.clear();
    EXPECT_EQ(column.size(), 0u);
    EXPECT_FALSE(column.erase(0));
}

TEST(TabColumns, OperationsOfAnotherTypeChangeNothing) {
    IntTabColumn ints("I");
    BoolTabColumn bools("B");
    DoubleTabColumn doubles("D");
    StringTabColumn texts("S");
    IDynTabColumn* columns[] = {&ints, &bools, &doubles, &texts};
    for (IDynTabColumn* column : columns) {
        const int32_t kind = column->kind();
        EXPECT_EQ(column->appendInt(1), kind == IntColumn);
        EXPECT_EQ(column->appendBool(true), kind == BoolColumn);
        EXPECT_EQ(column->appendDouble(1.0), kind == DoubleColumn);
        EXPECT_EQ(column->appendString("x"), kind == StringColumn);
        EXPECT_EQ(column->setInt(0, 1), kind == IntColumn);
        EXPECT_EQ(column->insertDouble(0, 1.0), kind == DoubleColumn);
        // The double column grew twice, by appendDouble and insertDouble. The int column stays at
        // one row because setInt(0, 1) overwrote the row that appendInt had made.
        EXPECT_EQ(column->size(), kind == DoubleColumn ? 2u : 1u) << "kind " << kind;
    }
}

TEST(TabColumns, BoolsAreStoredAsSixteenBitZeroOrOne) {
    BoolTabColumn column("B");
    column.appendBool(true);
    column.appendBool(false);
    // valueAt hands out an untyped pointer, so the cast must match the stored width; reading
    // through a bool or int32_t pointer would not test the 16-bit layout.
    EXPECT_EQ(*static_cast<const int16_t*>(column.valueAt(0)), 1);
    EXPECT_EQ(*static_cast<const int16_t*>(column.valueAt(1)), 0);
    EXPECT_EQ(printed(column, 0), "1");
    // A row past the end prints as nothing here, whereas the text column prints "(null)" for one.
    EXPECT_EQ(printed(column, 5), "");
}

TEST(TabColumns, NullTextsAppendAsTheWordNullAndSetAsNull) {
    StringTabColumn column("S");
    column.appendString(nullptr);
    EXPECT_STREQ(static_cast<const char*>(column.valueAt(0)), "(null)");
    EXPECT_EQ(printed(column, 0), "(null)");
    // Set stores a real null where append stored the word. Both print alike, so only valueAt tells
    // them apart.
    EXPECT_TRUE(column.setString(0, nullptr));
    EXPECT_EQ(column.valueAt(0), nullptr);
    EXPECT_EQ(printed(column, 0), "(null)");
    EXPECT_EQ(printed(column, 9), "(null)");
}

TEST(TabColumns, TextsAreOwnedCopies) {
    StringTabColumn column("S");
    std::string text = "first";
    column.appendString(text.c_str());
    text[0] = 'X';
    EXPECT_STREQ(static_cast<const char*>(column.valueAt(0)), "first");
    // Setting a text to itself, or to a part of itself, keeps a valid text.
    const char* stored = static_cast<const char*>(column.valueAt(0));
    EXPECT_TRUE(column.setString(0, stored));
    EXPECT_STREQ(static_cast<const char*>(column.valueAt(0)), "first");
    // The source points into the very text being replaced, so the column has to copy it before
    // releasing the old one. Skipping two characters of "first" leaves "rst".
    EXPECT_TRUE(column.setString(0, static_cast<const char*>(column.valueAt(0)) + 2));
    EXPECT_STREQ(static_cast<const char*>(column.valueAt(0)), "rst");
    EXPECT_TRUE(column.insertString(0, "zero"));
    // Insert treats null as set does: the row holds a null pointer, not the word "(null)", and
    // "zero" moves to row 1.
    EXPECT_TRUE(column.insertString(0, nullptr));
    EXPECT_EQ(column.valueAt(0), nullptr);
    EXPECT_STREQ(static_cast<const char*>(column.valueAt(1)), "zero");
}

TEST(TabColumns, CloneCopiesValuesNameAndUserData) {
    int live = 0;
    StringTabColumn column("Name", 4, new CountedData(live));
    column.appendString("a");
    column.setString(1, "b");
    // Row 1 is made null through setString because appendString(nullptr) would store a word; the
    // clone must carry a null text over as null.
    column.setString(1, nullptr);
    std::unique_ptr<ITabColumn> copy(column.clone());
    EXPECT_EQ(live, 2);
    EXPECT_NE(copy->userData(), column.userData());
    EXPECT_STREQ(copy->name(), "Name");
    EXPECT_EQ(copy->kind(), StringColumn);
    ASSERT_EQ(copy->size(), 2u);
    EXPECT_STREQ(static_cast<const char*>(copy->valueAt(0)), "a");
    EXPECT_NE(copy->valueAt(0), column.valueAt(0));
    EXPECT_EQ(copy->valueAt(1), nullptr);
    // Deleting the copy takes its own user data along and leaves the original's, so the count
    // drops from 2 to 1.
    copy.reset();
    EXPECT_EQ(live, 1);
}

TEST(TabColumns, SetUserDataReplacesAndKeepsTheSameObject) {
    int live = 0;
    IntTabColumn column(nullptr);
    EXPECT_EQ(column.name(), nullptr);
    auto* first = new CountedData(live);
    EXPECT_TRUE(column.setUserData(first));
    // Handing in the object already held must not delete it; a plain delete-then-store would bring
    // the count to 0 and keep a dangling pointer.
    EXPECT_TRUE(column.setUserData(first));
    EXPECT_EQ(live, 1);
    // The new object exists before the call, so the count is briefly 2 and falls back to 1 once
    // the column deletes the first.
    EXPECT_TRUE(column.setUserData(new CountedData(live)));
    EXPECT_EQ(live, 1);
    EXPECT_TRUE(column.setUserData(nullptr));
    EXPECT_EQ(live, 0);
}

} // namespace
} // namespace cae::post
