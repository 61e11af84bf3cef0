// The deck's line rules: a line ends at LF, CR or CR LF, and the end of the input ends the last
// line; "**" in the first two columns makes a comment line; "*" and anything but "*" a card line.
// These readers fill the shared line buffer; a line that passes its limit ends the input.
#pragma once

#include <string>
#include <string_view>

namespace plm::drv::abq {

class DeckStream;
class LineBuffer;

enum class NextLine { comment = 0, data = 1, cardOrEnd = 2 };

// Looks at the next line: a comment line is consumed; a data line, a card line and the end of
// the input are not.
NextLine classifyNextLine(DeckStream& in);

// Consumes the rest of the line, its line end included.
void skipRestOfLine(DeckStream& in);

// One data line of a line-by-line card: blanks and tabs dropped, a line whose last kept character
// is "," continued on the next data line (comment lines in between are skipped). False when the
// line passed the buffer's limit or held a NUL byte: it is refused and the input has ended.
bool readLogicalLine(DeckStream& in, LineBuffer& line);

// One physical data line of a block card; characters the filter accepts are dropped. False as
// readLogicalLine.
bool readBlockLine(DeckStream& in, LineBuffer& line, bool (*skip)(int c));

// The white-space test the block cards use: blank, tab, LF, VT, FF, CR.
bool isWhiteSpace(int c);

// The importer's reader of top-level lines: blanks and tabs dropped everywhere. False, reading
// nothing, when the end-of-file flag was already set or the line passed the buffer's limit.
bool readDeckLine(DeckStream& in, LineBuffer& line);

// True for a card line: at least one character, "*" first, anything but "*" second.
bool isCardLine(std::string_view line);
// The keyword of a card line: its second character and the letters and digits that follow it,
// upper-cased; empty for a line shorter than two characters.
void cardKeyword(std::string_view line, std::string& keyword);

// Calls visit with each non-empty piece of the text cut at the separator.
template <class Visit> void forEachPiece(std::string_view text, char separator, Visit&& visit) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            visit(text.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace plm::drv::abq
