// The recursive, timed library mutex and the per-thread tokens that tell a live owner from a thread
// that ended while it held the mutex.
#include "LibraryMutex.h"

#include "Deadline.h"

#include <algorithm>
#include <atomic>

namespace sys {

struct ThreadToken {
    std::atomic<bool> alive{true};
};

namespace {

struct TokenHolder {
    std::shared_ptr<ThreadToken> token = std::make_shared<ThreadToken>();
    ~TokenHolder() { token->alive = false; }
};

const std::shared_ptr<ThreadToken>& currentThreadToken() {
    thread_local TokenHolder holder;
    return holder.token;
}

std::atomic<uint64_t> nextSerial{1};

// A waiter looks at its owner this often, so an abandoned mutex is noticed without a signal.
constexpr auto abandonedCheck = std::chrono::milliseconds(100);

} // namespace

RecursiveLock::RecursiveLock() : serial_(nextSerial.fetch_add(1)) {}

RecursiveLock::Wait LibraryMutex::lock(int32_t timeoutMs) {
    const auto& me = currentThreadToken();
    const Deadline deadline(timeoutMs);
    std::unique_lock lock(mutex_);
    if (owner_ == me) {
        ++depth_;
        return Wait::acquired;
    }
    for (;;) {
        if (!owner_) {
            owner_ = me;
            depth_ = 1;
            return Wait::acquired;
        }
        if (!owner_->alive) {
            owner_.reset();
            depth_ = 0;
            released_.notify_all();
            return Wait::abandoned;
        }
        if (deadline.passed())
            return Wait::timedOut;
        const auto check = Clock::now() + abandonedCheck;
        released_.wait_until(lock, deadline.unlimited() ? check : std::min(check, deadline.at()));
    }
}

bool LibraryMutex::unlock() {
    const auto& me = currentThreadToken();
    std::lock_guard lock(mutex_);
    if (owner_ != me || depth_ == 0)
        return false;
    if (--depth_ == 0) {
        owner_.reset();
        released_.notify_all();
    }
    return true;
}

} // namespace sys
