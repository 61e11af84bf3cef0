// Safe file names for channels and shared memory blocks.
#include "SafeName.h"

#include <cstdint>
#include <cstdio>

namespace sys {

namespace {

bool isPlainName(const std::string& name) {
    if (name.empty() || name[0] == '.')
        return false;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '_' || c == '-';
        if (!plain)
            return false;
    }
    return true;
}

std::string hashedName(const std::string& name) {
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    // Unsigned, so that a byte above 127 is not sign-extended into the hash where char is signed.
    for (const unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // The tilde, 16 hex digits and the terminator take 18 bytes.
    char text[20];
    std::snprintf(text, sizeof text, "~%016llx", static_cast<unsigned long long>(hash));
    return text;
}

} // namespace

// A hashed name has 17 characters whatever the limit: with longest 20, a plain name of 21
// characters is hashed.
std::string safeFileName(const std::string& name, size_t longest) {
    return isPlainName(name) && name.size() <= longest ? name : hashedName(name);
}

} // namespace sys
