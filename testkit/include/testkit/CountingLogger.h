// A logger of a benchmark or fuzz target alone: it counts the events (or those whose text starts with
// a prefix), calls a hook on each one counted, and shows the events of a level or above on standard
// error. Nothing is kept, so a run of any length costs no memory.
#pragma once

#include <krLogger/ILogger.h>

#include <cstddef>
#include <functional>
#include <string>

namespace testkit {

class CountingLogger final : public ILogger {
public:
    explicit CountingLogger(std::string name = "test") : name_(std::move(name)) {}
    const char* name() const override { return name_.c_str(); }
    bool addAppender(ILogAppender*) override { return false; }
    bool optionalOperation() override { return false; }
    bool log(const ILogEvent* event) override;
    bool logAndDispose(ILogEvent* event) override;

    // Only events whose text starts with this are counted; empty counts every event.
    std::string prefix;
    // Called with the count after each counted event.
    std::function<void(std::size_t)> hook;
    // Events of this level or above are shown (3: none).
    int echoFrom = 1;
    std::size_t count = 0;

private:
    std::string name_;
};

} // namespace testkit
