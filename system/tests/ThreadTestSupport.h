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

// A hand-made IThread that reports a chosen id and state, as a program may register its main thread.
class FixedThread : public IThread {
public:
    explicit FixedThread(uint32_t id, int32_t state = RUNNING) : id_(id), state_(state) {}
    int32_t state() const override { return state_; }
    uint32_t id() const override { return id_; }
    bool start(bool) override { return false; }
    int32_t suspend(int32_t) override { return state_; }
    int32_t resume() override { return state_; }
    int32_t stop(int32_t) override { return state_; }
    int32_t kill(int32_t) override { return state_; }
    bool terminate() override { return false; }
    bool lockSuspension(int32_t) override { return true; }
    bool unlockSuspension() override { return true; }
    bool waitForEnd(int32_t) override { return true; }

private:
    uint32_t id_;
    int32_t state_;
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
