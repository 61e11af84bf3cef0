// Comparison of texts without regard to case, ASCII letters only (no locale), for column names,
// command kinds, request words and result names.
#pragma once

#include <string>
#include <string_view>

namespace cae::post {

inline unsigned char foldCase(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// Letters folded to lower case, then byte by byte as unsigned bytes: <0, 0 or >0.
inline int compareNoCase(std::string_view a, std::string_view b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const int x = foldCase(static_cast<unsigned char>(a[i]));
        const int y = foldCase(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x - y;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

inline bool equalNoCase(std::string_view a, std::string_view b) {
    return compareNoCase(a, b) == 0;
}

// Both null, or both texts and equal without regard to case.
inline bool sameTextNoCase(const char* a, const char* b) {
    if (!a || !b)
        return !a && !b;
    return equalNoCase(a, b);
}

struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return compareNoCase(a, b) < 0; }
};

} // namespace cae::post
