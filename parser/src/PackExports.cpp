// The exported pack and unpack functions: each builds a packer or unpacker on the caller's stream
// for its own duration. A stream that throws (its exceptions mask set) gives false or null.
#include "KrCmdPacker.h"

#include <krParser/krParser.h>

#include <memory>

namespace {

template <class T> T* unpackOne(std::istream* in) {
    if (!in)
        return nullptr;
    try {
        pak::KrCmdUnpacker unpacker(in);
        T* object = nullptr;
        return unpacker.unpack(&object) ? object : nullptr;
    } catch (...) {
        return nullptr;
    }
}

template <class T> bool packOne(std::ostream* out, const T* object) {
    if (!out || !object)
        return false;
    try {
        pak::KrCmdPacker packer(out);
        return packer.pack(object);
    } catch (...) {
        return false;
    }
}

} // namespace

extern "C" {

bool packCommand(std::ostream* out, ICommand* command) {
    return packOne<ICommand>(out, command);
}
ICommand* unpackCommand(std::istream* in) {
    return unpackOne<ICommand>(in);
}
bool packProperty(std::ostream* out, IProperty* property) {
    return packOne<IProperty>(out, property);
}
IProperty* unpackProperty(std::istream* in) {
    return unpackOne<IProperty>(in);
}
}
