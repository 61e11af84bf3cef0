// The library's own event: what newEventFrm and newEventStr return.
#pragma once

#include <krLogger/ILogEvent.h>

namespace krlog {

// Holds no lock: the appendText overloads change the text in place and return this event for
// chaining, so one thread at a time may modify it.
class LogEvent final : public ILogEvent {
public:
    LogEvent(int level, std::string text);

    ILogEvent* clone() const override;
    int32_t category() const override { return category_; }
    double time() const override { return time_; }
    int64_t source() const override { return source_; }
    // The pointer is good until the next appendText or the event's destruction; copy the text to
    // keep it longer.
    const char* text() const override { return text_.c_str(); }
    int32_t level() const override { return level_; }
    void reserved() override {}
    ILogEvent* appendText(const std::string& text) override;
    ILogEvent* appendText(const char* text) override;
    ILogEvent* appendText(long value) override;
    ILogEvent* appendText(int value) override;
    ILogEvent* appendText(double value) override;

private:
    std::string text_;
    // Nothing assigns it after this, so the library's events report category 0.
    int32_t category_ = 0;
    // Stored as given, without a range check.
    int32_t level_;
    double time_;
    int64_t source_;
};

} // namespace krlog
