// The tagged encoder: one tag byte, then the little-endian payload, written straight to the stream.
#include "ByteOrder.h"

#include <krParser/pak/KrPacker.h>
#include <krParser/pak/Tags.h>

#include <cstring>
#include <limits>
#include <ostream>

namespace pak {

IPacker::~IPacker() = default;

KrPacker::KrPacker(std::ostream* out) : out_(out) {}

namespace {

// Elements that must be converted (bool to 0/1, or any value on a big-endian host) go out through a
// small buffer, in chunks of this many bytes.
constexpr size_t CONVERSION_CHUNK_BYTES = 4096;

// A single byte has no byte order, so only bool needs work here: it becomes exactly 0 or 1. Other
// one-byte types keep their bits.
template <class T> unsigned char encodedByte(T value) {
    static_assert(sizeof(T) == 1);
    if constexpr (std::is_same_v<T, bool>)
        return value ? 1 : 0;
    else
        return static_cast<unsigned char>(value);
}

template <class T> void writeElements(std::ostream& out, const T* values, size_t count) {
    // Decided at compile time for each element type. On a little-endian host only bool takes the
    // buffered path, and the other types are written in one call straight from the caller's array.
    constexpr bool needsConversion = std::is_same_v<T, bool> || !bytes::hostIsLittleEndian;
    if constexpr (!needsConversion) {
        out.write(reinterpret_cast<const char*>(values), static_cast<std::streamsize>(count * sizeof(T)));
    } else {
        unsigned char buffer[CONVERSION_CHUNK_BYTES];
        // Whole elements per chunk, so no value is split between two writes. For 8-byte values
        // this is 512, and 1000 of them go out as 512 and then 488.
        constexpr size_t perChunk = CONVERSION_CHUNK_BYTES / sizeof(T);
        for (size_t done = 0; done < count;) {
            const size_t n = std::min(perChunk, count - done);
            for (size_t i = 0; i < n; ++i) {
                if constexpr (sizeof(T) == 1)
                    buffer[i] = encodedByte(values[done + i]);
                else
                    bytes::storeLittleEndian(values[done + i], buffer + i * sizeof(T));
            }
            out.write(reinterpret_cast<const char*>(buffer), static_cast<std::streamsize>(n * sizeof(T)));
            done += n;
        }
    }
}

// Serves both scalar payloads and the counts of arrays, so a count is always four little-endian
// bytes: 258 is written as 02 01 00 00.
template <class T> void writeValue(std::ostream& out, T value) {
    unsigned char payload[sizeof(T)];
    bytes::storeLittleEndian(value, payload);
    out.write(reinterpret_cast<const char*>(payload), sizeof(T));
}

} // namespace

template <class T> bool KrPacker::putScalar(unsigned char tag, T value) {
    if (!out_)
        return false;
    out_->put(static_cast<char>(tag));
    writeValue(*out_, value);
    return true;
}

// The layout is the tag, the count as int32, then the elements without padding or terminator.
// KrUnpacker::getArray reads in the same order, so a change here must be made there too.
template <class T> bool KrPacker::putArray(unsigned char tag, const T* values, int32_t count) {
    if (!out_)
        return false;
    out_->put(static_cast<char>(tag));
    writeValue(*out_, count);
    // The check must come before the cast to size_t below, where a count of -1 would turn into a
    // huge one.
    if (count < 0)
        return false;
    if (values && count > 0)
        writeElements(*out_, values, static_cast<size_t>(count));
    return true;
}

bool KrPacker::putDouble(double value) {
    return putScalar(TAG_DOUBLE, value);
}
bool KrPacker::putFloat(float value) {
    return putScalar(TAG_FLOAT, value);
}
bool KrPacker::putInt64(int64_t value) {
    return putScalar(TAG_INT64, value);
}
bool KrPacker::putInt32(int32_t value) {
    return putScalar(TAG_INT32, value);
}
bool KrPacker::putBool(bool value) {
    // The bool travels as one byte holding 0 or 1; the decoder takes any other nonzero byte as
    // true as well.
    return putScalar(TAG_BOOL, static_cast<uint8_t>(value ? 1 : 0));
}

bool KrPacker::putDoubleArray(const double* values, int32_t count) {
    return putArray(TAG_DOUBLE_ARRAY, values, count);
}
bool KrPacker::putFloatArray(const float* values, int32_t count) {
    return putArray(TAG_FLOAT_ARRAY, values, count);
}
bool KrPacker::putInt64Array(const int64_t* values, int32_t count) {
    return putArray(TAG_INT64_ARRAY, values, count);
}
bool KrPacker::putInt32Array(const int32_t* values, int32_t count) {
    return putArray(TAG_INT32_ARRAY, values, count);
}
bool KrPacker::putBoolArray(const bool* values, int32_t count) {
    return putArray(TAG_BOOL_ARRAY, values, count);
}
bool KrPacker::putChars(const char* text, int32_t length) {
    return putArray(TAG_CHARS, text, length);
}

bool KrPacker::putString(const char* text) {
    // Null is encoded like an empty text, as the tag and a count of 0, and KrUnpacker::getString
    // returns true with a null pointer for both. The terminator is not written: "ab" has count 2,
    // and the decoder appends the zero itself.
    const size_t length = text ? std::strlen(text) : 0;
    // Checked before anything is written, so a refused text leaves the stream untouched. Without
    // the check, a length of 2147483648 would become negative in the cast to int32_t.
    if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return false;
    return putChars(text, static_cast<int32_t>(length));
}

} // namespace pak
