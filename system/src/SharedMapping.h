// A POSIX shared memory object mapped into this process. Objects are made with mode 0600 and are
// used only when they belong to this user, have that mode and are large enough for the mapping, so
// another user's object of the same name is never taken for ours.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace sys {

// "/krsystem-<uid>-<safe name><suffix>", within the length of a shared memory name.
std::string sharedObjectName(const std::string& name, const char* suffix);

class SharedMapping {
public:
    SharedMapping() = default;
    ~SharedMapping();
    SharedMapping(SharedMapping&& other) noexcept;
    SharedMapping& operator=(SharedMapping&& other) noexcept;
    SharedMapping(const SharedMapping&) = delete;
    SharedMapping& operator=(const SharedMapping&) = delete;

    // Makes the object, or takes the one there; created tells which.
    static std::optional<SharedMapping> create(const std::string& objectName, size_t size, bool writable,
                                               bool& created);
    // Makes the object; nothing when one of that name is there.
    static std::optional<SharedMapping> createNew(const std::string& objectName, size_t size, bool writable);
    static std::optional<SharedMapping> open(const std::string& objectName, size_t size, bool writable);
    // Removes the name of an object of this user; another user's object of that name stays.
    static void removeIfOurs(const std::string& objectName);

    void* address() const { return address_; }
    size_t size() const { return size_; }

private:
    SharedMapping(void* address, size_t size) : address_(address), size_(size) {}
    static std::optional<SharedMapping> map(int fd, size_t size, bool writable);

    void* address_ = nullptr;
    size_t size_ = 0;
};

} // namespace sys
