// The deletable and the dynamic table: every operation under the table's lock.
#include "DynResTable.h"

namespace cae::post {

// The guard lives until the copy is complete, so no other thread can change a column halfway
// through it.
IResTable* DelResTable::clone() const {
    TableGuard guard(mutex_);
    return new DelResTable(*this, CopyTag{});
}

bool DelResTable::deleteAllRows() {
    TableGuard guard(mutex_);
    // Only the values go; the columns keep their names and positions.
    for (const auto& column : columns_)
        column->clear();
    return true;
}

// Without this override a clone would be a plain DelResTable and lose the cell and column
// operations.
IResTable* DynResTable::clone() const {
    TableGuard guard(mutex_);
    return new DynResTable(*this, CopyTag{});
}

ITabColumn* DynResTable::addColumn(int32_t kind, const char* name) {
    TableGuard guard(mutex_);
    // The row count is taken under the same guard as the insertion, so it cannot change in
    // between.
    return StdResTable::addColumn(kind, name, lockedRowCount());
}

ITabColumn* DynResTable::column(size_t column) const {
    TableGuard guard(mutex_);
    // The guard covers only the lookup. Work on the returned column is outside it, so a caller
    // sharing the table holds lock() meanwhile.
    return columnAt(column);
}

// A column of another class refuses the typed set by itself.
bool DynResTable::setBool(size_t row, size_t column, bool value) {
    TableGuard guard(mutex_);
    IDynTabColumn* found = columnAt(column);
    return found && found->setBool(row, value);
}

bool DynResTable::setInt(size_t row, size_t column, int32_t value) {
    TableGuard guard(mutex_);
    IDynTabColumn* found = columnAt(column);
    return found && found->setInt(row, value);
}

bool DynResTable::setDouble(size_t row, size_t column, double value) {
    TableGuard guard(mutex_);
    IDynTabColumn* found = columnAt(column);
    return found && found->setDouble(row, value);
}

bool DynResTable::setString(size_t row, size_t column, const char* text) {
    TableGuard guard(mutex_);
    IDynTabColumn* found = columnAt(column);
    return found && found->setString(row, text);
}

bool DynResTable::deleteRow(size_t row) {
    TableGuard guard(mutex_);
    // The row is checked once for the whole table before any column is touched, so a refused row
    // changes nothing.
    if (row >= lockedRowCount())
        return false;
    for (const auto& column : columns_)
        column->erase(row);
    return true;
}

ITabColumn* DynResTable::removeColumn(size_t column) {
    TableGuard guard(mutex_);
    return unlinkColumn(column).release();
}

} // namespace cae::post
