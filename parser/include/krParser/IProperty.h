// A named value of one of the ten data kinds (DataKind.h): five scalars and five sets.
#pragma once

#include <krParser/DataKind.h>
#include <krParser/Export.h>

#include <cstddef>
#include <cstdint>

class KR_PARSER_API IProperty {
public:
    virtual ~IProperty();
    // Deep copy, owned by the caller.
    virtual IProperty* clone() const = 0;
    virtual int32_t getType() const = 0;
    // Never null; empty for a property made without a name.
    virtual const char* name() const = 0;
    // 1 for a scalar, the element count for a set.
    virtual size_t count() const = 0;
    // Scalars: the value at index 0 (a string property gives its text). Sets: element index (a string
    // set gives the element text, which may be null). Null for an index out of range.
    virtual const void* value(size_t index) const = 0;
    // Copies a value of the property's own type (8 bytes for double and int64, 4 for int32, 1 for
    // bool, a text for strings) into place index; false for a null value or an index out of range.
    virtual bool setValue(const void* value, size_t index) = 0;
};
