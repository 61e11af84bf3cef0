// Events of the driver on standard error, one line each, with their level. They quote names from the
// file, so they are made printable.
#include "ConsoleLogger.h"

#include "PrintableText.h"

#include <cstdio>

namespace resultHost {

bool ConsoleLogger::log(const ILogEvent* event) {
    if (!event)
        return false;
    const int level = event->level();
    if (level >= 2)
        ++errors_;
    else if (level == 1)
        ++warnings_;
    const std::string text = printable(event->text());
    std::fprintf(stderr, "%s: %s\n", level >= 2 ? "error" : level == 1 ? "warning" : "info", text.c_str());
    std::fflush(stderr);
    return true;
}

bool ConsoleLogger::logAndDispose(ILogEvent* event) {
    const bool written = log(event);
    delete event;
    return written;
}

} // namespace resultHost
