// Events decoded from remote log payloads.
#include "LogRemoteEvent.h"

#include <cstdio>

// Turns a remote payload into a local log event, or null when decoding fails. The appendText
// overloads change the event's own record and return the event, so calls can be chained.
std::unique_ptr<LogRemoteEvent> LogRemoteEvent::decode(const char* data, size_t size) {
    std::optional<RemoteLogRecord> record = decodeRemoteLogPayload(data, size);
    return record ? std::make_unique<LogRemoteEvent>(std::move(*record)) : nullptr;
}

ILogEvent* LogRemoteEvent::appendText(const std::string& text) {
    record_.text += text;
    return this;
}

ILogEvent* LogRemoteEvent::appendText(const char* text) {
    // A std::string cannot be assigned from a null pointer, so null becomes an empty text.
    record_.text = text ? text : "";
    return this;
}

ILogEvent* LogRemoteEvent::appendText(long value) {
    record_.text += std::to_string(value);
    return this;
}

ILogEvent* LogRemoteEvent::appendText(int value) {
    record_.text += std::to_string(value);
    return this;
}

ILogEvent* LogRemoteEvent::appendText(double value) {
    char number[32];
    // The longest result has 23 characters, such as -1.234567890123456e-308, and fits with its
    // NUL.
    std::snprintf(number, sizeof number, "%.16g", value);
    record_.text += number;
    return this;
}
