// Named in-process event buses. Components connect to a bus, subscribe handlers to event-name
// prefixes and publish events (a name and a payload), delivered at once on the publishing thread
// (synchronous) or queued for the bus's own dispatcher thread. A bus is made on its first request
// and kept until the process ends; observers can watch its subscriptions.
//
// Deliveries run outside the locks of the bus and of the connection, so a running handler holds up
// no publish, subscription or deletion elsewhere on the bus. Removing a handler (unsubscribe of its
// last prefix, unsubscribeAll) or a connection (disconnect, deletion) waits only for the calls of
// it that are under way on other threads; once it returns, no delivery to that handler or
// connection is under way or still to come. A handler may do any of these to itself, even delete
// its own connection: the rest of that delivery then skips the connection's other handlers.
#pragma once

#include <krSystem/Export.h>

namespace sys::eventbus {

// A payload; the bus deletes it after its delivery.
class KR_SYSTEM_API IEventData {
public:
    virtual ~IEventData();
};

class KR_SYSTEM_API IEventHandler {
public:
    // Never called by the bus: handlers belong to the user.
    virtual ~IEventHandler();
    // The payload stays the bus's.
    virtual void onEvent(const char* eventName, IEventData* payload) = 0;
};

class IBusInternalConnection;

class KR_SYSTEM_API ISubscriptionObserver {
public:
    virtual ~ISubscriptionObserver();
    virtual void onSubscribe(const char* prefix, IBusInternalConnection* connection) = 0;
    virtual void onUnsubscribe(const char* prefix, IBusInternalConnection* connection) = 0;
};

class KR_SYSTEM_API IEventSubscriber {
public:
    virtual ~IEventSubscriber();
    virtual void subscribe(const char* eventPrefix, IEventHandler* handler) = 0;
    virtual void unsubscribeAll(IEventHandler* handler) = 0;
    // True when the handler had this prefix and none is left to it.
    virtual bool unsubscribe(const char* eventPrefix, IEventHandler* handler) = 0;
    virtual void disconnect() = 0;
};

class KR_SYSTEM_API IBusConnection : public virtual IEventSubscriber {
public:
    // The bus takes the payload, except for a null or empty name (nothing is published).
    virtual void publish(const char* eventName, IEventData* payload, bool synchronous) = 0;
};

class KR_SYSTEM_API IBusInternalConnection {
public:
    virtual ~IBusInternalConnection();
    virtual void deliver(const char* eventName, IEventData* payload) = 0;
};

class KR_SYSTEM_API IEventBusSubcriber {
public:
    virtual ~IEventBusSubcriber();
    virtual void subscribe(const char* eventPrefix, IBusInternalConnection* connection) = 0;
    virtual void unsubscribeAll(IBusInternalConnection* connection) = 0;
    // Always false.
    virtual bool unsubscribe(const char* eventPrefix, IBusInternalConnection* connection) = 0;
};

class KR_SYSTEM_API IEventBusSender {
public:
    virtual ~IEventBusSender();
    virtual void publish(IBusInternalConnection* sender, const char* eventName, IEventData* payload,
                         bool synchronous) = 0;
    // A new observer is told of every present subscription at once.
    virtual void addObserver(ISubscriptionObserver* observer) = 0;
    virtual void removeObserver(ISubscriptionObserver* observer) = 0;
};

class KR_SYSTEM_API IEventBus : public virtual IEventBusSubcriber, public virtual IEventBusSender {
public:
    virtual const char* name() const = 0;
};

} // namespace sys::eventbus

extern "C" {
// Null for a null name; otherwise the bus of that name (exact comparison), made and its dispatcher
// started on the first request. The library keeps it.
KR_SYSTEM_API sys::eventbus::IEventBus* krGetEventBus(const char* name);
KR_SYSTEM_API bool krIsEventBus(const char* name);
// A new connection to the bus, owned by the caller; deleting it disconnects it. Null for a null bus.
KR_SYSTEM_API sys::eventbus::IBusConnection* krNewBusConnection(sys::eventbus::IEventBus* bus);
}
