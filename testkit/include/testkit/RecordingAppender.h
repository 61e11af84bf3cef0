// An appender that records the level and text of every event it is given, so that tests can
// check exact messages.
#pragma once

#include <krLogger/ILogAppender.h>

#include <mutex>
#include <string>
#include <vector>

namespace testkit {

struct RecordedEvent {
    int level;
    std::string text;
    bool operator==(const RecordedEvent&) const = default;
};

class RecordingAppender final : public ILogAppender {
public:
    void write(const ILogEvent& event) override;
    void setOption(int) override {}
    void addFilter(ILogFilter*) override {}

    std::vector<RecordedEvent> events() const;
    bool contains(int level, const std::string& text) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<RecordedEvent> events_;
};

} // namespace testkit
