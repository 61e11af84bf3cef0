// The standard result table: named, typed columns that grow one row at a time, guarded by one
// re-entrant mutex, with cell getters and delimited printing. The other tables derive from it.
#pragma once

#include "IResTable.h"
#include "TabColumns.h"
#include "TableMutex.h"
#include <krSystem/NoCase.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ICommand;
class IProperty;

namespace cae::post {

class StdResTable : public virtual IResTable, public virtual IImmTable {
public:
    // One column per text property of the description (kind "TABLE_CREATE"): the property name is
    // the column name, its text the type word "BOOL", "INTEGER", "DOUBLE" or any other for a text
    // column. A null description gives a table without columns.
    explicit StdResTable(ICommand* description);
    ~StdResTable() override;
    StdResTable(const StdResTable&) = delete;
    StdResTable& operator=(const StdResTable&) = delete;

    const char* reservedData() const override;
    IUserData* tableData() const override;
    IUserData* columnData(size_t column) const override;
    size_t columnCount() const override;
    size_t rowCount() const override;
    const char* columnName(size_t column) const override;
    int32_t columnKind(size_t column) const override;
    bool getBool(size_t row, size_t column) const override;
    int32_t getInt(size_t row, size_t column) const override;
    double getDouble(size_t row, size_t column) const override;
    const char* getString(size_t row, size_t column) const override;
    std::ostream& print(std::ostream& out, size_t n, const size_t* columns, bool header, char separator,
                        char lineEnd) const override;
    std::ostream& printAll(std::ostream& out, char separator, char lineEnd) const override;

    IResTable* clone() const override;
    bool setTableData(IUserData* data) override;
    bool setColumnData(size_t column, IUserData* data) override;
    bool addRow(ICommand* row, bool strict) override;
    int32_t rowCounter() const override;
    bool lock() const override;
    bool unlock() const override;
    void noop() override {}

    // A new column of kind 1 to 4 with room for capacity values; null when the name is null or
    // already names a column (without regard to case), or for another kind.
    ITabColumn* addColumn(int32_t kind, const char* name, size_t capacity);

    struct CopyTag {};
    // The clone rules: a new mutex, reservedData copied, no table user data, rowCounter 0, every
    // column cloned. The caller holds the source's lock.
    StdResTable(const StdResTable& source, CopyTag);

protected:
    // The helpers below expect the caller to hold the lock.
    IDynTabColumn* columnAt(size_t column) const;
    IDynTabColumn* columnNamed(const char* name) const;
    size_t lockedRowCount() const;
    bool namesOnlyColumns(ICommand* row) const;
    // The property's value, when its data kind matches the column's kind, inserted before position
    // (appended at or past the end: atEnd appends).
    static bool insertValue(IDynTabColumn& column, IProperty& property, size_t position);
    // false, 0, 0.0 or the empty text by kind.
    static void insertDefault(IDynTabColumn& column, size_t position);
    static constexpr size_t atEnd = static_cast<size_t>(-1);
    // Unlinks the column at that position and moves the later ones forward; null when none.
    std::unique_ptr<IDynTabColumn> unlinkColumn(size_t column);

    TableMutex mutex_;
    std::atomic<int32_t> rowCounter_{0};
    OwnedText reservedData_;
    std::unique_ptr<IUserData> tableData_;
    std::vector<std::unique_ptr<IDynTabColumn>> columns_;
    std::map<std::string, size_t, sys::NoCaseLess> nameIndex_;

private:
    const void* cell(size_t row, size_t column, int32_t kind) const;
};

} // namespace cae::post
