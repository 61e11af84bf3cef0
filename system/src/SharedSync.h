// The lock and the two events of a shared memory block. They live in a shared object of their own
// beside the data ("<name>.sync"), so the data keeps its layout, and are made of process-shared,
// robust pthread mutexes and condition variables on CLOCK_MONOTONIC. The lock is recursive for its
// holder thread; a lock whose holder died is abandoned and freed by the next wait, as a library
// mutex is.
#pragma once

#include "LibraryMutex.h"
#include "SharedMapping.h"

#include <cstdint>
#include <memory>
#include <string>

namespace sys {

struct SyncBlock;

class SharedLock final : public RecursiveLock {
public:
    explicit SharedLock(SyncBlock& block) : block_(block) {}
    Wait lock(int32_t timeoutMs) override;
    bool unlock() override;

private:
    SyncBlock& block_;
};

class SharedEvent {
public:
    SharedEvent(SyncBlock& block, bool toMaster) : block_(block), toMaster_(toMaster) {}
    bool wait(int32_t timeoutMs);
    void signal();

private:
    SyncBlock& block_;
    bool toMaster_;
};

class SharedSync {
public:
    // Makes the block or joins the one there; null when neither works.
    static std::unique_ptr<SharedSync> attach(const std::string& objectName);
    SharedSync(const SharedSync&) = delete;
    SharedSync& operator=(const SharedSync&) = delete;
    // True for the last object of any process to leave: the names should then be removed.
    bool detach();

    SharedLock lock;
    SharedEvent toMaster; // "_mst": the opener signals it, the creator waits on it
    SharedEvent toSlave;  // "_slv": the creator signals it, the opener waits on it

private:
    SharedSync(SharedMapping mapping, SyncBlock& block);
    SharedMapping mapping_;
};

} // namespace sys
