// The column of a result table: a read interface and a write interface. A column has no lock of its
// own; the table that owns it takes the table's lock around every access.
#pragma once

#include <resultDriver/ColumnKind.h>
#include <resultDriver/IUserData.h>

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace cae::post {

class ITabColumn {
public:
    virtual ~ITabColumn() = default;
    // A deep copy (values and user data), owned by the caller.
    virtual ITabColumn* clone() const = 0;
    virtual IUserData* userData() const = 0;
    // Deletes the previous user data and keeps the new object; always true.
    virtual bool setUserData(IUserData* data) = 0;
    // The stored value (for a text column the text itself, which may be null); null past the end.
    virtual const void* valueAt(size_t row) const = 0;
    virtual size_t size() const = 0;
    virtual int32_t kind() const = 0;
    virtual const char* name() const = 0;
    virtual std::ostream& print(std::ostream& out, size_t row) const = 0;
};

// The typed operations that do not match the column's own type return false and change nothing.
// set at a row equal to the size appends; insert at a row not below the size appends.
class IDynTabColumn : public virtual ITabColumn {
public:
    virtual bool appendString(const char* text) = 0;
    virtual bool appendDouble(double value) = 0;
    virtual bool appendInt(int32_t value) = 0;
    virtual bool appendBool(bool value) = 0;
    virtual bool setString(size_t row, const char* text) = 0;
    virtual bool setDouble(size_t row, double value) = 0;
    virtual bool setInt(size_t row, int32_t value) = 0;
    virtual bool setBool(size_t row, bool value) = 0;
    virtual bool insertString(size_t row, const char* text) = 0;
    virtual bool insertDouble(size_t row, double value) = 0;
    virtual bool insertInt(size_t row, int32_t value) = 0;
    virtual bool insertBool(size_t row, bool value) = 0;
    virtual bool erase(size_t row) = 0;
    virtual bool clear() = 0;
};

} // namespace cae::post
