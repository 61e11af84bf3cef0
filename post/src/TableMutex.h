// The one krSystem mutex of a table, and a guard that holds it for one operation. The mutex is
// re-entrant, so a locked operation may call another locked operation of the same table.
#pragma once

#include <krSystem/Synchronisation.h>

#include <new>

namespace cae::post {

class TableMutex {
public:
    // A table cannot live unguarded: no mutex is an allocation failure.
    TableMutex() : handle_(krCreateMutex()) {
        if (!handle_)
            throw std::bad_alloc();
    }
    ~TableMutex() { krCloseMutex(handle_); }
    TableMutex(const TableMutex&) = delete;
    TableMutex& operator=(const TableMutex&) = delete;

    // A mutex abandoned by a thread that ended while holding it is free again: the second wait takes it.
    bool lock() const { return krWaitForMutex(handle_, -1) || krWaitForMutex(handle_, -1); }
    bool unlock() const { return krReleaseMutex(handle_); }

private:
    HANDLE handle_;
};

class TableGuard {
public:
    explicit TableGuard(const TableMutex& mutex) : mutex_(mutex), locked_(mutex.lock()) {}
    ~TableGuard() {
        if (locked_)
            mutex_.unlock();
    }
    TableGuard(const TableGuard&) = delete;
    TableGuard& operator=(const TableGuard&) = delete;

private:
    const TableMutex& mutex_;
    const bool locked_;
};

} // namespace cae::post
