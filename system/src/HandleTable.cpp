// Handle numbers for the library's mutexes, events and semaphores.
#include "HandleTable.h"

#include <mutex>

namespace sys {

HandleTable& HandleTable::instance() {
    // Never destroyed: handles may still be closed by other libraries' static destructors.
    static HandleTable* table = new HandleTable;
    return *table;
}

HANDLE HandleTable::add(HandleKind kind, std::shared_ptr<void> object) {
    std::unique_lock lock(mutex_);
    const uintptr_t number = next_;
    next_ += 4;
    entries_.emplace(number, Entry{kind, std::move(object)});
    return reinterpret_cast<HANDLE>(number);
}

std::shared_ptr<void> HandleTable::findObject(HANDLE handle, HandleKind kind) {
    std::shared_lock lock(mutex_);
    const auto found = entries_.find(reinterpret_cast<uintptr_t>(handle));
    if (found == entries_.end() || found->second.kind != kind)
        return nullptr;
    return found->second.object;
}

bool HandleTable::remove(HANDLE handle, HandleKind kind) {
    std::shared_ptr<void> object; // released after the table lock
    std::unique_lock lock(mutex_);
    const auto found = entries_.find(reinterpret_cast<uintptr_t>(handle));
    if (found == entries_.end() || found->second.kind != kind)
        return false;
    object = std::move(found->second.object);
    entries_.erase(found);
    return true;
}

} // namespace sys
