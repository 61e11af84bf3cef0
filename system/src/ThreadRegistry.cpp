// The registry of registered threads and the exported functions that reach it.
#include "ThreadRegistry.h"

#include <krSystem/Threads.h>

#include <unistd.h>

ThreadRegistry& ThreadRegistry::instance() {
    // Kept until the process ends, also past the static destructors of other libraries.
    static ThreadRegistry* registry = new ThreadRegistry;
    return *registry;
}

bool ThreadRegistry::insert(IThread* thread) {
    std::lock_guard lock(mutex_);
    const bool inserted = threads_.emplace(static_cast<int32_t>(thread->id()), thread).second;
    // A refused duplicate leaves the map unchanged, so cached lookups stay valid and the
    // generation need not move.
    if (inserted)
        generation_.fetch_add(1, std::memory_order_acq_rel);
    return inserted;
}

bool ThreadRegistry::erase(IThread* thread) {
    std::unique_lock lock(mutex_);
    return eraseLocked(lock, static_cast<int32_t>(thread->id()), thread);
}

// The id comes from the caller, so the thread object is only compared, never dereferenced; the
// overload above calls id() on it and needs it alive.
bool ThreadRegistry::erase(int32_t id, IThread* thread) {
    std::unique_lock lock(mutex_);
    return eraseLocked(lock, id, thread);
}

bool ThreadRegistry::eraseLocked(std::unique_lock<std::mutex>& lock, int32_t id, IThread* thread) {
    const auto found = threads_.find(id);
    // Guards against a reused id: if 700 now maps to B, a late erase of (700, A) returns false and
    // B stays.
    if (found == threads_.end() || found->second != thread)
        return false;
    threads_.erase(found);
    generation_.fetch_add(1, std::memory_order_acq_rel);
    // Unlocked first, so a waiter woken by the notify does not block at once on the mutex.
    lock.unlock();
    changed_.notify_all();
    return true;
}

IThread* ThreadRegistry::find(int32_t id) {
    std::lock_guard lock(mutex_);
    const auto found = threads_.find(id);
    return found == threads_.end() ? nullptr : found->second;
}

size_t ThreadRegistry::size() {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

void ThreadRegistry::forEach(const std::function<void(int32_t, IThread*)>& visit) {
    // visit must not call a registry method that locks mutex_: the mutex is not recursive, so the
    // thread would deadlock on itself.
    std::lock_guard lock(mutex_);
    for (const auto& [id, thread] : threads_)
        visit(id, thread);
}

void ThreadRegistry::waitUntilGone(const std::vector<std::pair<int32_t, IThread*>>& entries,
                                   const sys::Deadline& deadline) {
    std::unique_lock lock(mutex_);
    deadline.wait(changed_, lock, [&] {
        for (const auto& [id, thread] : entries) {
            const auto found = threads_.find(id);
            // An id now held by another object counts as gone; the pointers are only compared, as
            // their objects may already be destroyed.
            if (found != threads_.end() && found->second == thread)
                return false;
        }
        return true;
    });
}

namespace sys {

uint32_t currentOsThreadId() {
    thread_local const uint32_t id = static_cast<uint32_t>(gettid());
    return id;
}

IThread* currentRegisteredThread() {
    // Every library mutex wait asks; the cached answer holds until the registry changes.
    thread_local uint64_t cachedGeneration = ~uint64_t{0};
    thread_local IThread* cached = nullptr;
    auto& registry = ThreadRegistry::instance();
    // Read before the lookup: a change in between files a newer answer under an older number,
    // which costs one more lookup. Read afterwards, a stale answer could be kept under the new
    // number.
    const uint64_t generation = registry.generation();
    // The cached number starts at the largest uint64_t and the counter at 0, so a thread's first
    // call does the lookup; a null answer is cached too.
    if (generation != cachedGeneration) {
        cached = registry.find(static_cast<int32_t>(currentOsThreadId()));
        cachedGeneration = generation;
    }
    return cached;
}

} // namespace sys

extern "C" {

int32_t krRegisterThread(IThread* thread) {
    if (!thread)
        return 0;
    ThreadRegistry::instance().insert(thread);
    return 1;
}

int32_t krReleaseThread(IThread* thread) {
    if (!thread)
        return 0;
    ThreadRegistry::instance().erase(thread);
    return 1;
}

IThread* krGetCurrentThread() {
    return ThreadRegistry::instance().find(static_cast<int32_t>(sys::currentOsThreadId()));
}

uint32_t krGetCurrentThreadId() {
    if (IThread* thread = krGetCurrentThread())
        return thread->id();
    return sys::currentOsThreadId();
}

} // extern "C"
