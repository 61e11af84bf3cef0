// The "PROGRESS" logger: every event to the status file and the console, errors also to the log file.
#include "Project.h"

namespace brtm {

bool Project::ProgressLogger::log(const ILogEvent* event) {
    if (!event)
        return false;
    for (ILogAppender* appender : {statusFile_, console_})
        if (appender)
            appender->write(*event);
    if (event->level() > 1 && logFile_)
        logFile_->write(*event);
    return true;
}

bool Project::ProgressLogger::logAndDispose(ILogEvent* event) {
    log(event);
    delete event;
    return true;
}

} // namespace brtm
