// ASCII-only case-insensitive comparison of keywords, parameter names and command-line keys. No
// locale is involved: decks are read the same whatever the user's settings.
#pragma once

#include <algorithm>
#include <string_view>

namespace plm::drv::abq {

constexpr char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

// True when both texts are absent; false when one is; otherwise equality without regard to case.
inline bool equalsNoCase(const char* a, const char* b) {
    if (!a || !b)
        return a == b;
    return equalsNoCase(std::string_view(a), std::string_view(b));
}

// Orders as a lower-casing strcmp does; usable with heterogeneous lookup.
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return static_cast<unsigned char>(lowerAscii(x)) < static_cast<unsigned char>(lowerAscii(y));
        });
    }
};

} // namespace plm::drv::abq
