// Little-endian packing of remote log events, byte by byte so that the host's order never matters.
#include "RemoteLogPayload.h"

#include <krLogger/ILogEvent.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace {
// Turns a log record into a flat string of bytes and back. The encoder appends the header fields
// in a fixed order, which puts category at byte 0, time at 4, source at 12 and level at 20, with
// the text from 24 on. The decoder reads from those same offsets, so the two functions and
// kRemoteLogHeaderSize must change together.
template <class Unsigned> void putLittleEndian(std::string& out, Unsigned value) {
    for (size_t i = 0; i < sizeof(Unsigned); ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

template <class Unsigned> Unsigned getLittleEndian(const char* data) {
    Unsigned value = 0;
    // The step through unsigned char keeps a byte of 0x80 or more from sign-extending over the
    // higher bytes.
    for (size_t i = 0; i < sizeof(Unsigned); ++i)
        value |= static_cast<Unsigned>(static_cast<unsigned char>(data[i])) << (8 * i);
    return value;
}
} // namespace

std::string encodeRemoteLogPayload(const RemoteLogRecord& record) {
    std::string payload;
    payload.reserve(kRemoteLogHeaderSize + record.text.size() + 1);
    putLittleEndian(payload, static_cast<uint32_t>(record.category));
    putLittleEndian(payload, std::bit_cast<uint64_t>(record.time));
    putLittleEndian(payload, static_cast<uint64_t>(record.source));
    putLittleEndian(payload, static_cast<uint32_t>(record.level));
    // A text holding a 0 byte ends there, as the reader reads it.
    payload.append(record.text.c_str());
    payload.push_back('\0');
    return payload;
}

std::string encodeRemoteLogPayload(const ILogEvent& event) {
    return encodeRemoteLogPayload(
        {event.category(), event.time(), event.source(), event.level(), event.text() ? event.text() : ""});
}

std::optional<RemoteLogRecord> decodeRemoteLogPayload(const char* data, size_t size) {
    // The smallest payload accepted is 25 bytes, a header with an empty text.
    if (!data || size < kRemoteLogHeaderSize + 1)
        return std::nullopt;
    const char* text = data + kRemoteLogHeaderSize;
    // The search is bounded by the bytes left after the header; whatever follows the first 0 byte
    // is ignored.
    const void* terminator = std::memchr(text, '\0', size - kRemoteLogHeaderSize);
    if (!terminator)
        return std::nullopt;
    RemoteLogRecord record;
    record.category = static_cast<int32_t>(getLittleEndian<uint32_t>(data));
    record.time = std::bit_cast<double>(getLittleEndian<uint64_t>(data + 4));
    record.source = static_cast<int64_t>(getLittleEndian<uint64_t>(data + 12));
    // A received level of 7 becomes 2, and -1 becomes 0.
    record.level = std::clamp(static_cast<int32_t>(getLittleEndian<uint32_t>(data + 20)), 0, 2);
    record.text.assign(text, static_cast<const char*>(terminator));
    return record;
}
