// Records events for tests.
#include <testkit/RecordingAppender.h>

#include <krLogger/ILogEvent.h>

#include <algorithm>

namespace testkit {

// Keeps a copy of each event's level and text, a null text becoming an empty one, with one mutex
// guarding the list. events returns a copy, so callers can walk it without the lock while writes
// go on.
void RecordingAppender::write(const ILogEvent& event) {
    std::lock_guard lock(mutex_);
    events_.push_back({event.level(), event.text() ? event.text() : ""});
}

std::vector<RecordedEvent> RecordingAppender::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

bool RecordingAppender::contains(int level, const std::string& text) const {
    std::lock_guard lock(mutex_);
    return std::find(events_.begin(), events_.end(), RecordedEvent{level, text}) != events_.end();
}

void RecordingAppender::clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

} // namespace testkit
