// Little-endian conversion of the encoding's payloads. On a little-endian host element blocks are
// copied as they lie in memory; elsewhere they go through these per-value conversions.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace pak::bytes {

constexpr bool hostIsLittleEndian = std::endian::native == std::endian::little;

template <size_t N> struct UnsignedOfSize;
template <> struct UnsignedOfSize<1> { using type = uint8_t; };
template <> struct UnsignedOfSize<4> { using type = uint32_t; };
template <> struct UnsignedOfSize<8> { using type = uint64_t; };

template <class T> void storeLittleEndian(T value, unsigned char* out) {
    using U = typename UnsignedOfSize<sizeof(T)>::type;
    U bits = std::bit_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i) {
        out[i] = static_cast<unsigned char>(bits & 0xFFu);
        if constexpr (sizeof(T) > 1)
            bits >>= 8;
    }
}

template <class T> T loadLittleEndian(const unsigned char* in) {
    using U = typename UnsignedOfSize<sizeof(T)>::type;
    U bits = 0;
    for (size_t i = sizeof(T); i-- > 0;) {
        if constexpr (sizeof(T) > 1)
            bits <<= 8;
        bits |= static_cast<U>(in[i]);
    }
    return std::bit_cast<T>(bits);
}

// Rewrites count values read as raw little-endian bytes into host values, in place.
template <class T> void fromLittleEndianInPlace(T* values, size_t count) {
    if constexpr (!hostIsLittleEndian) {
        for (size_t i = 0; i < count; ++i) {
            unsigned char raw[sizeof(T)];
            std::memcpy(raw, &values[i], sizeof(T));
            values[i] = loadLittleEndian<T>(raw);
        }
    }
}

} // namespace pak::bytes
