// A log event that arrived over a channel: decoded from a remote log payload and handed to a local
// logger like any other event.
#pragma once

#include "RemoteLogPayload.h"

#include <krLogger/ILogEvent.h>

#include <memory>

class LogRemoteEvent : public virtual ILogEvent {
public:
    explicit LogRemoteEvent(RemoteLogRecord record) : record_(std::move(record)) {}
    // Null when the data is not a payload.
    static std::unique_ptr<LogRemoteEvent> decode(const char* data, size_t size);

    ILogEvent* clone() const override { return new LogRemoteEvent(record_); }
    int32_t category() const override { return record_.category; }
    double time() const override { return record_.time; }
    int64_t source() const override { return record_.source; }
    const char* text() const override { return record_.text.c_str(); }
    int32_t level() const override { return record_.level; }
    void reserved() override {}
    ILogEvent* appendText(const std::string& text) override;
    // Replaces the text.
    ILogEvent* appendText(const char* text) override;
    ILogEvent* appendText(long value) override;
    ILogEvent* appendText(int value) override;
    ILogEvent* appendText(double value) override;

private:
    RemoteLogRecord record_;
};
