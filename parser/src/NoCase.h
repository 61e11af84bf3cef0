// ASCII comparison without regard to case (no locale), and the key orders of the command maps:
// a null key orders before every text.
#pragma once

#include <cstring>

namespace nocase {

inline unsigned char lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// <0, 0 or >0 as strcmp, comparing the ASCII letters without regard to case.
inline int compare(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        const int d = lower(*x) - lower(*y);
        if (d != 0 || *x == 0)
            return d;
    }
}

inline bool equal(const char* a, const char* b) {
    return compare(a, b) == 0;
}

struct Less {
    bool operator()(const char* a, const char* b) const {
        if (!a || !b)
            return !a && b;
        return compare(a, b) < 0;
    }
};

struct ExactLess {
    bool operator()(const char* a, const char* b) const {
        if (!a || !b)
            return !a && b;
        return std::strcmp(a, b) < 0;
    }
};

} // namespace nocase
