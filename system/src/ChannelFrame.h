// The frame of one message on a channel socket, a sequence of records: a 16-byte header (uint64
// type length, uint64 data length, little-endian), then the type and then the data, each in records
// of at most 64 KiB. An empty part sends no record: an empty record would read as end of stream.
// The reader checks every record against the announced lengths and the caps before it allocates.
#pragma once

#include "KrMessage.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace sys {

constexpr size_t frameHeaderSize = 16;
constexpr size_t frameRecordLimit = 64 * 1024;
constexpr size_t frameTypeCap = 4 * 1024;
constexpr size_t frameDataCap = 16 * 1024 * 1024;
// The rest of a frame must arrive within this time of its header.
constexpr std::chrono::milliseconds frameRestTimeout{5000};

// False at the first record that cannot be sent whole.
bool writeFrame(int socket, const char* type, size_t typeLength, const char* data, size_t dataLength);

struct FrameRead {
    enum class Outcome { message, nothing, broken } outcome = Outcome::nothing;
    std::unique_ptr<KrMessage> message;
};

// Waits up to timeoutMs for a header. Broken: end of stream, a read error, or any record that breaks
// the frame rules; the connection must then be closed, since its stream is out of step.
FrameRead readFrame(int socket, int32_t timeoutMs);

} // namespace sys
