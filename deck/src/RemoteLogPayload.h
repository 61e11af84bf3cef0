// The data of one "RemoteLogMessage" channel message: a fixed little-endian header (category
// int32, time stamp float64, source int64, level int32) and the text with a terminating 0 byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class ILogEvent;

constexpr const char* kRemoteLogMessageType = "RemoteLogMessage";
constexpr size_t kRemoteLogHeaderSize = 24;

struct RemoteLogRecord {
    int32_t category = 0;
    double time = 0.0;
    int64_t source = 0;
    int32_t level = 0;
    std::string text;
};

std::string encodeRemoteLogPayload(const RemoteLogRecord& record);
std::string encodeRemoteLogPayload(const ILogEvent& event);

// None for data shorter than the header and a 0 byte, or without a 0 byte after the header; the
// level is clamped to 0..2.
std::optional<RemoteLogRecord> decodeRemoteLogPayload(const char* data, size_t size);
