// The "PROGRESS" logger: every event to the status file and the console, errors also to the log file.
#include "Project.h"

#include <new>

namespace brtm {

namespace {
// An appender that finds no memory loses that line; logging never throws at its caller.
void writeTo(ILogAppender* appender, const ILogEvent& event) {
    if (!appender)
        return;
    try {
        appender->write(event);
    } catch (const std::bad_alloc&) {
    }
}
} // namespace

bool Project::ProgressLogger::log(const ILogEvent* event) {
    if (!event)
        return false;
    writeTo(statusFile_, *event);
    writeTo(console_, *event);
    if (event->level() > 1)
        writeTo(logFile_, *event);
    return true;
}

bool Project::ProgressLogger::logAndDispose(ILogEvent* event) {
    log(event);
    delete event;
    return true;
}

} // namespace brtm
