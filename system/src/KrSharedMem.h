// The shared memory block objects: the holder of one mapping, the block with its lock and its
// holders, and the shared channel with its two events.
#pragma once

#include <krSystem/ISharedMem.h>

#include "SharedMapping.h"
#include "SharedSync.h"

#include <memory>
#include <optional>
#include <string>

namespace sys {

// Holder of one mapping: the 8-byte header at offset 0, then the data area.
class KrSharedMem {
public:
    static constexpr size_t dataOffset = 8;

    KrSharedMem(const char* name, size_t capacity, int32_t mode);

protected:
    // Maps the data object: a new one (any old object of that name is removed first), or the one there.
    bool mapBlock(bool fresh);
    bool fits() const;
    bool writable() const { return (mode_ & sys::ipc::SHARED_MEM_WRITABLE) != 0; }
    char* dataArea() const { return view_ ? static_cast<char*>(view_->address()) + dataOffset : nullptr; }
    uint64_t* header() const { return view_ ? static_cast<uint64_t*>(view_->address()) : nullptr; }

    std::string name_;
    int32_t mode_;
    size_t capacity_;
    std::optional<SharedMapping> view_;
    bool creator_ = false;
};

} // namespace sys

class KrSyncSharedMem : public sys::KrSharedMem, public virtual sys::ipc::ISharedMem {
public:
    KrSyncSharedMem(const char* name, size_t capacity, int32_t mode) : KrSharedMem(name, capacity, mode) {}
    ~KrSyncSharedMem() override;

    size_t capacity() const override { return capacity_; }
    const char* name() const override { return name_.c_str(); }
    int32_t mode() const override { return mode_; }
    bool open() override;
    int64_t overflowSize() const override;
    bool create() override;
    size_t write(const void* source, size_t length, int32_t timeoutMs) override;
    size_t read(void* target, size_t length, int32_t timeoutMs) override;
    void* data() override { return dataArea(); }
    bool isOpen() const override { return view_.has_value(); }
    bool lock(int32_t timeoutMs) override;
    bool unlock() override;

protected:
    // Told after a write that copied at least one byte.
    virtual void wrote() {}

    std::unique_ptr<sys::SharedSync> sync_;

private:
    enum class Attach { done, failed, again };
    bool attach(bool create);
    Attach attachTo(sys::SharedSync& sync, bool create);
    // The last live holder leaves: the names go.
    void removeNames(sys::SharedHolders& holders);
};

class KrSyncSharedChn : public KrSyncSharedMem, public virtual sys::ipc::ISharedChn {
public:
    using KrSyncSharedMem::KrSyncSharedMem;
    bool waitForData(int32_t timeoutMs) override;

protected:
    void wrote() override;
};
