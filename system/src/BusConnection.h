// A component's connection to an event bus: its handlers, the prefixes of each, and how many
// handlers use each prefix, so that the bus is told of a prefix once.
#pragma once

#include <krSystem/EventBus.h>

#include "LibraryMutex.h"
#include "PrefixSet.h"

#include <map>

namespace sys::eventbus {

class EventBus;

class BusConnection : public virtual IBusConnection, public virtual IBusInternalConnection {
public:
    explicit BusConnection(IEventBus* bus);
    ~BusConnection() override;

    void subscribe(const char* eventPrefix, IEventHandler* handler) override;
    void unsubscribeAll(IEventHandler* handler) override;
    bool unsubscribe(const char* eventPrefix, IEventHandler* handler) override;
    void disconnect() override;
    void publish(const char* eventName, IEventData* payload, bool synchronous) override;
    void deliver(const char* eventName, IEventData* payload) override;

private:
    class Locks;
    // One count less of the prefix; the bus is told when no handler uses it any more.
    void dropPrefix(const std::string& prefix);

    LibraryMutex mutex_;
    IEventBus* bus_;
    EventBus* ownBus_; // the bus when it is this library's: its lock is taken before mutex_
    std::map<IEventHandler*, PrefixSet> handlers_;
    PrefixCounts prefixCounts_;
};

} // namespace sys::eventbus
