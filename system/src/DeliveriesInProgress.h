// The deliveries under way, by target (a connection of a bus, a handler of a connection) and thread,
// so that removing a target can wait until no delivery to it runs any more. Deliveries run outside
// every lock of the bus, so this is what keeps a target alive while it is being delivered to. A
// thread never waits for its own deliveries: a handler may remove, even delete, its own target.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace sys::eventbus {

class DeliveriesInProgress {
public:
    // One delivery to the target on this thread, from construction to destruction.
    class Delivery {
    public:
        Delivery(DeliveriesInProgress& deliveries, const void* target)
            : deliveries_(deliveries), target_(target) {
            deliveries_.begin(target_);
        }
        ~Delivery() { deliveries_.end(target_); }
        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;

    private:
        DeliveriesInProgress& deliveries_;
        const void* target_;
    };

    // Returns once no other thread delivers to the target. The caller has made sure that no new
    // delivery to it starts.
    void waitForOthers(const void* target) {
        std::unique_lock lock(mutex_);
        const auto self = std::this_thread::get_id();
        ended_.wait(lock, [&] {
            const auto [first, last] = running_.equal_range(target);
            for (auto it = first; it != last; ++it)
                if (it->second != self)
                    return false;
            return true;
        });
    }

private:
    void begin(const void* target) {
        std::lock_guard lock(mutex_);
        running_.emplace(target, std::this_thread::get_id());
    }
    void end(const void* target) {
        std::lock_guard lock(mutex_);
        const auto [first, last] = running_.equal_range(target);
        for (auto it = first; it != last; ++it)
            if (it->second == std::this_thread::get_id()) {
                running_.erase(it);
                break;
            }
        ended_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable ended_;
    std::multimap<const void*, std::thread::id> running_;
};

} // namespace sys::eventbus
