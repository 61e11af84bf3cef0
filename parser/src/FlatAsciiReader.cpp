// Reading the flat ASCII command text. Fields and header tokens follow one token rule; commands nest
// to a bounded depth so that no input can exhaust the stack.
#include "FlatAsciiReader.h"

#include <krSystem/NoCase.h>

#include <krLogger/krLogger.h>
#include <krParser/krParser.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>
#include <memory>

namespace {

// Turns text such as .KIND(SUB){ ... } into a tree of commands with properties. readCommand()
// searches for a '.', readHeader() reads the declaration and makes the command, and readBody()
// fills it, calling readCommand() again for nested commands and readPropertyLine() for properties.
// Characters come through next(), which counts lines and first serves a character that was given
// back. The depth, the end flag and the too-deep flag are shared by the whole recursion. A
// malformed property is logged and dropped alone, while a command whose body is not closed is
// dropped with all it holds.
constexpr int NONE = -2;
constexpr const char* HEADER_DELIMITERS = "(){},";
constexpr const char* FIELD_DELIMITERS = "\n\r,";

// A 0 character ends a token whatever the delimiter set is. The c > 0 test keeps END (-1) away
// from strchr, which would convert it to a char.
bool isDelimiter(int c, const char* delimiters) {
    return c == 0 || (c > 0 && std::strchr(delimiters, c) != nullptr);
}

bool startsProperty(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

void trimBlanks(std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, first);
}

void dropQuotes(std::string& text) {
    if (!text.empty() && text.front() == '"')
        text.erase(0, 1);
    // Tested for empty again, because a lone quote has already been erased as the front one.
    if (!text.empty() && text.back() == '"')
        text.pop_back();
}

// atoi and _atoi64 without their undefined overflow: out-of-range values saturate.
int64_t toInt64(const std::string& text) {
    // Reads the leading number and ignores what follows: "12ab" gives 12, and text without a
    // number gives 0.
    return std::strtoll(text.c_str(), nullptr, 10);
}

int32_t toInt32(const std::string& text) {
    // Goes through 64 bits so that the clamp sees the real value: 3000000000 becomes 2147483647
    // instead of wrapping to a negative number.
    const int64_t value = toInt64(text);
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

double toDouble(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

struct TypeName {
    const char* name;
    int32_t kind;
};

const TypeName typeNames[] = {
    {"BOOL", DATA_KIND_BOOL},          {"VBOOL", DATA_KIND_BOOL_SET},     {"INT", DATA_KIND_INT32},
    {"VINT", DATA_KIND_INT32_SET},     {"LONG", DATA_KIND_INT64},         {"VLONG", DATA_KIND_INT64_SET},
    {"DOUBLE", DATA_KIND_DOUBLE},      {"VDOUBLE", DATA_KIND_DOUBLE_SET}, {"STRING", DATA_KIND_STRING},
    {"VSTRING", DATA_KIND_STRING_SET},
};

int32_t kindOfType(const std::string& type) {
    for (const TypeName& t : typeNames)
        if (sys::equalsNoCase(type.c_str(), t.name))
            return t.kind;
    return -1;
}

template <class T, class Convert>
std::unique_ptr<T[]> convertAll(const std::vector<std::string>& values, Convert convert) {
    // An array and not a std::vector, because std::vector<bool> has no contiguous bool elements to
    // point to.
    auto elements = std::make_unique<T[]>(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        elements[i] = convert(values[i]);
    return elements;
}

IProperty* makeProperty(const char* name, int32_t kind, const std::vector<std::string>& values) {
    const size_t n = values.size();
    // Needs at least one value; readPropertyLine() ensures that by asking for three fields.
    const std::string& first = values.front();
    switch (kind) {
    case DATA_KIND_DOUBLE:
        return newDoubleProperty(name, toDouble(first));
    case DATA_KIND_INT32:
        return newInt32Property(name, toInt32(first));
    case DATA_KIND_STRING:
        return newStringProperty(name, first.c_str());
    case DATA_KIND_BOOL:
        return newBoolProperty(name, toInt32(first) != 0);
    case DATA_KIND_INT64:
        return newInt64Property(name, toInt64(first));
    case DATA_KIND_DOUBLE_SET:
        return newDoubleSetProperty(name, n, convertAll<double>(values, toDouble).get());
    case DATA_KIND_INT32_SET:
        return newInt32SetProperty(name, n, convertAll<int32_t>(values, toInt32).get());
    case DATA_KIND_BOOL_SET:
        return newBoolSetProperty(
            name, n, convertAll<bool>(values, [](const std::string& v) { return toInt32(v) != 0; }).get());
    case DATA_KIND_INT64_SET:
        return newInt64SetProperty(name, n, convertAll<int64_t>(values, toInt64).get());
    case DATA_KIND_STRING_SET:
        // The pointers lead into the strings of values, and the temporary array lives until the
        // return statement ends, so both last through the factory call.
        return newStringSetProperty(
            name, n, convertAll<const char*>(values, [](const std::string& v) { return v.c_str(); }).get());
    default:
        return nullptr;
    }
}

} // namespace

int FlatAsciiReader::next() {
    // A given-back character was counted when it was first read, so it must not reach the line
    // counter again.
    if (pending_ != NONE) {
        const int c = pending_;
        pending_ = NONE;
        return c;
    }
    int c = in_.get();
    if (c == std::char_traits<char>::eof()) {
        ended_ = true;
        return END;
    }
    if (c == '\r') {
        if (in_.peek() == '\n')
            in_.get();
        c = '\n';
    }
    if (c == '\n')
        ++line_;
    return c;
}

bool FlatAsciiReader::atEnd() {
    return ended_ || (pending_ == NONE && in_.peek() == std::char_traits<char>::eof());
}

void FlatAsciiReader::skipComment() {
    for (int c = next(); c != END && c != '\n'; c = next()) {
    }
}

// Returns what ended the token: the delimiter, a 0, or at the end of the stream the last character
// read (END if there was none). A quoted token may hold delimiters and line ends, and text between
// its closing quote and the next delimiter is dropped. An apostrophe starts a comment only as the
// first character after leading spaces; the token is then empty and ended by '\n'.
int FlatAsciiReader::readToken(const char* delimiters, bool quotesDropped, std::string& token) {
    token.clear();
    int last = END;
    int c = next();
    for (; c == ' '; c = next())
        last = c;
    if (c == END)
        return last;
    last = c;
    const bool quoted = c == '"';
    if (!quoted && c == '\'') {
        skipComment();
        return '\n';
    }
    int result = END;
    bool closed = false;
    for (;;) {
        if (c == 0) {
            result = c;
            break;
        }
        if (quoted) {
            token += static_cast<char>(c);
            // The opening quote is in the token too, so the size tells the closing quote from it.
            if (c == '"' && token.size() > 1) {
                closed = true;
                break;
            }
        } else if (isDelimiter(c, delimiters)) {
            result = c;
            break;
        } else {
            token += static_cast<char>(c);
        }
        c = next();
        if (c == END) {
            result = last;
            break;
        }
        last = c;
    }
    if (closed) {
        result = last;
        for (c = next(); c != END; c = next()) {
            result = c;
            if (isDelimiter(c, delimiters))
                break;
        }
    }
    // Trimming runs while the quotes are still on, so spaces inside them survive.
    trimBlanks(token);
    if (quotesDropped)
        dropQuotes(token);
    return result;
}

ICommand* FlatAsciiReader::readCommand() {
    for (;;) {
        const int c = next();
        if (c == END)
            return nullptr;
        // Skipping comments here keeps a '.' inside one from starting a command.
        if (c == '\'')
            skipComment();
        else if (c == '.')
            return readHeader();
    }
}

ICommand* FlatAsciiReader::readHeader() {
    std::string kind, subkind, opening;
    if (readToken(HEADER_DELIMITERS, true, kind) != '(') {
        sendAndDisposeMsg(loggerName_, newEventFrm(2, "Command subkind expected at line %i", line_));
        return nullptr;
    }
    if (readToken(HEADER_DELIMITERS, true, subkind) != ')') {
        sendAndDisposeMsg(loggerName_, newEventFrm(2, "Missing ')' after command subkind at line %i", line_));
        return nullptr;
    }
    if (readToken(HEADER_DELIMITERS, true, opening) != '{') {
        sendAndDisposeMsg(loggerName_,
                          newEventFrm(2, "Missing '{' after command declaration at line %i", line_));
        return nullptr;
    }
    std::unique_ptr<ICommand> command(newCommand(kind.c_str(), subkind.c_str()));
    if (!command)
        return nullptr;
    if (++depth_ > MAX_PACKED_COMMAND_DEPTH) {
        if (!tooDeep_)
            sendAndDisposeMsg(loggerName_, newEventFrm(2, "Commands nested deeper than %i levels at line %i",
                                                       MAX_PACKED_COMMAND_DEPTH, line_));
        tooDeep_ = true;
    }
    // Past the limit the body is not read at all. The depth is restored on either outcome, but
    // tooDeep_ stays set, which makes each enclosing readBody() give up as well.
    const bool closed = !tooDeep_ && readBody(*command);
    --depth_;
    if (!closed) {
        if (!tooDeep_)
            sendAndDisposeMsg(loggerName_, newEventFrm(2, "Reached end of file with wrong pair of '}'"));
        return nullptr;
    }
    return command.release();
}

bool FlatAsciiReader::readBody(ICommand& command) {
    for (;;) {
        const int c = next();
        if (c == END || tooDeep_)
            return false;
        if (c == '\'') {
            skipComment();
        } else if (c == '.') {
            // readCommand() searches for the '.' itself, so it has to see it again.
            giveBack(c);
            std::unique_ptr<ICommand> child(readCommand());
            // The parent takes ownership only when addChild() accepts; a refused child is deleted
            // here.
            if (child && command.addChild(child.get()))
                child.release();
        } else if (startsProperty(c)) {
            giveBack(c);
            // '}' is no field delimiter, so it comes back only as the last character of the
            // stream. With A,INT,5} at the very end, the last field is "5}" and the property is
            // ignored, but the '}' still closes the body.
            if (readPropertyLine(command) == '}')
                return true;
        } else if (c == '}') {
            return true;
        }
    }
}

int FlatAsciiReader::readPropertyLine(ICommand& command) {
    const int line = line_;
    std::vector<std::string> fields;
    std::string field;
    // What ended the last non-empty field: an empty field (or a comment) only joins the next line.
    int listEnd = END;
    for (;;) {
        // The quotes stay on for the test below: "" is a field and becomes an empty value, while
        // nothing between two commas is no field.
        const int result = readToken(FIELD_DELIMITERS, false, field);
        if (!field.empty()) {
            dropQuotes(field);
            fields.push_back(field);
            listEnd = result;
            // A comma asks for another field, even from the next line: A,VINT,1, followed by a
            // line with 2 gives the values 1 and 2.
            if (result != ',')
                break;
        } else if (fields.empty()) {
            listEnd = result;
        }
        // Ends the loop after a trailing comma at the end of the stream, where each further token
        // would be empty.
        if (ended_)
            break;
    }
    if (fields.size() < 3 || (listEnd != '\n' && listEnd != 0)) {
        sendAndDisposeMsg(loggerName_,
                          newEventFrm(1,
                                      "Wrong formatted field or unexpected end of line encountered "
                                      "while parsing property at line %i. Property will be ignored.",
                                      line));
        return listEnd;
    }
    addProperty(command, fields, line);
    return listEnd;
}

void FlatAsciiReader::addProperty(ICommand& command, const std::vector<std::string>& fields, int line) {
    const std::string& name = fields[0];
    const std::string& type = fields[1];
    const int32_t kind = kindOfType(type);
    if (kind < 0) {
        sendAndDisposeMsg(
            loggerName_,
            newEventFrm(1, "Unsupported property kind '%s' at line %i. Property '%s' will be ignored.",
                        type.c_str(), line, name.c_str()));
        return;
    }
    const std::vector<std::string> values(fields.begin() + 2, fields.end());
    if (isScalarDataKind(kind) && values.size() > 1)
        sendAndDisposeMsg(loggerName_,
                          newEventFrm(1,
                                      "More than one value find for kind '%s' at line %i. Only first value "
                                      "will be used. Following values will be ignored.",
                                      type.c_str(), line));
    std::unique_ptr<IProperty> property(makeProperty(name.c_str(), kind, values));
    // As with children, the property is released only after the command accepted it.
    if (!property || !command.addProperty(property.get())) {
        sendAndDisposeMsg(
            loggerName_,
            newEventFrm(
                1, "Unable to insert property '%s' into command '%s' at line %i. Property will be ignored.",
                name.c_str(), command.kind() ? command.kind() : "", line));
        return;
    }
    property.release();
}
