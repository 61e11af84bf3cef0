/*
 * Every event is counted and handed to the hook before its level is checked, so events that print
 * nothing count too; names other than PROGRESS share the solver logger.
 */
#include "BenchProject.h"

#include <cstdio>
#include <cstring>

namespace bench {

bool CountingLogger::log(const ILogEvent* event) {
    ++count;
    if (hook)
        hook(count);
    if (event->level() > 0)
        std::fprintf(stderr, "%s: %s\n", name_, event->text());
    return true;
}

bool CountingLogger::logAndDispose(ILogEvent* event) {
    log(event);
    delete event;
    return true;
}

ILogger* BenchProject::getLogger(const char* name) {
    return std::strcmp(name, "PROGRESS") == 0 ? &progress : &solver;
}

} // namespace bench
