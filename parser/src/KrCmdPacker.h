// Writers and readers of packed commands and properties: records framed by 0x61, a class name and
// 0x62, written with the tagged encoding (packCommand and its siblings use them).
#pragma once

#include <krParser/ICommand.h>
#include <krParser/IProperty.h>
#include <krParser/pak/IClassPacker.h>
#include <krParser/pak/KrPacker.h>
#include <krParser/pak/KrUnpacker.h>

namespace pak {

class KrCmdPacker : public KrPacker, public IClassPacker<ICommand>, public IClassPacker<IProperty> {
public:
    explicit KrCmdPacker(std::ostream* out) : KrPacker(out) {}

    // False for a null command, or one nested deeper than the reader accepts, or whose kind, subkind
    // or counts do not fit an int32 (then nothing is written); also false when an element below it
    // failed, though the rest of the record is written as usual.
    bool pack(const ICommand* command) override;
    // False for a null property or a set or text too long for an int32 count (nothing written), and
    // for a data kind outside 0..9 (the record then stops after the data kind).
    bool pack(const IProperty* property) override;

private:
    void putRecordHeader(const char* className);
    bool packTree(const ICommand* command);
    bool putValue(const IProperty* property);
};

class KrCmdUnpacker : public KrUnpacker, public IClassUnpacker<ICommand>, public IClassUnpacker<IProperty> {
public:
    explicit KrCmdUnpacker(std::istream* in) : KrUnpacker(in) {}

    // False only when the header, kind, subkind or counts cannot be read; otherwise *command holds
    // what was read up to the first element that failed.
    bool unpack(ICommand** command) override;
    bool unpack(IProperty** property) override;

private:
    bool readRecordHeader(const char* className);
    ICommand* readCommand(int depth);
    IProperty* readValue(const char* name, int32_t kind);
    template <class Scalar, class T> IProperty* readScalar(const char* name, bool (IUnpacker::*get)(T*));
    template <class Set, class T> IProperty* readSet(const char* name, bool (IUnpacker::*get)(T**, int32_t*));
    IProperty* readStringSet(const char* name);
};

} // namespace pak
