// Records events for tests.
#include <testkit/RecordingLogger.h>

#include <krLogger/ILogEvent.h>

namespace testkit {

// Hands events to recorder_ and gives their texts back as lists in recorded order. logAndDispose
// deletes the event whatever log returns; null gives false and the delete does nothing.
bool RecordingLogger::log(const ILogEvent* event) {
    if (!event)
        return false;
    recorder_.write(*event);
    return true;
}

bool RecordingLogger::logAndDispose(ILogEvent* event) {
    const bool written = log(event);
    delete event;
    return written;
}

std::vector<std::string> RecordingLogger::texts(int level) const {
    std::vector<std::string> out;
    for (const RecordedEvent& event : recorder_.events())
        if (event.level == level)
            out.push_back(event.text);
    return out;
}

// Covers every level, not just one: "x" at level 2 gives "x", at level 1 "level 1: x".
std::vector<std::string> RecordingLogger::errors() const {
    std::vector<std::string> out;
    for (const RecordedEvent& event : recorder_.events())
        out.push_back(event.level == 2 ? event.text
                                       : "level " + std::to_string(event.level) + ": " + event.text);
    return out;
}

} // namespace testkit
