// Events of the driver on standard error, one line each, with their level.
#include "ConsoleLogger.h"

#include <cstdio>

namespace resultHost {

bool ConsoleLogger::log(const ILogEvent* event) {
    if (!event)
        return false;
    const int level = event->level();
    if (level >= 2)
        ++errors_;
    const char* text = event->text();
    std::fprintf(stderr, "%s: %s\n",
                 level >= 2   ? "error"
                 : level == 1 ? "warning"
                              : "info",
                 text ? text : "");
    std::fflush(stderr);
    return true;
}

bool ConsoleLogger::logAndDispose(ILogEvent* event) {
    const bool written = log(event);
    delete event;
    return written;
}

} // namespace resultHost
