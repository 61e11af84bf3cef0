// The logger that the host hands to the driver: every event goes to standard error, and the errors
// and warnings are counted, so that the host can tell a failed load from a load that found no row.
#pragma once

#include <krLogger/krLogger.h>

#include <cstddef>

namespace resultHost {

class ConsoleLogger final : public ILogger {
public:
    const char* name() const override { return "resultHost"; }
    bool addAppender(ILogAppender*) override { return false; }
    bool optionalOperation() override { return false; }
    bool log(const ILogEvent* event) override;
    bool logAndDispose(ILogEvent* event) override;

    // Errors, and warnings such as an incomplete file: either means the file was not read whole.
    size_t problemCount() const { return errors_ + warnings_; }

private:
    size_t errors_ = 0;
    size_t warnings_ = 0;
};

} // namespace resultHost
