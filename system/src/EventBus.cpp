// The bus side of the event bus: subscriptions, observers, publishing and the dispatcher loop.
// Lists are copied before callbacks run, since a handler or observer may change them meanwhile.
#include "EventBus.h"

#include "SuspensionGuard.h"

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
        LibraryLock lock(subscriptionMutex_);
        std::vector<IBusInternalConnection*> targets;
        for (const auto& [connection, prefixes] : subscriptions_)
            if (connection != sender && eventPrefixMatches(eventName, prefixes))
                targets.push_back(connection);
        if (synchronous) {
            for (IBusInternalConnection* target : targets)
                if (isSubscribed(target))
                    target->deliver(eventName, payload);
            return;
        }
        if (targets.empty())
            return;
        {
            LibraryLock queueLock(queueMutex_);
            for (IBusInternalConnection* target : targets)
                queue_.emplace_back(target, owned, eventName);
        }
        wake_.signal();
    } catch (...) {
        // No memory for the queue: the event is lost, and its payload with it.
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

std::optional<EventDispatcher> EventBus::takeFirstQueued() {
    LibraryLock lock(queueMutex_);
    if (queue_.empty())
        return std::nullopt;
    EventDispatcher first = std::move(queue_.front());
    queue_.pop_front();
    return first;
}

void EventBus::run() {
    while (keepsRunning()) {
        if (!hasQueued()) {
            suspensionPoint();
            wake_.wait(dispatcherWaitMs);
        }
        // Taken and delivered under the subscription lock, so a connection that disconnects
        // meanwhile is either still subscribed or has no entry left.
        if (!waitForLibraryMutex(subscriptionMutex_, dispatcherWaitMs))
            continue;
        if (auto entry = takeFirstQueued())
            entry->target->deliver(entry->name.c_str(), entry->payload.get());
        releaseLibraryMutex(subscriptionMutex_);
    }
}

} // namespace sys::eventbus
