// The process's event buses by name, made on their first request and kept until the process ends.
#include <krSystem/EventBus.h>

#include "BusConnection.h"
#include "EventBus.h"
#include "SuspensionGuard.h"
#include "ThreadControl.h"

#include <map>
#include <memory>
#include <string>

namespace sys::eventbus {

// Hands out one shared EventBus per name to the C functions below, which turn null arguments and
// exceptions into null or false. Lookup, start and insertion run under one hold of mutex_, so two
// threads asking for a new name get the same bus. The map owns each bus; callers only borrow the
// pointer.
class EventBusManager {
public:
    static EventBusManager& instance() {
        // Never destroyed: the buses' dispatchers run until the process ends.
        static EventBusManager* manager = new EventBusManager;
        return *manager;
    }

    IEventBus* bus(const char* name) {
        LibraryLock lock(mutex_);
        const auto found = buses_.find(name);
        if (found != buses_.end())
            return found->second.get();
        auto bus = std::make_unique<EventBus>(name);
        bus->start(false);
        sys::ThreadControl::detach(*bus);
        // std::move is only a cast here, so name() still reads a live bus whichever argument is
        // evaluated first.
        return buses_.emplace(bus->name(), std::move(bus)).first->second.get();
    }

    bool exists(const char* name) {
        LibraryLock lock(mutex_);
        return buses_.count(name) != 0;
    }

private:
    LibraryMutex mutex_;
    std::map<std::string, std::unique_ptr<EventBus>> buses_;
};

} // namespace sys::eventbus

extern "C" {

sys::eventbus::IEventBus* krGetEventBus(const char* name) {
    if (!name)
        return nullptr;
    try {
        return sys::eventbus::EventBusManager::instance().bus(name);
    } catch (...) {
        return nullptr;
    }
}

bool krIsEventBus(const char* name) {
    try {
        // The null test must come first: exists builds a std::string key from the pointer.
        return name && sys::eventbus::EventBusManager::instance().exists(name);
    } catch (...) {
        return false;
    }
}

sys::eventbus::IBusConnection* krNewBusConnection(sys::eventbus::IEventBus* bus) {
    if (!bus)
        return nullptr;
    try {
        // Unlike a bus, each call makes a new connection, which the manager does not keep.
        return new sys::eventbus::BusConnection(bus);
    } catch (...) {
        return nullptr;
    }
}

} // extern "C"
