// The flat ASCII pre-parser: writing a command tree as flat ASCII command text, and reading it back
// through FlatAsciiReader. A stream that throws (its exceptions mask set) gives false or null.
#include "FlatAsciiPreParser.h"

#include "CommandDepth.h"
#include "FlatAsciiReader.h"

#include <krLogger/krLogger.h>
#include <krParser/ICommand.h>
#include <krParser/IProperty.h>
#include <krParser/krParser.h>

#include <istream>
#include <memory>
#include <ostream>

namespace {

void indent(std::ostream& out, int depth) {
    for (int i = 0; i < depth; ++i)
        out << '\t';
}

// T has to be the element type of the property's data kind, because value() hands out an untyped
// pointer. The separator goes before each element, so an int32 set n holding 1 and 2 gives
// "n,vint, 1, 2" and an empty set ends right after its type word.
template <class T> void writeElements(std::ostream& out, const IProperty& property) {
    for (size_t i = 0; i < property.count(); ++i)
        out << ", " << *static_cast<const T*>(property.value(i));
}

// False for a data kind that has no text form; such a property is left out.
bool writeValue(std::ostream& out, const IProperty& property) {
    // Null here for an empty set, whose index 0 is out of range. Only the scalar cases use this
    // pointer, and writeCommand has already skipped scalars without a value.
    const void* value = property.value(0);
    switch (property.getType()) {
    case DATA_KIND_DOUBLE:
        out << ",double," << *static_cast<const double*>(value);
        return true;
    case DATA_KIND_INT32:
        out << ",int," << *static_cast<const int32_t*>(value);
        return true;
    case DATA_KIND_STRING:
        out << ",string,\"" << static_cast<const char*>(value) << '"';
        return true;
    case DATA_KIND_BOOL:
        out << ",bool," << *static_cast<const bool*>(value);
        return true;
    case DATA_KIND_INT64:
        out << ",long," << *static_cast<const int64_t*>(value);
        return true;
    case DATA_KIND_DOUBLE_SET:
        out << ",vdouble";
        writeElements<double>(out, property);
        return true;
    case DATA_KIND_INT32_SET:
        out << ",vint";
        writeElements<int32_t>(out, property);
        return true;
    case DATA_KIND_BOOL_SET:
        out << ",vbool";
        writeElements<bool>(out, property);
        return true;
    case DATA_KIND_INT64_SET:
        out << ",vlong";
        writeElements<int64_t>(out, property);
        return true;
    case DATA_KIND_STRING_SET:
        out << ",vstring";
        for (size_t i = 0; i < property.count(); ++i) {
            const auto* text = static_cast<const char*>(property.value(i));
            // A null element is written as an empty text, so the number of elements in the line
            // still equals count().
            out << ", \"" << (text ? text : "") << '"';
        }
        return true;
    default:
        return false;
    }
}

// Depth sets only the indentation; write() bounds the recursion beforehand. A command of kind a
// and subkind b with the int32 property n = 5 gives the line .a("b")  {, then a tab and n,int,5,
// then } and a blank line.
void writeCommand(std::ostream& out, const ICommand& command, int depth) {
    indent(out, depth);
    out << '.' << (command.kind() ? command.kind() : "") << '(';
    // An absent subkind gives () while an empty one gives (""), so the two stay distinct in the
    // text.
    if (command.subkind())
        out << '"' << command.subkind() << '"';
    out << ")  {\n";
    for (size_t i = 0; i < command.propertyCount(); ++i) {
        const IProperty* property = command.propertyAt(i);
        // Tested before the name is written, since a property refused later would leave a line
        // with a name and no value. Sets pass even when value(0) is null, because an empty set is
        // valid.
        if (!property || !isKnownDataKind(property->getType()) ||
            (isScalarDataKind(property->getType()) && !property->value(0)))
            continue;
        indent(out, depth + 1);
        out << property->name();
        writeValue(out, *property);
        out << std::endl;
    }
    for (size_t i = 0; i < command.childCount(); ++i)
        if (const ICommand* child = command.childAt(i))
            writeCommand(out, *child, depth + 1);
    indent(out, depth);
    out << "}\n" << std::endl;
}

} // namespace

FlatAsciiPreParser::FlatAsciiPreParser(const char* loggerName) {
    if (loggerName)
        loggerName_ = loggerName;
}

ICommand* FlatAsciiPreParser::parse(std::istream* in) {
    if (!in)
        return nullptr;
    try {
        FlatAsciiReader reader(*in, loggerName());
        return reader.readCommand();
    } catch (...) {
        return nullptr;
    }
}

bool FlatAsciiPreParser::write(std::ostream* out, ICommand* command) {
    if (!out || !command)
        return false;
    // The depth is checked before the first output, so a refused command leaves the stream
    // untouched. The root counts as level 1: a chain of 256 commands is written, one of 257 is
    // refused.
    try {
        // Written by recursion, and read back only this deep.
        if (nestedDeeperThan(command, MAX_PACKED_COMMAND_DEPTH)) {
            sendAndDisposeMsg(
                loggerName(),
                newEventFrm(2, "Unable to write command '%s': commands nested deeper than %i levels",
                            command->kind() ? command->kind() : "", MAX_PACKED_COMMAND_DEPTH));
            return false;
        }
        writeCommand(*out, *command, 0);
    } catch (...) {
        // Text written before the exception stays in the stream.
        return false;
    }
    return true;
}

bool FlatAsciiPreParser::parseInto(std::istream* in, ICommand* parent) {
    if (!in || !parent)
        return false;
    try {
        FlatAsciiReader reader(*in, loggerName());
        while (in->good()) {
            std::unique_ptr<ICommand> command(reader.readCommand());
            // An error inside a command that the reader got past, up to the end, stops nothing.
            if (!command)
                return reader.atEnd();
            // The parent owns the command only once addChild succeeds. A refused command is
            // deleted by its unique_ptr and reading goes on; commands added earlier stay with the
            // parent even if a later one ends the reading.
            if (parent->addChild(command.get()))
                command.release();
        }
        return true;
    } catch (...) {
        return false;
    }
}
