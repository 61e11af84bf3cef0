// The exported mutex, event, semaphore and sleep functions: handle lookups around the library's
// own objects. Nothing throws out of them; an allocation failure gives a null handle.
#include <krSystem/Synchronisation.h>

#include "Event.h"
#include "HandleTable.h"
#include "LibraryMutex.h"
#include "Semaphore.h"
#include "SuspensionGuard.h"
#include "ThreadControl.h"
#include "ThreadRegistry.h"

#include <chrono>
#include <thread>

using sys::HandleKind;
using sys::HandleTable;

namespace {

// Making the object and adding it to the table share one try, so a throw from either becomes a
// null handle instead of leaving through the extern "C" callers; if add throws, the shared pointer
// frees the new object.
template <class T, class... Arguments> HANDLE createHandle(HandleKind kind, Arguments... arguments) {
    try {
        return HandleTable::instance().add(kind, std::make_shared<T>(arguments...));
    } catch (...) {
        return nullptr;
    }
}

} // namespace

extern "C" {

HANDLE krCreateMutex() {
    return createHandle<sys::LibraryMutex>(HandleKind::mutex);
}

bool krWaitForMutex(HANDLE mutex, int32_t timeoutMs) {
    const auto object = HandleTable::instance().find<sys::LibraryMutex>(mutex, HandleKind::mutex);
    try {
        // False stands for an unresolved handle as well as for a timeout or an abandoned mutex;
        // the failed wait freed the abandoned one, so another call can take it.
        return object && sys::waitForLibraryMutex(*object, timeoutMs);
    } catch (...) {
        return false;
    }
}

bool krReleaseMutex(HANDLE mutex) {
    const auto object = HandleTable::instance().find<sys::LibraryMutex>(mutex, HandleKind::mutex);
    // Must run on the thread that waited: the guard record that the release looks up is
    // thread-local.
    return object && sys::releaseLibraryMutex(*object);
}

bool krCloseMutex(HANDLE mutex) {
    return HandleTable::instance().remove(mutex, HandleKind::mutex);
}

HANDLE krCreateEvent() {
    return createHandle<sys::Event>(HandleKind::event);
}

bool krWaitForEvent(HANDLE event, int32_t timeoutMs) {
    const auto object = HandleTable::instance().find<sys::Event>(event, HandleKind::event);
    if (!object)
        return false;
    // Comes after the lookup, so a bad handle returns without parking, and before the wait, so
    // time spent parked is not taken from timeoutMs.
    sys::suspensionPoint();
    return object->wait(timeoutMs);
}

bool krSignalEvent(HANDLE event) {
    const auto object = HandleTable::instance().find<sys::Event>(event, HandleKind::event);
    if (!object)
        return false;
    object->signal();
    return true;
}

bool krCloseEvent(HANDLE event) {
    return HandleTable::instance().remove(event, HandleKind::event);
}

HANDLE krCreateSemaphore(int32_t initialCount, int32_t maximumCount) {
    // (0, 1) and (1, 1) pass; (0, 0) and (2, 1) give null before anything is allocated.
    if (maximumCount < 1 || initialCount < 0 || initialCount > maximumCount)
        return nullptr;
    return createHandle<sys::Semaphore>(HandleKind::semaphore, initialCount, maximumCount);
}

bool krWaitForSemaphore(HANDLE semaphore, int32_t timeoutMs) {
    const auto object = HandleTable::instance().find<sys::Semaphore>(semaphore, HandleKind::semaphore);
    if (!object)
        return false;
    sys::suspensionPoint();
    return object->wait(timeoutMs);
}

int32_t krIncrementSemaphore(HANDLE semaphore) {
    const auto object = HandleTable::instance().find<sys::Semaphore>(semaphore, HandleKind::semaphore);
    return object ? object->increment() : -1;
}

bool krCloseSemaphore(HANDLE semaphore) {
    return HandleTable::instance().remove(semaphore, HandleKind::semaphore);
}

void krSleep(int32_t ms) {
    // A KrThread sleeps through its control, where ending the thread cuts the sleep short; the
    // plain sleeps below have no such wake-up.
    if (KrThread* thread = sys::ThreadControl::current()) {
        sys::ThreadControl::sleep(*thread, ms);
        return;
    }
    sys::suspensionPoint();
    if (ms >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    // A negative time never returns. Day-long slices are repeated because one huge duration could
    // overflow when added to the clock.
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(24));
}

} // extern "C"
