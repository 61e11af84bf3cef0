// Named blocks of memory shared between processes of one user: one process creates a block, others
// open it by name. A lock guards every copy into and out of the block (with the suspension guard of
// the library's mutexes), and an 8-byte header before the data records how many bytes the last
// writer meant to store. A shared channel adds two events with which each side tells the other that
// it wrote. On Linux a block is a POSIX shared memory object of mode 0600 whose name carries the
// user's id. Its lock object beside it records the processes that hold the block (at most 128) and
// the mode its creator gave it. A block goes when its last live holder goes: a process that died
// with the block open is dropped by the next create, open or destruction of any object of that name,
// so its names leave /dev/shm and a later create starts the block afresh.
#pragma once

#include <krSystem/Export.h>

#include <cstddef>
#include <cstdint>

namespace sys::ipc {

// Mode flags; without the writable bit a block is read-only.
enum SharedMemMode : int32_t { SHARED_MEM_READ_ONLY = 0, SHARED_MEM_WRITABLE = 4 };

class KR_SYSTEM_API ISharedMem {
public:
    // Unmaps and closes everything.
    virtual ~ISharedMem();
    virtual size_t capacity() const = 0;
    virtual const char* name() const = 0;
    virtual int32_t mode() const = 0;
    // Maps the block that another object created; false when there is none of this user that a live
    // process holds, when it has no room for the capacity, when this object asks for writing and the
    // block was created read-only, when 128 processes hold it already, or when this object holds a
    // mapping already.
    virtual bool open() = 0;
    // The length the last write was given, when it exceeded the capacity; else 0.
    virtual int64_t overflowSize() const = 0;
    // Makes and maps the block. A block of that name that a live process holds is taken, as on
    // Windows (and refused as open refuses it); one whose holders all died is made anew with this
    // object's capacity and mode. False when this object holds a mapping already or the block cannot
    // be made.
    virtual bool create() = 0;
    // Copy min(length, capacity) bytes under the lock; 0 when the lock did not come within the time,
    // and nothing into a read-only block. A write records the full length in the header.
    virtual size_t write(const void* source, size_t length, int32_t timeoutMs) = 0;
    virtual size_t read(void* target, size_t length, int32_t timeoutMs) = 0;
    // The data area, null when not mapped.
    virtual void* data() = 0;
    virtual bool isOpen() const = 0;
    // The block's lock around several operations; recursive for its holder.
    virtual bool lock(int32_t timeoutMs) = 0;
    virtual bool unlock() = 0;
};

class KR_SYSTEM_API ISharedChn : public virtual ISharedMem {
public:
    // The creator waits for the opener's writes, the opener for the creator's; false on a timeout.
    virtual bool waitForData(int32_t timeoutMs) = 0;
};

} // namespace sys::ipc

extern "C" {
// New objects, owned by the caller; nothing is mapped until create or open. A capacity whose block
// (capacity + 8 bytes) would reach 4 GiB is refused by create and open. Never null.
KR_SYSTEM_API sys::ipc::ISharedMem* krNewSharedMem(const char* name, size_t capacity, int32_t mode);
KR_SYSTEM_API sys::ipc::ISharedChn* krNewSharedChn(const char* name, size_t capacity, int32_t mode);
}
