// Preloaded into a program under test (LD_PRELOAD): the N-th operator new of the process throws
// std::bad_alloc, N taken from KR_FAIL_NEW_AT; every other allocation succeeds. With KR_COUNT_NEW_TO
// set, the number of allocations is written to that file when the process ends. Should the program
// end in std::terminate, the stack of the failed allocation goes to standard error.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <execinfo.h>
#include <new>
#include <unistd.h>

namespace {

// Replaces the global operator new and delete so that one chosen allocation fails. Every form of
// new goes through allocate() or allocateAligned(), which share one counter and call
// failAllocation() when it reaches the chosen number. That function records the stack before
// throwing, for onTerminate() to print if the exception ends the program.
std::atomic<long> gCount{0};
// Unset or non-numeric text gives 0, which never matches because counting starts at 1. Allocations
// made before this initialiser runs also see 0: they are counted but cannot fail.
const long gFailAt = [] {
    const char* text = std::getenv("KR_FAIL_NEW_AT");
    return text ? std::atol(text) : 0L;
}();

// Fixed storage, so that recording the stack needs no operator new.
void* gThrowStack[64];
int gThrowDepth = 0;

[[noreturn]] void onTerminate() {
    static const char text[] = "terminate after the failed allocation made at:\n";
    (void)!::write(2, text, sizeof text - 1);
    // Writes straight to the descriptor, without allocating memory for the symbol strings.
    backtrace_symbols_fd(gThrowStack, gThrowDepth, 2);
    std::abort();
}

[[noreturn]] void failAllocation() {
    // Taken here because unwinding may have removed these frames by the time the terminate handler
    // runs.
    gThrowDepth = backtrace(gThrowStack, 64);
    std::set_terminate(onTerminate);
    if (std::getenv("KR_TRACE_FAILED_NEW"))
        backtrace_symbols_fd(gThrowStack, gThrowDepth, 2);
    throw std::bad_alloc();
}

void* allocate(std::size_t size) {
    // fetch_add returns the old count, so with N = 3 the third call sees 2 + 1 and fails. Being
    // atomic, it gives each number to one thread only.
    if (gCount.fetch_add(1) + 1 == gFailAt)
        failAllocation();
    // malloc(0) may return null, which would look like exhausted memory, so one byte is requested
    // instead.
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    if (gCount.fetch_add(1) + 1 == gFailAt)
        failAllocation();
    const std::size_t align = static_cast<std::size_t>(alignment);
    // The size is rounded up to a multiple of the alignment: 40 bytes at 32 become 71 / 32 * 32 =
    // 64.
    if (void* memory = std::aligned_alloc(align, (size + align - 1) / align * align))
        return memory;
    throw std::bad_alloc();
}

struct CountReport {
    // Runs with the static destructors, so a run that aborts writes no count. Append mode gives
    // each process its own line.
    ~CountReport() {
        if (const char* path = std::getenv("KR_COUNT_NEW_TO"))
            if (std::FILE* file = std::fopen(path, "a")) {
                std::fprintf(file, "%ld\n", gCount.load());
                std::fclose(file);
            }
    }
} gReport;

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
// Counted like the throwing forms; the chosen failure reaches the caller as a null pointer.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
// free() suits every form of delete, since it releases memory from both malloc and aligned_alloc.
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
