// Readers and writers of command text, created by kind ("flatAscii", "flatBinary") with newPreParser.
#pragma once

#include <krParser/Export.h>

#include <iosfwd>

class ICommand;

class KR_PARSER_API IPreParser {
public:
    virtual ~IPreParser();
    // The first command read from the stream (owned by the caller), or null.
    virtual ICommand* parse(std::istream* in) = 0;
    virtual bool write(std::ostream* out, ICommand* command) = 0;
    // Reads commands until the end of the stream and adds each to parent.
    virtual bool parseInto(std::istream* in, ICommand* parent) = 0;
};

class KR_PARSER_API IPreParserFactory {
public:
    virtual ~IPreParserFactory();
    virtual const char* kind() const = 0;
    // A new pre-parser owned by the caller; its messages go to the logger of that name (null: the
    // default logger).
    virtual IPreParser* create(const char* loggerName) = 0;
};
