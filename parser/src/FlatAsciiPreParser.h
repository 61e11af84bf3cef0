// The flat ASCII command text: a line-oriented text form of a command tree, in which environment
// files are written. Reading reports its warnings and errors to the pre-parser's logger.
#pragma once

#include <krParser/IPreParser.h>

#include <optional>
#include <string>

class FlatAsciiPreParser : public virtual IPreParser {
public:
    // Messages go to the logger of that name; null: the default logger.
    explicit FlatAsciiPreParser(const char* loggerName);

    ICommand* parse(std::istream* in) override;
    bool write(std::ostream* out, ICommand* command) override;
    // False for a null stream or parent, and when an error ended the reading of a command before the
    // end of the stream (the rest is not read); true when the stream was read to its end, also when
    // errors were reported on the way. Commands nested deeper than the reader's limit are not written.
    bool parseInto(std::istream* in, ICommand* parent) override;

private:
    const char* loggerName() const { return loggerName_ ? loggerName_->c_str() : nullptr; }

    std::optional<std::string> loggerName_;
};
