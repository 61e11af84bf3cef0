// The sorted table. Every operation runs under the table's mutex, which is re-entrant: a key cell
// change holds it across the row's deletion and its re-insertion.
#include "SortedDynResTable.h"

#include <krParser/krParser.h>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace cae::post {

namespace {

// Cells of a column that is shorter than the table read as the default of its kind.
int32_t intCell(const ITabColumn& column, size_t row) {
    // The fallback equals what insertDefault stores, so a short column sorts as if it had already
    // been filled up.
    const void* value = column.valueAt(row);
    return value ? *static_cast<const int32_t*>(value) : 0;
}
double doubleCell(const ITabColumn& column, size_t row) {
    const void* value = column.valueAt(row);
    return value ? *static_cast<const double*>(value) : 0.0;
}
// Bool cells are read as 16-bit integers, and any non-zero value counts as true.
bool boolCell(const ITabColumn& column, size_t row) {
    const void* value = column.valueAt(row);
    return value && *static_cast<const int16_t*>(value) != 0;
}
// The size is tested instead of the pointer: a null inside the column is a null text, which
// compareTexts puts first, while a cell past the end reads as the empty text.
const char* textCell(const ITabColumn& column, size_t row) {
    return row < column.size() ? static_cast<const char*>(column.valueAt(row)) : "";
}

// Needs only operator<, and serves bools too: false against true gives -1.
template <typename T> int ordered(T a, T b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

// The tolerance is an absolute difference, not scaled to the size of the numbers, and a difference
// equal to it already counts as unequal.
int compareDoubles(double a, double b, double tolerance) {
    if (std::fabs(a - b) < tolerance)
        return 0;
    return a < b ? -1 : 1;
}

// Byte order with regard to case; a null text comes before every text.
int compareTexts(const char* a, const char* b) {
    // Two nulls are equal. If only a is null, ordered(false, true) gives -1 and a comes first.
    if (!a || !b)
        return ordered(a != nullptr, b != nullptr);
    // strcmp promises only a sign, so the result is reduced to -1, 0 or 1.
    const int c = std::strcmp(a, b);
    return ordered(c, 0);
}

// A key row value that is not comparable with its column (a text for a number, a number for a
// text, a bool or a set) takes no part in the comparison, like a BOOL key column.
int compareCellWithProperty(const ITabColumn& column, size_t row, IProperty& property, double tolerance) {
    // A property without a value leaves its column undecided, and the next key column settles the
    // order.
    const void* value = property.value(0);
    if (!value)
        return 0;
    const int32_t type = property.getType();
    switch (column.kind()) {
    case IntColumn:
        // Both integer cases compare as 64-bit. Narrowing the key instead would turn 4294967301
        // into 5 and make it equal to a cell holding 5.
        if (type == DATA_KIND_INT32)
            return ordered<int64_t>(intCell(column, row), *static_cast<const int32_t*>(value));
        if (type == DATA_KIND_INT64)
            return ordered<int64_t>(intCell(column, row), *static_cast<const int64_t*>(value));
        // Compared as doubles without a tolerance: cell 3 comes before key 3.5, where truncating
        // the key would call them equal.
        if (type == DATA_KIND_DOUBLE)
            return ordered<double>(intCell(column, row), *static_cast<const double*>(value));
        return 0;
    case DoubleColumn:
        if (type == DATA_KIND_DOUBLE)
            return compareDoubles(doubleCell(column, row), *static_cast<const double*>(value), tolerance);
        if (type == DATA_KIND_INT32)
            return compareDoubles(doubleCell(column, row), *static_cast<const int32_t*>(value), tolerance);
        // Beyond 2^53 the conversion to double rounds, so neighbouring large integers may compare
        // as equal.
        if (type == DATA_KIND_INT64)
            return compareDoubles(doubleCell(column, row), double(*static_cast<const int64_t*>(value)),
                                  tolerance);
        return 0;
    case StringColumn:
        return type == DATA_KIND_STRING ? compareTexts(textCell(column, row), static_cast<const char*>(value))
                                        : 0;
    default:
        return 0;
    }
}

// Both cells come from one column, so no kinds have to be matched. A bool column gives 0 here as
// well, which keeps this order in line with compareCellWithProperty.
int compareCells(const ITabColumn& column, size_t row, size_t other, double tolerance) {
    switch (column.kind()) {
    case IntColumn:
        return ordered(intCell(column, row), intCell(column, other));
    case DoubleColumn:
        return compareDoubles(doubleCell(column, row), doubleCell(column, other), tolerance);
    case StringColumn:
        return compareTexts(textCell(column, row), textCell(column, other));
    default:
        return 0;
    }
}

// 1.0 and 1.0 + DBL_EPSILON differ by exactly DBL_EPSILON: distinct for a key row, because the
// test is a strict less-than, but the same key when two table rows are compared.
constexpr double keyRowTolerance = DBL_EPSILON;
constexpr double tableRowTolerance = 10 * DBL_EPSILON;

} // namespace

// The bases are virtual, so this most derived class initialises them itself. StdResTable creates
// the columns before the body runs, which lets readIndexDescription look them up by name.
SortedDynResTable::SortedDynResTable(ICommand* description)
    : StdResTable(description), DelResTable(description), DynResTable(description) {
    readIndexDescription(description);
}

void SortedDynResTable::readIndexDescription(ICommand* description) {
    ICommand* index = description ? description->child("INDEX_CREATE", 0, false) : nullptr;
    IProperty* keyword = index ? index->property("keyword", 0, false) : nullptr;
    // Without a usable keyword set the table has no key columns, and each comparison of rows
    // yields 0.
    if (!keyword || keyword->getType() != DATA_KIND_STRING_SET)
        return;
    for (size_t i = 0; i < keyword->count(); ++i) {
        // Names that match no column are skipped and a repeated name counts once, at its first
        // place: A, B, A gives the key A, B.
        ITabColumn* column = columnNamed(static_cast<const char*>(keyword->value(i)));
        if (column && keySet_.insert(column).second)
            keyColumns_.push_back(column);
    }
}

// The copy takes over the current row order but not the key, so rows added to it later are not
// sorted in.
IResTable* SortedDynResTable::clone() const {
    TableGuard guard(mutex_);
    return new DynResTable(*this, CopyTag{});
}

// The first key column that the key row does not name ends the comparison as equal, so a key row
// can hold just the leading columns. With key A, B, a row command naming only A = 3 matches any
// table row whose A is 3; one naming only B matches whichever row is looked at.
int SortedDynResTable::compareWithKeyRow(size_t row, ICommand* keyRow) const {
    for (const ITabColumn* column : keyColumns_) {
        IProperty* property = keyRow->property(column->name(), 0, false);
        if (!property)
            return 0;
        if (const int c = compareCellWithProperty(*column, row, *property, keyRowTolerance))
            return c;
    }
    return 0;
}

int SortedDynResTable::compareRows(size_t row, size_t other) const {
    for (const ITabColumn* column : keyColumns_)
        if (const int c = compareCells(*column, row, other, tableRowTolerance))
            return c;
    return 0;
}

// Binary search that relies on the rows being in key order. Without a match, position receives the
// place where the key row belongs: for keys 10, 20, 30 and key 25, row 1 sets found to 2 and row 2
// confirms it; key 35 ends at 3, the row count. Among equal keys the first one hit is returned, so
// three equal rows give 1, not 0. An empty table or a null key row gives noRow.
bool SortedDynResTable::find(ICommand* keyRow, size_t* position) const {
    size_t found = noRow;
    bool match = false;
    if (keyRow) {
        TableGuard guard(mutex_);
        int64_t lo = 0;
        // Signed, because hi becomes -1 for an empty table and for a key before the first row.
        int64_t hi = static_cast<int64_t>(lockedRowCount()) - 1;
        while (hi >= lo) {
            const int64_t mid = lo + (hi - lo) / 2;
            const int c = compareWithKeyRow(static_cast<size_t>(mid), keyRow);
            if (c < 0) {
                lo = mid + 1;
                found = static_cast<size_t>(lo);
            } else if (c > 0) {
                hi = mid - 1;
                found = static_cast<size_t>(mid);
            } else {
                found = static_cast<size_t>(mid);
                match = true;
                break;
            }
        }
    }
    if (position)
        *position = found;
    return match;
}

bool SortedDynResTable::addRow(ICommand* row, bool strict) {
    if (!row)
        return false;
    TableGuard guard(mutex_);
    // Tested before anything is inserted, so a refused row leaves the table unchanged.
    if (strict && !namesOnlyColumns(row))
        return false;
    size_t position = noRow;
    // Whether a match was found does not matter: duplicate keys are allowed, and the new row goes
    // in front of the equal row that find reported. The lock is held from the search to the
    // insertion, so the position cannot go stale.
    find(row, &position);
    insertRowAt(row, position);
    return true;
}

void SortedDynResTable::insertRowAt(ICommand* row, size_t position) {
    TableGuard guard(mutex_);
    // Taken before the first insertion, since the count grows as soon as one column gains a value.
    // With 3 rows the target is 4: a column the row did not name, or whose value insertValue
    // refused, still has 3 cells and gets a default at the same position. A null row yields a row
    // of defaults.
    const size_t target = lockedRowCount() + 1;
    for (size_t i = 0; row && i < row->propertyCount(); ++i) {
        IProperty* property = row->propertyAt(i);
        if (IDynTabColumn* column = property ? columnNamed(property->name()) : nullptr)
            insertValue(*column, *property, position);
    }
    for (const auto& column : columns_)
        if (column->size() < target)
            insertDefault(*column, position);
}

// Each property gets the type that insertValue accepts for its column's kind, so the command can
// be added back without losing a cell to a kind mismatch.
std::unique_ptr<ICommand> SortedDynResTable::rowAsCommand(size_t row) const {
    std::unique_ptr<ICommand> command(newCommand(nullptr, nullptr));
    for (const auto& column : columns_) {
        const char* name = column->name();
        switch (column->kind()) {
        case BoolColumn:
            command->addProperty(newBoolProperty(name, boolCell(*column, row)));
            break;
        case IntColumn:
            command->addProperty(newInt32Property(name, intCell(*column, row)));
            break;
        case DoubleColumn:
            command->addProperty(newDoubleProperty(name, doubleCell(*column, row)));
            break;
        default:
            command->addProperty(newStringProperty(name, textCell(*column, row)));
            break;
        }
    }
    return command;
}

// The caller holds the mutex. A row or column out of range gives false, which sends the setters to
// the DynResTable version.
bool SortedDynResTable::isKeyColumnAt(size_t row, size_t column) const {
    const IDynTabColumn* found = columnAt(column);
    return found && keySet_.count(found) > 0 && row < lockedRowCount();
}

// The new value goes into a row command first: a value that the command refuses (a null text)
// leaves the row where it was, and the result is false.
template <typename Set> bool SortedDynResTable::moveKeyRow(size_t row, size_t column, Set setProperty) {
    std::unique_ptr<ICommand> command = rowAsCommand(row);
    IProperty* property = command->property(columnAt(column)->name(), 0, false);
    if (!property || !setProperty(*property))
        return false;
    // The old row goes first, so the search does not meet it and the row count ends unchanged.
    // Changing key 10 to 25 in 10, 20, 30 leaves 20, 30, and addRow inserts at 1: row numbers held
    // by a caller may now mean other rows.
    if (!deleteRow(row))
        return false;
    // The strict test passes because the command was built from this table's own columns under the
    // same lock.
    return addRow(command.get(), true);
}

// A key cell is only set through a value of its column's own kind, as a plain cell is.
bool SortedDynResTable::setBool(size_t row, size_t column, bool value) {
    // Held from the key test through the move, so no other thread can shift the row between them.
    TableGuard guard(mutex_);
    if (!isKeyColumnAt(row, column))
        return DynResTable::setBool(row, column, value);
    // A BOOL key column never decides the order, yet its cell still changes through removal and
    // re-insertion.
    return columnAt(column)->kind() == BoolColumn &&
           moveKeyRow(row, column, [&](IProperty& property) { return property.setValue(&value, 0); });
}

bool SortedDynResTable::setInt(size_t row, size_t column, int32_t value) {
    TableGuard guard(mutex_);
    if (!isKeyColumnAt(row, column))
        return DynResTable::setInt(row, column, value);
    return columnAt(column)->kind() == IntColumn &&
           moveKeyRow(row, column, [&](IProperty& property) { return property.setValue(&value, 0); });
}

bool SortedDynResTable::setDouble(size_t row, size_t column, double value) {
    TableGuard guard(mutex_);
    if (!isKeyColumnAt(row, column))
        return DynResTable::setDouble(row, column, value);
    return columnAt(column)->kind() == DoubleColumn &&
           moveKeyRow(row, column, [&](IProperty& property) { return property.setValue(&value, 0); });
}

bool SortedDynResTable::setString(size_t row, size_t column, const char* text) {
    TableGuard guard(mutex_);
    if (!isKeyColumnAt(row, column))
        return DynResTable::setString(row, column, text);
    return columnAt(column)->kind() == StringColumn &&
           moveKeyRow(row, column, [&](IProperty& property) { return property.setValue(text, 0); });
}

// A removed key column leaves the key: the key list holds no pointer to a column it does not own.
ITabColumn* SortedDynResTable::removeColumn(size_t column) {
    TableGuard guard(mutex_);
    // Done before the base class removes the column, while the index still refers to it. Set and
    // list change together, as isKeyColumnAt reads one and the comparisons the other.
    if (const IDynTabColumn* found = columnAt(column); found && keySet_.erase(found) > 0)
        std::erase(keyColumns_, found);
    return DynResTable::removeColumn(column);
}

// Gives the last row of the preceding key group: for keys 10, 10, 20, 20, row 3 gives 1. In the
// first group there is no smaller key and the result is 0.
size_t SortedDynResTable::previousKeyRow(size_t row) const {
    TableGuard guard(mutex_);
    if (row == noRow || row >= lockedRowCount())
        return noRow;
    for (size_t j = row;; --j) {
        if (compareRows(j, row) < 0)
            return j;
        // Tested before the decrement, because an unsigned j would wrap around below 0.
        if (j == 0)
            return 0;
    }
}

// Gives the first row of the following key group, or the row count when there is none: for keys
// 10, 10, 20, 20, row 0 gives 2 and row 2 gives 4. An invalid row gives noRow instead.
size_t SortedDynResTable::nextKeyRow(size_t row) const {
    TableGuard guard(mutex_);
    const size_t rows = lockedRowCount();
    if (row == noRow || row >= rows)
        return noRow;
    for (size_t j = row; j < rows; ++j)
        if (compareRows(j, row) > 0)
            return j;
    return rows;
}

size_t SortedDynResTable::indexColumnCount() const {
    TableGuard guard(mutex_);
    return keyColumns_.size();
}

// Counts in key order, not table order; the column stays owned by the table.
ITabColumn* SortedDynResTable::indexColumn(size_t i) const {
    TableGuard guard(mutex_);
    return i < keyColumns_.size() ? keyColumns_[i] : nullptr;
}

// Takes a table position, unlike indexColumn, which takes a position within the key.
bool SortedDynResTable::isIndexColumn(size_t column) const {
    TableGuard guard(mutex_);
    const ITabColumn* found = DynResTable::column(column);
    return found && keySet_.count(found) > 0;
}

} // namespace cae::post
