// The lock, the two events and the holders of a shared memory block. They live in a shared object of
// their own beside the data ("<name>.sync"), so the data keeps its layout, and are made of
// process-shared, robust pthread mutexes and condition variables on CLOCK_MONOTONIC. The lock is
// recursive for its holder thread; a lock whose holder died is abandoned and freed by the next wait,
// as a library mutex is. The holders are the processes that have the block open (with the start time
// of each, so that a reused pid is not taken for a holder), and the mode its creator gave it.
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

// The holder table of a block, read and changed under the block's guard for as long as it exists.
class SharedHolders {
public:
    explicit SharedHolders(SyncBlock& block);
    ~SharedHolders();
    SharedHolders(const SharedHolders&) = delete;
    SharedHolders& operator=(const SharedHolders&) = delete;

    // The names were removed by the last holder: this block is no longer the one of its name.
    bool gone() const;
    void markGone();
    // Forgets the processes that ended.
    void dropDead();
    bool empty() const;
    // A live process made this lock object and has not started the block yet: an open finds no
    // block, but must leave the names to their maker.
    bool starting() const;
    // Counts one more object of this process; false when the table is full.
    bool add();
    // One object of this process less.
    void remove();
    int32_t creatorMode() const;
    // A block that no live process holds starts again: lock free, events unsignalled, the new
    // creator's mode.
    void reset(int32_t mode);

private:
    SyncBlock& block_;
};

class SharedSync {
public:
    // Joins the block of that object, or, with create, makes it when there is none; null when
    // neither works.
    static std::unique_ptr<SharedSync> attach(const std::string& objectName, bool create);
    SharedSync(const SharedSync&) = delete;
    SharedSync& operator=(const SharedSync&) = delete;

    SharedHolders holders() { return SharedHolders(block_); }

    SharedLock lock;
    SharedEvent toMaster; // "_mst": the opener signals it, the creator waits on it
    SharedEvent toSlave;  // "_slv": the creator signals it, the opener waits on it

private:
    SharedSync(SharedMapping mapping, SyncBlock& block);
    SharedMapping mapping_;
    SyncBlock& block_;
};

} // namespace sys
