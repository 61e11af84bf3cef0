// Reading the flat ASCII command text: the command rule, the token rule and the property line, one
// character at a time with a line counter (LF, CR LF and a lone CR each end one line).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class ICommand;

class FlatAsciiReader {
public:
    FlatAsciiReader(std::istream& in, const char* loggerName) : in_(in), loggerName_(loggerName) {}

    // The next command of the stream, or null: at the end of the stream, or after an error that was
    // reported (atEnd() then tells whether the error stopped the reading before the end).
    ICommand* readCommand();
    // Nothing is left to read.
    bool atEnd();

private:
    // Every line end reads as '\n'.
    static constexpr int END = -1;
    int next();
    void giveBack(int c) { pending_ = c; }
    void skipComment();
    int readToken(const char* delimiters, bool dropQuotes, std::string& token);
    ICommand* readHeader();
    bool readBody(ICommand& command);
    int readPropertyLine(ICommand& command);
    void addProperty(ICommand& command, const std::vector<std::string>& fields, int line);

    std::istream& in_;
    const char* loggerName_;
    int line_ = 1;
    int pending_ = -2;
    bool ended_ = false;
    int depth_ = 0;
    // Set once the nesting limit is passed: every open command is then given up.
    bool tooDeep_ = false;
};
