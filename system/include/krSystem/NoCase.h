// ASCII-only comparison without regard to case, for keywords, parameter names, command-line keys,
// command kinds, set names and column names. No locale is involved: decks and requests read the
// same whatever the user's settings. Header only, so that every library may use it.
#pragma once

#include <algorithm>
#include <string_view>

namespace sys {

constexpr char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// <0, 0 or >0 as strcmp of the texts with their letters in lower case, bytes unsigned.
constexpr int compareNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = static_cast<unsigned char>(lowerAscii(a[i]));
        const int y = static_cast<unsigned char>(lowerAscii(b[i]));
        if (x != y)
            return x - y;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

constexpr bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && compareNoCase(a, b) == 0;
}

// True when both texts are absent; false when one is; otherwise equality without regard to case.
inline bool equalsNoCase(const char* a, const char* b) {
    if (!a || !b)
        return a == b;
    return equalsNoCase(std::string_view(a), std::string_view(b));
}

// The order of compareNoCase; usable with heterogeneous lookup.
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return compareNoCase(a, b) < 0; }
};

// The same order over texts that may be absent: an absent text orders before every other.
struct NoCaseLessNullFirst {
    bool operator()(const char* a, const char* b) const {
        if (!a || !b)
            return !a && b;
        return compareNoCase(a, b) < 0;
    }
};

} // namespace sys
