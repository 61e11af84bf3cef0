// The read-only result table that loadTable hands to the host. The host owns it and deletes it
// through the virtual destructor (before it unloads the plug-in). Every operation is thread-safe.
#pragma once

#include <resultDriver/ColumnKind.h>
#include <resultDriver/Export.h>
#include <resultDriver/IUserData.h>

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace cae::post {

class KR_RESULT_DRIVER_API IImmTable {
public:
    virtual ~IImmTable() = default;
    // Always null: no operation of the system sets it.
    virtual const char* reservedData() const = 0;
    virtual IUserData* tableData() const = 0;
    // Null when the column does not exist.
    virtual IUserData* columnData(size_t column) const = 0;
    virtual size_t columnCount() const = 0;
    // The largest size of any column.
    virtual size_t rowCount() const = 0;
    // Null when the column does not exist.
    virtual const char* columnName(size_t column) const = 0;
    // A ColumnKind; NoColumn when the column does not exist.
    virtual int32_t columnKind(size_t column) const = 0;
    // A missing cell, or a getter that does not match the column's kind, gives false, -1, NaN or
    // null. A text stays valid until the table changes.
    virtual bool getBool(size_t row, size_t column) const = 0;
    virtual int32_t getInt(size_t row, size_t column) const = 0;
    virtual double getDouble(size_t row, size_t column) const = 0;
    virtual const char* getString(size_t row, size_t column) const = 0;
    // The listed columns of every row, separated by separator, each line ended by lineEnd; with the
    // column names first when header is true. A listed column that does not exist prints empty.
    virtual std::ostream& print(std::ostream& out, size_t n, const size_t* columns, bool header,
                                char separator, char lineEnd) const = 0;
    virtual std::ostream& printAll(std::ostream& out, char separator, char lineEnd) const = 0;
};

} // namespace cae::post
