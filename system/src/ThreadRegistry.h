// The process-wide registry of registered threads: a map from OS thread id to IThread (not owned),
// under one mutex that is taken without a suspension guard. Lock order: the registry before any
// thread's park lock, never the other way round.
#pragma once

#include <krSystem/IThread.h>

#include "Deadline.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

class ThreadRegistry {
public:
    static ThreadRegistry& instance();

    // Under the id the thread reports; an id already present keeps its entry.
    bool insert(IThread* thread);
    // Only the thread's own entry is erased.
    bool erase(IThread* thread);
    bool erase(int32_t id, IThread* thread);
    IThread* find(int32_t id);
    size_t size();
    // Calls visit for every entry in ascending id order, under the registry mutex.
    void forEach(const std::function<void(int32_t, IThread*)>& visit);
    // Waits until none of these entries is left, or the deadline passes.
    void waitUntilGone(const std::vector<std::pair<int32_t, IThread*>>& entries,
                       const sys::Deadline& deadline);
    // Changes with every insert and erase, so callers may cache a lookup.
    uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

private:
    bool eraseLocked(std::unique_lock<std::mutex>& lock, int32_t id, IThread* thread);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<int32_t, IThread*> threads_;
    std::atomic<uint64_t> generation_{0};
};

namespace sys {
// The IThread registered under the calling thread's OS id, or null.
IThread* currentRegisteredThread();
// The calling thread's OS id (gettid).
uint32_t currentOsThreadId();
} // namespace sys
