// The end of a library wait, on the monotonic clock. A negative timeout waits without limit, as the
// design's INFINITE (-1) does; other negative values would be waits of many days there.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace sys {

using Clock = std::chrono::steady_clock;

class Deadline {
public:
    explicit Deadline(int32_t timeoutMs)
        : unlimited_(timeoutMs < 0),
          at_(Clock::now() + std::chrono::milliseconds(unlimited_ ? 0 : timeoutMs)) {}
    static Deadline after(std::chrono::milliseconds time) {
        return Deadline(static_cast<int32_t>(time.count()));
    }

    bool unlimited() const { return unlimited_; }
    bool passed() const { return !unlimited_ && Clock::now() >= at_; }
    Clock::time_point at() const { return at_; }

    // Milliseconds for poll(2): -1 without limit, else the rest rounded up, 0 once passed.
    int pollTimeout() const {
        if (unlimited_)
            return -1;
        const auto rest = at_ - Clock::now();
        if (rest <= Clock::duration::zero())
            return 0;
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(rest).count());
    }

    // Waits until the predicate holds or the deadline passes; returns the predicate.
    template <class Predicate>
    bool wait(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
              Predicate predicate) const {
        if (unlimited_) {
            condition.wait(lock, predicate);
            return true;
        }
        return condition.wait_until(lock, at_, predicate);
    }

private:
    bool unlimited_;
    Clock::time_point at_;
};

} // namespace sys
