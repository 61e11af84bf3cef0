// The event bus: its subscriptions, observers and queue, and the dispatcher thread that delivers
// queued events. One lock (the subscription lock) covers the subscriptions, the observers and every
// delivery, synchronous or queued; connections of this bus take it before their own lock. So there
// is one lock order (subscription lock, then queue lock or a connection's lock), handlers may publish
// and subscribe from inside a delivery, and no delivery reaches a connection after it disconnected.
#pragma once

#include <krSystem/EventBus.h>
#include <krSystem/KrThread.h>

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
    std::optional<EventDispatcher> takeFirstQueued();
    std::vector<ISubscriptionObserver*> observers() const;
    bool isSubscribed(IBusInternalConnection* connection) const;

    std::string name_;
    sys::Event wake_;
    LibraryMutex subscriptionMutex_; // A
    LibraryMutex queueMutex_;        // B
    std::set<ISubscriptionObserver*> observers_;
    std::map<IBusInternalConnection*, PrefixSet> subscriptions_;
    std::list<EventDispatcher> queue_;
};

} // namespace sys::eventbus
