// The flat binary pre-parser: command text as PackedCommand records, one after another.
#pragma once

#include <krParser/IPreParser.h>

class FlatBinaryPreParser : public virtual IPreParser {
public:
    ICommand* parse(std::istream* in) override;
    bool write(std::ostream* out, ICommand* command) override;
    // True when at least one record was read.
    bool parseInto(std::istream* in, ICommand* parent) override;
};
