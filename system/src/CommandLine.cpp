// Command-line splitting with the rules of the Microsoft C runtime, so that a command line built for
// the Windows programs of the system reaches the Linux ones as the same words.
#include "CommandLine.h"

namespace sys {

namespace {

// Splits a command line in one pass from left to right. splitCommandLine skips blanks and passes
// its position by reference to programName for the first word and to argument for later ones; each
// leaves it at the blank that ends the word or at the end of the text. An unclosed quote therefore
// runs to the end.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Backslashes are plain characters here, so "C:\my dir\" in quotes keeps its last one and the
// quote after it still closes.
std::string programName(const std::string& text, size_t& at) {
    std::string word;
    bool quoted = false;
    for (; at < text.size() && (quoted || !isBlank(text[at])); ++at) {
        if (text[at] == '"')
            quoted = !quoted;
        else
            word += text[at];
    }
    return word;
}

std::string argument(const std::string& text, size_t& at) {
    std::string word;
    bool quoted = false;
    while (at < text.size() && (quoted || !isBlank(text[at]))) {
        const char c = text[at];
        if (c == '\\') {
            size_t backslashes = 0;
            while (at < text.size() && text[at] == '\\') {
                ++backslashes;
                ++at;
            }
            if (at < text.size() && text[at] == '"') {
                // Three backslashes and a quote give \" in the word; with two, one backslash is
                // added and the quote is left for the next turn to toggle.
                word.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    word += '"';
                    ++at;
                }
            } else {
                word.append(backslashes, '\\');
            }
        } else if (c == '"') {
            // Quoting stays on after the pair: "a""b c" is the single word a"b c.
            if (quoted && at + 1 < text.size() && text[at + 1] == '"') {
                word += '"';
                at += 2;
            } else {
                quoted = !quoted;
                ++at;
            }
        } else {
            word += c;
            ++at;
        }
    }
    return word;
}

} // namespace

std::vector<std::string> splitCommandLine(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    for (;;) {
        while (at < text.size() && isBlank(text[at]))
            ++at;
        // Checked after the blanks, so trailing ones add no empty word.
        if (at == text.size())
            return words;
        words.push_back(words.empty() ? programName(text, at) : argument(text, at));
    }
}

} // namespace sys
