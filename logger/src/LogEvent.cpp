// Events made by the library: the time stamp is the wall clock in seconds since the epoch and the
// source is the id of the thread that made the event.
#include "LogEvent.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <unistd.h>
#include <vector>

#include <krLogger/krLogger.h>

namespace krlog {

namespace {
double wallClockSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}
} // namespace

// The time and thread id are taken here, so they describe the creation of the event, not the
// moment it is written.
LogEvent::LogEvent(int level, std::string text)
    : text_(std::move(text)), level_(level), time_(wallClockSeconds()), source_(gettid()) {}

// The copy keeps the original's time and source, even when another thread clones it. The caller
// owns it.
ILogEvent* LogEvent::clone() const {
    return new LogEvent(*this);
}

ILogEvent* LogEvent::appendText(const std::string& text) {
    text_ += text;
    return this;
}

// A string literal picks this overload rather than the std::string one, so passing a literal
// replaces the whole text. Null empties it.
ILogEvent* LogEvent::appendText(const char* text) {
    text_ = text ? text : "";
    return this;
}

ILogEvent* LogEvent::appendText(long value) {
    text_ += std::to_string(value);
    return this;
}

ILogEvent* LogEvent::appendText(int value) {
    text_ += std::to_string(value);
    return this;
}

ILogEvent* LogEvent::appendText(double value) {
    char buffer[64];
    // Up to 16 significant digits without trailing zeros: 0.5 gives "0.5", where std::to_string
    // would give "0.500000".
    std::snprintf(buffer, sizeof buffer, "%.16g", value);
    text_ += buffer;
    return this;
}

} // namespace krlog

namespace {
std::string formatText(const char* format, va_list args) {
    if (!format)
        return {};
    va_list copy;
    // Measuring consumes an argument list, so the first pass runs on a copy and leaves args intact
    // for the second.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative length is a formatting error; it yields an empty text, as an empty result does.
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length), '\0');
    // The extra byte is for the terminating null, which lands on the string's own terminator.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}
} // namespace

ILogEvent* newEventFrm(int level, const char* format, ...) {
    try {
        va_list args;
        va_start(args, format);
        std::string text = formatText(format, args);
        va_end(args);
        return new krlog::LogEvent(level, std::move(text));
    } catch (const std::bad_alloc&) {
        // Callers may pass this null straight on: sendAndDisposeMsg ignores it and the library's
        // loggers return false for it.
        return nullptr;
    }
}

ILogEvent* newEventStr(int level, const char* text) {
    try {
        return new krlog::LogEvent(level, text ? text : "");
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
