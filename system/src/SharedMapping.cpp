// Making, checking and mapping shared memory objects.
#include "SharedMapping.h"

#include "FileDescriptor.h"
#include "SafeName.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace sys {

namespace {

constexpr mode_t objectMode = 0600;
constexpr size_t longestName = 255;

// A creator sizes its object just after making it: give it a moment before judging the size.
bool isOursAndLargeEnough(int fd, size_t size) {
    // Only a size still too small is retried, for about 100 ms (50 times 2 ms); a wrong owner or
    // mode fails at once.
    for (int attempt = 0; attempt < 50; ++attempt) {
        struct stat info;
        if (fstat(fd, &info) != 0 || info.st_uid != geteuid() || (info.st_mode & 07777) != objectMode)
            return false;
        if (static_cast<size_t>(info.st_size) >= size)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

} // namespace

// With user id 1000 the prefix has 15 characters; a suffix of 5 makes used 20 and leaves 235 for
// the name, and a longer one is hashed. The comparison keeps the unsigned subtraction from
// wrapping; a limit of 0 hashes any name.
std::string sharedObjectName(const std::string& name, const char* suffix) {
    const std::string prefix = "/krsystem-" + std::to_string(geteuid()) + "-";
    const size_t used = prefix.size() + std::char_traits<char>::length(suffix);
    return prefix + safeFileName(name, longestName > used ? longestName - used : 0) + suffix;
}

SharedMapping::~SharedMapping() {
    if (address_)
        munmap(address_, size_);
}

// The source is left with a null address, so its destructor does not unmap the region a second
// time.
SharedMapping::SharedMapping(SharedMapping&& other) noexcept
    : address_(std::exchange(other.address_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SharedMapping& SharedMapping::operator=(SharedMapping&& other) noexcept {
    // Without this test a self-assignment would unmap the region and keep its address.
    if (this != &other) {
        if (address_)
            munmap(address_, size_);
        address_ = std::exchange(other.address_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

// The mapping outlives the descriptor, so callers may close fd afterwards. A size of 0 makes mmap
// fail and gives nothing.
std::optional<SharedMapping> SharedMapping::map(int fd, size_t size, bool writable) {
    void* address = mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED)
        return std::nullopt;
    return SharedMapping(address, size);
}

std::optional<SharedMapping> SharedMapping::createNew(const std::string& objectName, size_t size,
                                                      bool writable) {
    // O_EXCL fails with EEXIST when the name is taken, which create() reads from errno. The umask
    // can clear bits of the mode given here, so fchmod sets it exactly, as the check in open()
    // compares for equality.
    FileDescriptor fd(shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, objectMode));
    if (!fd.valid())
        return std::nullopt;
    // The size is set through a writable descriptor, also for a read-only view.
    if (fchmod(fd.get(), objectMode) != 0 || ftruncate(fd.get(), static_cast<off_t>(size)) != 0) {
        // Without this the name would stay behind on an object that was not fully set up.
        shm_unlink(objectName.c_str());
        return std::nullopt;
    }
    auto mapping = map(fd.get(), size, writable);
    if (!mapping)
        shm_unlink(objectName.c_str());
    return mapping;
}

std::optional<SharedMapping> SharedMapping::create(const std::string& objectName, size_t size, bool writable,
                                                   bool& created) {
    created = false;
    // The object there may go between the two attempts, when its last user removes it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (auto mapping = createNew(objectName, size, writable)) {
            created = true;
            return mapping;
        }
        if (errno != EEXIST)
            return std::nullopt;
        // The name was taken a moment ago. ENOENT now means it has been removed since, so another
        // round tries to create it; any other failure, such as the EACCES of an object that fails
        // the checks, ends the search.
        if (auto mapping = open(objectName, size, writable))
            return mapping;
        if (errno != ENOENT)
            return std::nullopt;
    }
    return std::nullopt;
}

// The owner is read through a descriptor, for which read access is enough. Unlinking takes away
// only the name: processes that have the object mapped keep their memory.
void SharedMapping::removeIfOurs(const std::string& objectName) {
    FileDescriptor fd(shm_open(objectName.c_str(), O_RDONLY | O_CLOEXEC, 0));
    struct stat info;
    if (fd.valid() && fstat(fd.get(), &info) == 0 && info.st_uid == geteuid())
        shm_unlink(objectName.c_str());
}

std::optional<SharedMapping> SharedMapping::open(const std::string& objectName, size_t size, bool writable) {
    FileDescriptor fd(shm_open(objectName.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0));
    if (!fd.valid())
        return std::nullopt;
    if (!isOursAndLargeEnough(fd.get(), size)) {
        // The check can fail without a system call setting errno. A fixed value other than ENOENT
        // keeps create() from acting on a stale one and trying again.
        errno = EACCES;
        return std::nullopt;
    }
    return map(fd.get(), size, writable);
}

} // namespace sys
