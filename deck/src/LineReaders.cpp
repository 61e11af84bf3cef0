// Line reading on the byte reader: line ends, comment and card lines, continuation of data lines.
#include <deck/DeckStream.h>
#include <deck/LineBuffer.h>
#include <deck/LineReaders.h>
#include <krSystem/NoCase.h>

namespace plm::drv::abq {

namespace {
constexpr int kEnd = DeckStream::kEnd;

bool isBlankOrTab(int c) {
    return c == ' ' || c == '\t';
}

bool isLetterOrDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// After a CR, a directly following LF belongs to the same line end.
void consumeLfAfterCr(DeckStream& in) {
    if (in.peek() == '\n')
        in.get();
}

// Hands every character up to the line end to keep; the line end is consumed but not kept.
template <class Keep> void consumeRestOfLine(DeckStream& in, Keep keep) {
    for (;;) {
        const int c = in.get();
        if (c == kEnd || c == '\n')
            return;
        if (c == '\r') {
            consumeLfAfterCr(in);
            return;
        }
        keep(static_cast<char>(c));
    }
}

std::string restOfLine(DeckStream& in) {
    std::string text;
    consumeRestOfLine(in, [&text](char c) { text.push_back(c); });
    return text;
}

bool store(DeckStream& in, LineBuffer& line, int c) {
    if (c == '\0') {
        in.refuseNulByte();
        return false;
    }
    if (line.append(static_cast<char>(c)))
        return true;
    in.refuseLine();
    return false;
}

// Stores the run of characters up to the next line end or skipped character straight from the
// stream's buffer: the common case of a line without going byte by byte. False when the line was
// refused.
template <class Skip> bool storeOrdinaryRun(DeckStream& in, LineBuffer& line, Skip skip) {
    for (;;) {
        const std::string_view chunk = in.buffered();
        size_t count = 0;
        while (count < chunk.size() && chunk[count] != '\n' && chunk[count] != '\r' && chunk[count] != '\0' &&
               !skip(static_cast<unsigned char>(chunk[count])))
            ++count;
        if (count > 0 && !line.append(chunk.data(), count)) {
            in.refuseLine();
            return false;
        }
        in.skip(count);
        if (count < chunk.size() || chunk.empty())
            return true;
    }
}

// One physical line: the end of the input or a line end finishes it, skipped characters are dropped.
template <class Skip> bool readPhysicalLine(DeckStream& in, LineBuffer& line, Skip skip) {
    line.clear();
    for (;;) {
        if (!storeOrdinaryRun(in, line, skip))
            return false;
        const int c = in.get();
        if (c == kEnd || c == '\n')
            return true;
        if (c == '\r') {
            consumeLfAfterCr(in);
            return true;
        }
        if (!skip(c) && !store(in, line, c))
            return false;
    }
}
} // namespace

bool isWhiteSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

NextLine classifyNextLine(DeckStream& in) {
    const int first = in.peek();
    if (first == kEnd)
        return NextLine::cardOrEnd;
    if (first != '*') {
        in.countDataLine();
        return NextLine::data;
    }
    if (in.peekSecond() == '*') {
        if (in.keepsSkippedComments())
            in.addSkippedComment(restOfLine(in));
        else
            skipRestOfLine(in);
        return NextLine::comment;
    }
    return NextLine::cardOrEnd;
}

void skipRestOfLine(DeckStream& in) {
    consumeRestOfLine(in, [](char) {});
}

bool readLogicalLine(DeckStream& in, LineBuffer& line) {
    line.clear();
    for (;;) {
        if (!storeOrdinaryRun(in, line, isBlankOrTab))
            return false;
        const int c = in.get();
        if (c == kEnd)
            return true;
        if (isBlankOrTab(c))
            continue;
        if (c == '\n' || c == '\r') {
            if (c == '\r')
                consumeLfAfterCr(in);
            if (line.empty() || line.back() != ',')
                return true;
            NextLine next;
            while ((next = classifyNextLine(in)) == NextLine::comment) {
            }
            if (next == NextLine::cardOrEnd)
                return true;
            continue;
        }
        if (!store(in, line, c))
            return false;
    }
}

bool readBlockLine(DeckStream& in, LineBuffer& line, bool (*skip)(int c)) {
    return readPhysicalLine(in, line, skip);
}

bool readDeckLine(DeckStream& in, LineBuffer& line) {
    if (in.eof())
        return false;
    return readPhysicalLine(in, line, isBlankOrTab);
}

bool isCardLine(std::string_view line) {
    return !line.empty() && line[0] == '*' && (line.size() < 2 || line[1] != '*');
}

void cardKeyword(std::string_view line, std::string& keyword) {
    keyword.clear();
    if (line.size() < 2)
        return;
    keyword.push_back(sys::upperAscii(line[1]));
    for (size_t i = 2; i < line.size() && isLetterOrDigit(line[i]); ++i)
        keyword.push_back(sys::upperAscii(line[i]));
}

} // namespace plm::drv::abq
