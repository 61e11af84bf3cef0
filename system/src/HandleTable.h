// The process-wide table behind HANDLE values. A handle is a number that is never reused, so a closed
// or made-up handle is refused instead of reaching a freed object, and an object that another thread
// still waits on stays alive until that wait ends.
#pragma once

#include <krSystem/Synchronisation.h>

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <unordered_map>

namespace sys {

enum class HandleKind { mutex, event, semaphore };

class HandleTable {
public:
    static HandleTable& instance();

    HANDLE add(HandleKind kind, std::shared_ptr<void> object);
    // Null for an unknown handle or one of another kind.
    template <class T> std::shared_ptr<T> find(HANDLE handle, HandleKind kind) {
        return std::static_pointer_cast<T>(findObject(handle, kind));
    }
    bool remove(HANDLE handle, HandleKind kind);

private:
    struct Entry {
        HandleKind kind;
        std::shared_ptr<void> object;
    };
    std::shared_ptr<void> findObject(HANDLE handle, HandleKind kind);

    std::shared_mutex mutex_;
    std::unordered_map<uintptr_t, Entry> entries_;
    uintptr_t next_ = 0x1000;
};

} // namespace sys
