// The write interfaces of result tables: IResTable (rows added by the aggregators), IDelResTable
// (can empty itself), IDynResTable (changes columns and cells) and ISrtResTable (rows kept ordered
// by key columns). The host only ever sees a table as IImmTable.
#pragma once

#include "ITabColumn.h"

#include <resultDriver/IImmTable.h>

class ICommand;

namespace cae::post {

class IResTable : public virtual IImmTable {
public:
    // A deep copy owned by the caller: columns with their values and user data, no table user data,
    // rowCounter 0.
    virtual IResTable* clone() const = 0;
    // Deletes the previous user data and keeps the new object; always true.
    virtual bool setTableData(IUserData* data) = 0;
    // False when the column does not exist.
    virtual bool setColumnData(size_t column, IUserData* data) = 0;
    // The row's properties are matched to columns by name without regard to case; a property of
    // another data kind than its column adds nothing. strict refuses a row with a property that
    // names no column, or with no property at all.
    virtual bool addRow(ICommand* row, bool strict) = 0;
    // Rows counted by addRow.
    virtual int32_t rowCounter() const = 0;
    // Holds the table's mutex across several calls; it is re-entrant for the holding thread.
    virtual bool lock() const = 0;
    virtual bool unlock() const = 0;
    virtual void noop() = 0;
};

class IDelResTable : public virtual IResTable, public virtual IImmTable {
public:
    // Clears every column; rowCounter keeps its value.
    virtual bool deleteAllRows() = 0;
};

class IDynResTable : public virtual IDelResTable {
public:
    // A new column without values; null when the name is taken (without regard to case), null, or
    // the kind is not 1 to 4.
    virtual ITabColumn* addColumn(int32_t kind, const char* name) = 0;
    virtual ITabColumn* column(size_t column) const = 0;
    // The column's own set: a row equal to the column's size appends; false for a column of another
    // kind.
    virtual bool setBool(size_t row, size_t column, bool value) = 0;
    virtual bool setInt(size_t row, size_t column, int32_t value) = 0;
    virtual bool setDouble(size_t row, size_t column, double value) = 0;
    virtual bool setString(size_t row, size_t column, const char* text) = 0;
    virtual bool deleteRow(size_t row) = 0;
    // The removed column belongs to the caller; the later columns move one position forward.
    virtual ITabColumn* removeColumn(size_t column) = 0;
};

// Position that find reports on an empty table; inserting there appends.
inline constexpr size_t noRow = 4294967295u;

class ISrtResTable {
public:
    virtual ~ISrtResTable() = default;
    // True when a row with the key row's key exists; position is that row, or the row before which
    // the key belongs.
    virtual bool find(ICommand* keyRow, size_t* position) const = 0;
    // The nearest row above with a smaller key (0 in the first key group); noRow for a row that
    // does not exist.
    virtual size_t previousKeyRow(size_t row) const = 0;
    // The first row below with a greater key (rowCount in the last key group); noRow for a row
    // that does not exist.
    virtual size_t nextKeyRow(size_t row) const = 0;
    virtual size_t indexColumnCount() const = 0;
    virtual ITabColumn* indexColumn(size_t i) const = 0;
    virtual bool isIndexColumn(size_t column) const = 0;
};

} // namespace cae::post
