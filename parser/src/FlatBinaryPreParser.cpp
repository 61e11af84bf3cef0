// The flat binary pre-parser, on the exported pack and unpack functions.
#include "FlatBinaryPreParser.h"

#include <krParser/krParser.h>

#include <istream>
#include <memory>

// Passes single commands straight to unpackCommand and packCommand, and parseInto() repeats the
// reading until the stream ends or a record fails.
ICommand* FlatBinaryPreParser::parse(std::istream* in) {
    return unpackCommand(in);
}

bool FlatBinaryPreParser::write(std::ostream* out, ICommand* command) {
    return packCommand(out, command);
}

bool FlatBinaryPreParser::parseInto(std::istream* in, ICommand* parent) {
    if (!in || !parent)
        return false;
    bool readOne = false;
    while (in->peek() != std::char_traits<char>::eof()) {
        std::unique_ptr<ICommand> command(unpackCommand(in));
        if (!command)
            break;
        readOne = true;
        // A refused command is deleted by the unique_ptr, yet it still counts as read.
        if (parent->addChild(command.get()))
            command.release();
    }
    return readOne;
}
