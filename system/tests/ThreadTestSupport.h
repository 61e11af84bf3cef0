// Shared pieces of the thread tests: a KrThread that runs a function, and bounded polling.
#pragma once

#include <krSystem/KrThread.h>

#include <chrono>
#include <functional>
#include <thread>

namespace systemtests {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

class LambdaThread : public KrThread {
public:
    using Body = std::function<void(LambdaThread&)>;
    explicit LambdaThread(Body body) : body_(std::move(body)) {}
    // A test that failed half-way must not leave the thread running on a destroyed object.
    ~LambdaThread() override {
        if (state() != CREATED && state() != ENDED)
            terminate();
        waitForEnd(-1);
    }
    // The thread goes on while it is running or held in a suspension.
    bool alive() const {
        const int32_t s = state();
        return s == RUNNING || s == SUSPENDING || s == SUSPENDED;
    }

protected:
    void run() override { body_(*this); }
    void setState(int32_t state) override { state_ = state; }

private:
    Body body_;
};

// True as soon as the condition holds; false when it still fails after the limit.
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s) {
    const auto end = SteadyClock::now() + limit;
    while (!condition()) {
        if (SteadyClock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

inline long long millisecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

} // namespace systemtests
