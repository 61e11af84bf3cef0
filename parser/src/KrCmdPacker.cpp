// Writing packed commands and properties.
#include "KrCmdPacker.h"

#include "CommandDepth.h"

#include <krParser/krParser.h>
#include <krParser/pak/Tags.h>

#include <cstring>
#include <limits>
#include <ostream>
#include <utility>
#include <vector>

namespace pak {

namespace {

// Writes commands and properties as nested records, checking before it writes. pack() for a
// command tests the depth of the whole tree once, then packTree() writes the header, kind, subkind
// and both counts, followed by the properties and, recursively, the children. Each property goes
// through its own pack(), which writes header, name and data kind and leaves the value to
// putValue(). Lengths and counts are tested against int32 before a record's first byte, because
// the later casts rely on it.
bool fitsInt32(size_t n) {
    return n <= static_cast<size_t>(std::numeric_limits<int32_t>::max());
}
// A null text passes, as there is no length to measure.
bool textFits(const void* text) {
    return !text || fitsInt32(std::strlen(static_cast<const char*>(text)));
}

// Whether every count and length of the record can be written as an int32.
bool propertyFits(const IProperty& property) {
    if (!textFits(property.name()))
        return false;
    switch (property.getType()) {
    case DATA_KIND_STRING:
        return textFits(property.value(0));
    case DATA_KIND_STRING_SET:
        if (!fitsInt32(property.count()))
            return false;
        for (size_t i = 0; i < property.count(); ++i)
            if (!textFits(property.value(i)))
                return false;
        return true;
    case DATA_KIND_DOUBLE_SET:
    case DATA_KIND_INT32_SET:
    case DATA_KIND_BOOL_SET:
    case DATA_KIND_INT64_SET:
        return fitsInt32(property.count());
    default:
        return true;
    }
}

// The caller must pick T to match the data kind. For the numeric and bool sets, value(0) is used
// as the start of count contiguous elements.
template <class T> const T* valueOf(const IProperty& property) {
    return static_cast<const T*>(property.value(0));
}

} // namespace

void KrCmdPacker::putRecordHeader(const char* className) {
    stream()->put(static_cast<char>(RECORD_START));
    putChars(className, static_cast<int32_t>(std::strlen(className)));
    stream()->put(static_cast<char>(HEADER_END));
}

bool KrCmdPacker::pack(const IProperty* property) {
    if (!stream() || !property || !propertyFits(*property))
        return false;
    putRecordHeader("IProperty");
    putString(property->name());
    putInt32(property->getType());
    return putValue(property);
}

bool KrCmdPacker::putValue(const IProperty* property) {
    // For set kinds the cast loses nothing, because propertyFits() has already refused larger
    // counts.
    const auto count = static_cast<int32_t>(property->count());
    switch (property->getType()) {
    case DATA_KIND_DOUBLE:
        return valueOf<double>(*property) && putDouble(*valueOf<double>(*property));
    case DATA_KIND_INT32:
        return valueOf<int32_t>(*property) && putInt32(*valueOf<int32_t>(*property));
    case DATA_KIND_STRING:
        return putString(valueOf<char>(*property));
    case DATA_KIND_BOOL:
        return valueOf<bool>(*property) && putBool(*valueOf<bool>(*property));
    case DATA_KIND_INT64:
        return valueOf<int64_t>(*property) && putInt64(*valueOf<int64_t>(*property));
    case DATA_KIND_DOUBLE_SET:
        return putDoubleArray(valueOf<double>(*property), count);
    case DATA_KIND_INT32_SET:
        return putInt32Array(valueOf<int32_t>(*property), count);
    case DATA_KIND_BOOL_SET:
        return putBoolArray(valueOf<bool>(*property), count);
    case DATA_KIND_INT64_SET:
        return putInt64Array(valueOf<int64_t>(*property), count);
    case DATA_KIND_STRING_SET: {
        putInt32(count);
        bool written = true;
        // putString() stands before && written so that it still runs after an earlier element
        // failed; the other order would skip the remaining strings.
        for (int32_t i = 0; i < count; ++i)
            written = putString(static_cast<const char*>(property->value(static_cast<size_t>(i)))) && written;
        return written;
    }
    default:
        return false;
    }
}

bool KrCmdPacker::pack(const ICommand* command) {
    // Tested here and not in packTree(), so the tree is measured once, before any byte is written,
    // and the recursion below is bounded.
    if (!stream() || !command || nestedDeeperThan(command, MAX_PACKED_COMMAND_DEPTH))
        return false;
    return packTree(command);
}

bool KrCmdPacker::packTree(const ICommand* command) {
    const size_t properties = command->propertyCount();
    const size_t children = command->childCount();
    // Covers this command alone; each child is tested when its own packTree() call begins.
    if (!textFits(command->kind()) || !textFits(command->subkind()) || !fitsInt32(properties) ||
        !fitsInt32(children))
        return false;
    putRecordHeader("ICommand");
    putString(command->kind());
    putString(command->subkind());
    putInt32(static_cast<int32_t>(properties));
    putInt32(static_cast<int32_t>(children));
    // Every element is written even after one failed, so that the record keeps its layout; the
    // failure is still reported.
    bool written = true;
    for (size_t i = 0; i < properties; ++i)
        written = pack(command->propertyAt(i)) && written;
    for (size_t i = 0; i < children; ++i) {
        const ICommand* child = command->childAt(i);
        // A null child writes nothing and makes the result false.
        written = child && packTree(child) && written;
    }
    return written;
}

} // namespace pak
