// The host's logger in the tests: every event the driver sends goes to a RecordingAppender, so that
// a test can check exact levels and texts in their order.
#pragma once

#include <krLogger/krLogger.h>
#include <testkit/RecordingAppender.h>

#include <string>
#include <vector>

namespace posttest {

class RecordingLogger final : public ILogger {
public:
    const char* name() const override { return "postTests"; }
    bool addAppender(ILogAppender*) override { return false; }
    bool optionalOperation() override { return false; }
    bool log(const ILogEvent* event) override {
        if (event)
            appender.write(*event);
        return event != nullptr;
    }
    bool logAndDispose(ILogEvent* event) override {
        const bool written = log(event);
        delete event;
        return written;
    }

    // The texts of the recorded events; every one must be an error (level 2).
    std::vector<std::string> errors() const {
        std::vector<std::string> texts;
        for (const auto& event : appender.events())
            texts.push_back(event.level == 2 ? event.text
                                             : "level " + std::to_string(event.level) + ": " + event.text);
        return texts;
    }

    testkit::RecordingAppender appender;
};

} // namespace posttest
