// Counts events for benchmarks and fuzz targets.
#include <testkit/CountingLogger.h>

#include <krLogger/ILogEvent.h>

#include <cstdio>

namespace testkit {

// Counts events whose text starts with prefix, an empty prefix matching all, and passes the new
// total to hook. The echo to stderr depends on the level alone, so uncounted events can be printed
// too.
bool CountingLogger::log(const ILogEvent* event) {
    if (!event)
        return false;
    const char* text = event->text() ? event->text() : "";
    if (prefix.empty() || std::string_view(text).starts_with(prefix)) {
        ++count;
        if (hook)
            hook(count);
    }
    if (event->level() >= echoFrom)
        std::fprintf(stderr, "%s: %s\n", name_.c_str(), text);
    return true;
}

bool CountingLogger::logAndDispose(ILogEvent* event) {
    const bool logged = log(event);
    delete event;
    return logged;
}

} // namespace testkit
