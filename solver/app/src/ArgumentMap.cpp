// Command-line words of the form key=value.
#include "ArgumentMap.h"

#include <algorithm>

namespace brtm {

namespace {
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
} // namespace

// Two keys are the same entry when neither sorts before the other, so "INP" and "inp" meet in one.
bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lowerAscii(x) < lowerAscii(y); });
}

ArgumentMap::ArgumentMap(int argc, const char* const* argv) {
    for (int i = 0; i < argc; ++i) {
        // A null word becomes an empty one, stored under the empty key without a value.
        const std::string word = argv[i] ? argv[i] : "";
        // For "a=b=c" the key is "a" and the value "c"; emplace leaves an existing entry
        // untouched, so the first word wins.
        const size_t first = word.find('=');
        if (first == std::string::npos)
            entries_.emplace(word, std::nullopt);
        else
            entries_.emplace(word.substr(0, first), word.substr(word.rfind('=') + 1));
    }
}

std::optional<std::string> ArgumentMap::find(std::string_view key) const {
    const auto it = entries_.find(key);
    return it == entries_.end() ? std::nullopt : it->second;
}

} // namespace brtm
