// A logger of a test alone (not in the logging library's registry) that records the level and text
// of every event, so that a test can check exact messages in their order. Safe for several threads.
#pragma once

#include <testkit/RecordingAppender.h>

#include <krLogger/ILogger.h>

#include <string>
#include <vector>

namespace testkit {

class RecordingLogger final : public ILogger {
public:
    explicit RecordingLogger(std::string name = "test") : name_(std::move(name)) {}
    const char* name() const override { return name_.c_str(); }
    bool addAppender(ILogAppender*) override { return false; }
    bool optionalOperation() override { return false; }
    // False for a null event.
    bool log(const ILogEvent* event) override;
    bool logAndDispose(ILogEvent* event) override;

    std::vector<RecordedEvent> events() const { return recorder_.events(); }
    bool contains(int level, const std::string& text) const { return recorder_.contains(level, text); }
    // The texts of the events of one level, in order.
    std::vector<std::string> texts(int level) const;
    // Every text in order, those that are not errors (level 2) prefixed with "level N: ".
    std::vector<std::string> errors() const;
    void clear() { recorder_.clear(); }

private:
    std::string name_;
    RecordingAppender recorder_;
};

} // namespace testkit
