// The bus side of the event bus: subscriptions, observers, publishing and the dispatcher loop.
// Lists are copied before callbacks run, since a handler or observer may change them meanwhile.
// Deliveries run outside the bus's locks (the synchronous ones too, where the design holds the
// subscription lock): see EventBus.h.
#include "EventBus.h"

#include "SuspensionGuard.h"

#include <new>
#include <optional>
#include <vector>

namespace sys::eventbus {

IEventData::~IEventData() = default;
IEventHandler::~IEventHandler() = default;
ISubscriptionObserver::~ISubscriptionObserver() = default;
IEventSubscriber::~IEventSubscriber() = default;
IBusInternalConnection::~IBusInternalConnection() = default;
IEventBusSubcriber::~IEventBusSubcriber() = default;
IEventBusSender::~IEventBusSender() = default;

namespace {
constexpr int32_t dispatcherWaitMs = 500;

bool isEmpty(const char* text) {
    return !text || !*text;
}
} // namespace

std::vector<ISubscriptionObserver*> EventBus::observers() const {
    return {observers_.begin(), observers_.end()};
}

bool EventBus::isSubscribed(IBusInternalConnection* connection) const {
    return subscriptions_.count(connection) != 0;
}

void EventBus::subscribe(const char* eventPrefix, IBusInternalConnection* connection) {
    if (isEmpty(eventPrefix) || !connection)
        return;
    LibraryLock lock(subscriptionMutex_);
    if (!subscriptions_[connection].insert(eventPrefix).second)
        return;
    for (ISubscriptionObserver* observer : observers())
        if (observers_.count(observer))
            observer->onSubscribe(eventPrefix, connection);
}

bool EventBus::unsubscribe(const char* eventPrefix, IBusInternalConnection* connection) {
    if (isEmpty(eventPrefix) || !connection)
        return false;
    LibraryLock lock(subscriptionMutex_);
    const auto found = subscriptions_.find(connection);
    if (found == subscriptions_.end() || found->second.erase(eventPrefix) == 0)
        return false;
    if (found->second.empty())
        subscriptions_.erase(found);
    for (ISubscriptionObserver* observer : observers())
        if (observers_.count(observer))
            observer->onUnsubscribe(eventPrefix, connection);
    return false;
}

void EventBus::unsubscribeAll(IBusInternalConnection* connection) {
    if (!connection)
        return;
    {
        LibraryLock lock(subscriptionMutex_);
        const auto found = subscriptions_.find(connection);
        if (found != subscriptions_.end()) {
            const PrefixSet prefixes = std::move(found->second);
            subscriptions_.erase(found);
            for (const auto& prefix : prefixes)
                for (ISubscriptionObserver* observer : observers())
                    if (observers_.count(observer))
                        observer->onUnsubscribe(prefix.c_str(), connection);
        }
        LibraryLock queueLock(queueMutex_);
        queue_.remove_if([connection](const EventDispatcher& entry) { return entry.target == connection; });
    }
    // No delivery to it starts any more; one under way may need the locks to finish.
    deliveries_.waitForOthers(connection);
}

void EventBus::addObserver(ISubscriptionObserver* observer) {
    if (!observer)
        return;
    LibraryLock lock(subscriptionMutex_);
    const auto subscriptions = subscriptions_;
    for (const auto& [connection, prefixes] : subscriptions)
        for (const auto& prefix : prefixes)
            observer->onSubscribe(prefix.c_str(), connection);
    observers_.insert(observer);
}

void EventBus::removeObserver(ISubscriptionObserver* observer) {
    LibraryLock lock(subscriptionMutex_);
    observers_.erase(observer);
}

void EventBus::publish(IBusInternalConnection* sender, const char* eventName, IEventData* payload,
                       bool synchronous) {
    if (isEmpty(eventName) || !payload)
        return;
    try {
        // Taken now: deleted after the last delivery, or at once when nobody matched.
        const std::shared_ptr<IEventData> owned(payload);
        std::vector<IBusInternalConnection*> targets;
        {
            LibraryLock lock(subscriptionMutex_);
            for (const auto& [connection, prefixes] : subscriptions_)
                if (connection != sender && eventPrefixMatches(eventName, prefixes))
                    targets.push_back(connection);
            if (!synchronous) {
                if (targets.empty())
                    return;
                {
                    LibraryLock queueLock(queueMutex_);
                    for (IBusInternalConnection* target : targets)
                        queue_.emplace_back(target, owned, eventName);
                }
                wake_.signal();
                return;
            }
        }
        for (IBusInternalConnection* target : targets) {
            std::optional<DeliveriesInProgress::Delivery> delivery;
            {
                LibraryLock lock(subscriptionMutex_);
                if (!isSubscribed(target)) // it went in an earlier delivery
                    continue;
                delivery.emplace(deliveries_, target);
            }
            target->deliver(eventName, payload);
        }
    } catch (...) {
        // No memory for the queue or the count: the event is lost, and its payload with it.
    }
}

bool EventBus::keepsRunning() const {
    const int32_t state = this->state();
    return state == RUNNING || state == SUSPENDING || state == SUSPENDED;
}

bool EventBus::hasQueued() {
    LibraryLock lock(queueMutex_);
    return !queue_.empty();
}

void EventBus::run() {
    while (keepsRunning()) {
        if (!hasQueued()) {
            suspensionPoint();
            wake_.wait(dispatcherWaitMs);
        }
        if (!waitForLibraryMutex(queueMutex_, dispatcherWaitMs))
            continue;
        // Counted as under way to its target before the queue lock goes, so that a disconnect that
        // no longer finds the entry in the queue waits for it. Destroyed in reverse: the delivery
        // ends, then the entry goes with its share of the payload.
        std::optional<EventDispatcher> entry;
        std::optional<DeliveriesInProgress::Delivery> delivery;
        try {
            if (!queue_.empty()) {
                entry.emplace(std::move(queue_.front()));
                queue_.pop_front();
                delivery.emplace(deliveries_, entry->target);
            }
        } catch (const std::bad_alloc&) {
            entry.reset(); // no memory to count it: the entry is dropped
        }
        releaseLibraryMutex(queueMutex_);
        if (delivery)
            entry->target->deliver(entry->name.c_str(), entry->payload.get());
    }
}

} // namespace sys::eventbus
