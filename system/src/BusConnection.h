// A component's connection to an event bus: its handlers, the prefixes of each, and how many
// handlers use each prefix, so that the bus is told of a prefix once.
#pragma once

#include <krSystem/EventBus.h>

#include <memory>
#include <string>

namespace sys::eventbus {

class EventBus;

class BusConnection : public virtual IBusConnection, public virtual IBusInternalConnection {
public:
    explicit BusConnection(IEventBus* bus);
    // Disconnects; returns once no delivery to the connection runs on another thread.
    ~BusConnection() override;

    void subscribe(const char* eventPrefix, IEventHandler* handler) override;
    void unsubscribeAll(IEventHandler* handler) override;
    bool unsubscribe(const char* eventPrefix, IEventHandler* handler) override;
    void disconnect() override;
    void publish(const char* eventName, IEventData* payload, bool synchronous) override;
    void deliver(const char* eventName, IEventData* payload) override;

private:
    class Handlers;
    class Locks;
    // One count less of the prefix; the bus is told when no handler uses it any more.
    void dropPrefix(const std::string& prefix);

    // Shared with the deliveries under way, so that a handler may delete the connection: the table
    // lives on until the delivery that runs the handler returns.
    std::shared_ptr<Handlers> handlers_;
    IEventBus* bus_;
    EventBus* ownBus_; // the bus when it is this library's: its lock is taken before the handlers'
};

} // namespace sys::eventbus
