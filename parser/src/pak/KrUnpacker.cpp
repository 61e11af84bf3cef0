// The tagged decoder. Counts come from outside and are never trusted: a count is checked against the
// bytes a seekable stream still holds before anything is allocated, and read in bounded chunks when
// the stream cannot tell.
#include "ByteOrder.h"

#include <krParser/pak/KrUnpacker.h>
#include <krParser/pak/Tags.h>

#include <algorithm>
#include <cstring>
#include <istream>
#include <memory>
#include <new>

namespace pak {

IUnpacker::~IUnpacker() = default;

KrUnpacker::KrUnpacker(std::istream* in) : in_(in) {}

namespace {

// Up to this many bytes an array is allocated at once without asking the stream how much it holds;
// on a stream that cannot tell, longer arrays grow by doubling from here as their bytes arrive.
constexpr uint64_t DIRECT_READ_BYTES = uint64_t(1) << 20;

enum class Room { enough, tooLittle, unknown };

Room roomFor(std::istream* in, uint64_t bytes) {
    std::streambuf* buffer = in->rdbuf();
    if (!buffer)
        return Room::tooLittle;
    const std::streamsize buffered = buffer->in_avail();
    if (buffered > 0 && static_cast<uint64_t>(buffered) >= bytes)
        return Room::enough;
    // The stream buffer is asked directly, so a stream that cannot seek keeps its state.
    const auto invalid = std::streambuf::pos_type(std::streambuf::off_type(-1));
    const auto here = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (here == invalid)
        return Room::unknown;
    const auto end = buffer->pubseekoff(0, std::ios_base::end, std::ios_base::in);
    buffer->pubseekpos(here, std::ios_base::in);
    if (end == invalid)
        return Room::unknown;
    return end - here >= static_cast<std::streamoff>(bytes) ? Room::enough : Room::tooLittle;
}

template <class T> void normaliseBools(T* values, size_t count) {
    if constexpr (std::is_same_v<T, bool>) {
        // The bytes came from outside: look at them as bytes, never as bool objects.
        const unsigned char* raw = reinterpret_cast<const unsigned char*>(values);
        for (size_t i = 0; i < count; ++i)
            values[i] = raw[i] != 0;
    }
}

} // namespace

bool KrUnpacker::mayHold(uint64_t bytes) const {
    return in_ && roomFor(in_, bytes) != Room::tooLittle;
}

bool KrUnpacker::readTag(unsigned char tag) {
    const int byte = in_->get();
    return byte == static_cast<int>(tag);
}

bool KrUnpacker::readBytes(void* target, size_t size) {
    if (size == 0)
        return true;
    in_->read(static_cast<char*>(target), static_cast<std::streamsize>(size));
    return static_cast<size_t>(in_->gcount()) == size;
}

template <class T> bool KrUnpacker::getScalar(unsigned char tag, T* value) {
    if (!in_ || !value || !readTag(tag))
        return false;
    unsigned char payload[sizeof(T)];
    if (!readBytes(payload, sizeof(T)))
        return false;
    if constexpr (std::is_same_v<T, bool>)
        *value = payload[0] != 0;
    else
        *value = bytes::loadLittleEndian<T>(payload);
    return true;
}

// Not value-initialised: every element is read before the buffer is handed out, or it is freed.
template <class T> static std::unique_ptr<T[]> allocateElements(size_t count) {
    return std::unique_ptr<T[]>(new T[count]);
}

// count elements and `terminators` zero elements after them, or null on a short read or a count the
// stream cannot hold.
template <class T> T* KrUnpacker::readElements(int32_t count, size_t terminators) {
    const size_t n = static_cast<size_t>(count);
    const uint64_t total = static_cast<uint64_t>(n) * sizeof(T);
    const Room room = total <= DIRECT_READ_BYTES ? Room::enough : roomFor(in_, total);
    if (room == Room::tooLittle)
        return nullptr;
    std::unique_ptr<T[]> elements;
    if (room == Room::enough) {
        elements = allocateElements<T>(n + terminators);
        if (!readBytes(elements.get(), n * sizeof(T)))
            return nullptr;
    } else {
        size_t capacity = 0;
        for (size_t done = 0; done < n;) {
            if (done == capacity) {
                const size_t grown =
                    std::min(n, std::max<size_t>(capacity * 2, DIRECT_READ_BYTES / sizeof(T)));
                auto larger = allocateElements<T>(grown + (grown == n ? terminators : 0));
                if (done > 0)
                    std::memcpy(static_cast<void*>(larger.get()), elements.get(), done * sizeof(T));
                elements = std::move(larger);
                capacity = grown;
            }
            if (!readBytes(elements.get() + done, (capacity - done) * sizeof(T)))
                return nullptr;
            done = capacity;
        }
    }
    bytes::fromLittleEndianInPlace(elements.get(), n);
    normaliseBools(elements.get(), n);
    for (size_t i = 0; i < terminators; ++i)
        elements[n + i] = T{};
    return elements.release();
}

template <class T>
bool KrUnpacker::getArray(unsigned char tag, T** values, int32_t* count, size_t terminators) {
    if (!in_ || !values || !count || !readTag(tag))
        return false;
    *values = nullptr;
    *count = 0;
    int32_t n = 0;
    unsigned char payload[sizeof(int32_t)];
    if (!readBytes(payload, sizeof payload))
        return false;
    n = bytes::loadLittleEndian<int32_t>(payload);
    if (n < 0)
        return false;
    if (n == 0)
        return true;
    T* elements = nullptr;
    try {
        elements = readElements<T>(n, terminators);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!elements)
        return false;
    *values = elements;
    *count = n;
    return true;
}

bool KrUnpacker::getDoubleArray(double** values, int32_t* count) {
    return getArray(TAG_DOUBLE_ARRAY, values, count, 0);
}
bool KrUnpacker::getFloatArray(float** values, int32_t* count) {
    return getArray(TAG_FLOAT_ARRAY, values, count, 0);
}
bool KrUnpacker::getInt64Array(int64_t** values, int32_t* count) {
    return getArray(TAG_INT64_ARRAY, values, count, 0);
}
bool KrUnpacker::getInt32Array(int32_t** values, int32_t* count) {
    return getArray(TAG_INT32_ARRAY, values, count, 0);
}
bool KrUnpacker::getBoolArray(bool** values, int32_t* count) {
    return getArray(TAG_BOOL_ARRAY, values, count, 0);
}
bool KrUnpacker::getChars(char** text, int32_t* length) {
    return getArray(TAG_CHARS, text, length, 1);
}

bool KrUnpacker::getString(char** text) {
    int32_t length = 0;
    return getChars(text, &length);
}

bool KrUnpacker::getDouble(double* value) {
    return getScalar(TAG_DOUBLE, value);
}
bool KrUnpacker::getFloat(float* value) {
    return getScalar(TAG_FLOAT, value);
}
bool KrUnpacker::getInt64(int64_t* value) {
    return getScalar(TAG_INT64, value);
}
bool KrUnpacker::getInt32(int32_t* value) {
    return getScalar(TAG_INT32, value);
}
bool KrUnpacker::getBool(bool* value) {
    return getScalar(TAG_BOOL, value);
}

} // namespace pak
