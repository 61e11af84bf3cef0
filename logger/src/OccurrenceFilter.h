// The "Occurrence" filter. In the framework its settings bound how often one message may repeat;
// this system relies on every message reaching its file, so our filter keeps the settings for
// what they are and lets every event pass.
#pragma once

#include <krLogger/ILogAppender.h>

namespace krlog {

class OccurrenceFilter final : public ILogFilter {
public:
    OccurrenceFilter(int first, int second, int third, double ratio)
        : first_(first), second_(second), third_(third), ratio_(ratio) {}

    bool accepts(const ILogEvent&) override { return true; }

private:
    [[maybe_unused]] int first_;
    [[maybe_unused]] int second_;
    [[maybe_unused]] int third_;
    [[maybe_unused]] double ratio_;
};

} // namespace krlog
