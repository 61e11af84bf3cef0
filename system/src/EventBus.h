// The event bus: its subscriptions, observers and queue, and the dispatcher thread that delivers
// queued events. The subscription lock covers the subscriptions and the observers, the queue lock the
// queue; connections of this bus take the subscription lock before their own. No delivery runs under
// any of them: a delivery is counted as under way to its connection while the lock that found the
// connection is held, and unsubscribeAll (which disconnect and the deletion of a connection call)
// waits, after releasing its locks, until no delivery to that connection runs on another thread. So
// handlers may publish and subscribe, a running handler holds up no other work on the bus, and no
// delivery reaches a connection after it disconnected.
#pragma once

#include <krSystem/EventBus.h>
#include <krSystem/KrThread.h>

#include "DeliveriesInProgress.h"
#include "Event.h"
#include "LibraryMutex.h"
#include "PrefixSet.h"

#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sys::eventbus {

// One queued delivery. The deliveries of one publish share its payload, which goes with the last.
class EventDispatcher {
public:
    EventDispatcher(IBusInternalConnection* target, std::shared_ptr<IEventData> payload, std::string name)
        : target(target), payload(std::move(payload)), name(std::move(name)) {}
    IBusInternalConnection* target;
    std::shared_ptr<IEventData> payload;
    std::string name;
};

class EventBus final : public virtual IEventBus, public KrThread {
public:
    explicit EventBus(std::string name) : name_(std::move(name)) {}

    const char* name() const override { return name_.c_str(); }
    void subscribe(const char* eventPrefix, IBusInternalConnection* connection) override;
    void unsubscribeAll(IBusInternalConnection* connection) override;
    bool unsubscribe(const char* eventPrefix, IBusInternalConnection* connection) override;
    void publish(IBusInternalConnection* sender, const char* eventName, IEventData* payload,
                 bool synchronous) override;
    void addObserver(ISubscriptionObserver* observer) override;
    void removeObserver(ISubscriptionObserver* observer) override;

    RecursiveLock& subscriptionLock() { return subscriptionMutex_; }

protected:
    void run() override;
    void setState(int32_t state) override { state_ = state; }

private:
    bool keepsRunning() const;
    bool hasQueued();

    std::vector<ISubscriptionObserver*> observers() const;
    bool isSubscribed(IBusInternalConnection* connection) const;

    std::string name_;
    sys::Event wake_;
    LibraryMutex subscriptionMutex_; // A
    LibraryMutex queueMutex_;        // B
    std::set<ISubscriptionObserver*> observers_;
    std::map<IBusInternalConnection*, PrefixSet> subscriptions_;
    std::list<EventDispatcher> queue_;
    DeliveriesInProgress deliveries_;
};

} // namespace sys::eventbus
