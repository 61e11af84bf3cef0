// Reading packed commands and properties. A property is read whole or not at all; a command is
// handed out as far as it was read once its header and counts are read.
#include "Command.h"
#include "KrCmdPacker.h"
#include "Property.h"
#include "StringProperties.h"

#include <krParser/krParser.h>
#include <krParser/pak/Tags.h>

#include <cstring>
#include <istream>
#include <memory>
#include <new>
#include <vector>

namespace pak {

namespace {

using Text = std::unique_ptr<char[]>;

// The smallest text record: its tag and its length.
constexpr uint64_t MIN_TEXT_RECORD_BYTES = 5;

} // namespace

// Rebuilds commands and properties from packed records, in the order in which the packer writes
// them. Each record starts with readRecordHeader(), which must find the expected class name.
// unpack() for a command starts readCommand() at depth 1, and that reads properties through the
// other unpack() and children by calling itself. Buffers from the getters go straight into
// unique_ptrs, so an early return frees them. Bytes already read are not put back after a failure,
// so the stream then stands somewhere inside the record.
bool KrCmdUnpacker::readRecordHeader(const char* className) {
    if (!stream() || stream()->get() != static_cast<int>(RECORD_START))
        return false;
    char* raw = nullptr;
    int32_t length = 0;
    if (!getChars(&raw, &length))
        return false;
    Text name(raw);
    // The lengths must agree before memcmp runs, or it could read past the shorter text.
    if (!name || static_cast<size_t>(length) != std::strlen(className) ||
        std::memcmp(name.get(), className, static_cast<size_t>(length)) != 0)
        return false;
    return stream()->get() == static_cast<int>(HEADER_END);
}

bool KrCmdUnpacker::unpack(IProperty** property) {
    if (!property || !readRecordHeader("IProperty"))
        return false;
    char* rawName = nullptr;
    int32_t kind = 0;
    if (!getString(&rawName))
        return false;
    Text name(rawName);
    if (!getInt32(&kind))
        return false;
    // From here on a failure leaves *property untouched, as it is set only once the value has been
    // read.
    IProperty* read = readValue(name.get(), kind);
    if (!read)
        return false;
    *property = read;
    return true;
}

// One body serves the four scalar kinds: the caller names the property class, and T follows from
// the getter passed in.
template <class Scalar, class T>
IProperty* KrCmdUnpacker::readScalar(const char* name, bool (IUnpacker::*get)(T*)) {
    T value{};
    return (static_cast<IUnpacker*>(this)->*get)(&value) ? new Scalar(name, value) : nullptr;
}

template <class Set, class T>
IProperty* KrCmdUnpacker::readSet(const char* name, bool (IUnpacker::*get)(T**, int32_t*)) {
    T* values = nullptr;
    int32_t count = 0;
    if (!(static_cast<IUnpacker*>(this)->*get)(&values, &count))
        return nullptr;
    // Owns the array before the set is created, then hands it over without copying the elements.
    std::unique_ptr<T[]> owned(values);
    return new Set(name, static_cast<size_t>(count), std::move(owned));
}

IProperty* KrCmdUnpacker::readValue(const char* name, int32_t kind) {
    switch (kind) {
    case DATA_KIND_DOUBLE:
        return readScalar<DoubleProperty>(name, &IUnpacker::getDouble);
    case DATA_KIND_INT32:
        return readScalar<Int32Property>(name, &IUnpacker::getInt32);
    case DATA_KIND_BOOL:
        return readScalar<BoolProperty>(name, &IUnpacker::getBool);
    case DATA_KIND_INT64:
        return readScalar<Int64Property>(name, &IUnpacker::getInt64);
    case DATA_KIND_STRING: {
        char* raw = nullptr;
        if (!getString(&raw))
            return nullptr;
        Text text(raw);
        return new StringProperty(name, text.get());
    }
    case DATA_KIND_DOUBLE_SET:
        return readSet<DoubleSetProperty>(name, &IUnpacker::getDoubleArray);
    case DATA_KIND_INT32_SET:
        return readSet<Int32SetProperty>(name, &IUnpacker::getInt32Array);
    case DATA_KIND_BOOL_SET:
        return readSet<BoolSetProperty>(name, &IUnpacker::getBoolArray);
    case DATA_KIND_INT64_SET:
        return readSet<Int64SetProperty>(name, &IUnpacker::getInt64Array);
    case DATA_KIND_STRING_SET:
        return readStringSet(name);
    default:
        return nullptr;
    }
}

IProperty* KrCmdUnpacker::readStringSet(const char* name) {
    int32_t count = 0;
    // The product is formed in 64 bits because it can exceed 32: 2147483647 elements times 5 bytes
    // is 10737418235. A count of 1000 thus asks mayHold() about 5000 bytes before any string is
    // read.
    if (!getInt32(&count) || count < 0 || !mayHold(static_cast<uint64_t>(count) * MIN_TEXT_RECORD_BYTES))
        return nullptr;
    // Grown element by element: the count alone never decides how much is allocated.
    std::vector<Text> elements;
    for (int32_t i = 0; i < count; ++i) {
        char* raw = nullptr;
        if (!getString(&raw))
            return nullptr;
        elements.emplace_back(raw);
    }
    // These pointers are borrowed from elements, which must stay alive until the property has been
    // constructed.
    std::vector<const char*> texts;
    texts.reserve(elements.size());
    for (const Text& element : elements)
        texts.push_back(element.get());
    return new StringSetProperty(name, texts.size(), texts.data());
}

bool KrCmdUnpacker::unpack(ICommand** command) {
    if (!command)
        return false;
    ICommand* read = readCommand(1);
    if (!read)
        return false;
    *command = read;
    return true;
}

ICommand* KrCmdUnpacker::readCommand(int depth) {
    if (!readRecordHeader("ICommand"))
        return nullptr;
    char* rawKind = nullptr;
    char* rawSubkind = nullptr;
    if (!getString(&rawKind))
        return nullptr;
    Text kind(rawKind);
    if (!getString(&rawSubkind))
        return nullptr;
    Text subkind(rawSubkind);
    int32_t properties = 0;
    int32_t children = 0;
    // Up to this point a failure yields null; once the counts are known, the partly filled command
    // is returned instead.
    if (!getInt32(&properties) || !getInt32(&children) || properties < 0 || children < 0)
        return nullptr;

    auto result = std::make_unique<Command>(kind.get(), subkind.get());
    for (int32_t i = 0; i < properties; ++i) {
        IProperty* property = nullptr;
        // After a failed property the position of the next element is unknown, so neither further
        // properties nor children are tried.
        if (!unpack(&property))
            return result.release();
        // A refused property still belongs to this method and has to be deleted here.
        if (!result->addProperty(property)) {
            delete property;
            return result.release();
        }
    }
    // The root has depth 1, so a command at depth MAX_PACKED_COMMAND_DEPTH reads no children,
    // which bounds the recursion whatever the counts say.
    for (int32_t i = 0; i < children && depth < MAX_PACKED_COMMAND_DEPTH; ++i) {
        std::unique_ptr<ICommand> child(readCommand(depth + 1));
        // A child that was read but refused is deleted by its unique_ptr.
        if (!child || !result->addChild(child.get()))
            break;
        child.release();
    }
    return result.release();
}

} // namespace pak
