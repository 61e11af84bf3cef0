// The connection side of the event bus.
#include "BusConnection.h"

#include "EventBus.h"
#include "SuspensionGuard.h"

#include <optional>
#include <vector>

namespace sys::eventbus {

namespace {
bool isEmpty(const char* text) {
    return !text || !*text;
}
} // namespace

// The bus's subscription lock, then the connection's: the order every path of this library keeps.
class BusConnection::Locks {
public:
    explicit Locks(BusConnection& connection) {
        if (connection.ownBus_)
            bus_.emplace(connection.ownBus_->subscriptionLock());
        own_.emplace(connection.mutex_);
    }

private:
    std::optional<LibraryLock> bus_;
    std::optional<LibraryLock> own_;
};

BusConnection::BusConnection(IEventBus* bus) : bus_(bus), ownBus_(dynamic_cast<EventBus*>(bus)) {}

BusConnection::~BusConnection() {
    disconnect();
}

void BusConnection::subscribe(const char* eventPrefix, IEventHandler* handler) {
    if (isEmpty(eventPrefix) || !handler)
        return;
    Locks locks(*this);
    if (!handlers_[handler].insert(eventPrefix).second)
        return;
    prefixCounts_.insert(eventPrefix);
    if (prefixCounts_.count(eventPrefix) == 1)
        bus_->subscribe(eventPrefix, this);
}

void BusConnection::dropPrefix(const std::string& prefix) {
    const auto counted = prefixCounts_.find(prefix);
    if (counted == prefixCounts_.end())
        return;
    prefixCounts_.erase(counted);
    if (prefixCounts_.count(prefix) == 0)
        bus_->unsubscribe(prefix.c_str(), this);
}

bool BusConnection::unsubscribe(const char* eventPrefix, IEventHandler* handler) {
    if (isEmpty(eventPrefix) || !handler)
        return false;
    Locks locks(*this);
    const auto found = handlers_.find(handler);
    if (found == handlers_.end() || found->second.erase(eventPrefix) == 0)
        return false;
    dropPrefix(eventPrefix);
    if (!found->second.empty())
        return false;
    handlers_.erase(found);
    return true;
}

void BusConnection::unsubscribeAll(IEventHandler* handler) {
    if (!handler)
        return;
    Locks locks(*this);
    const auto found = handlers_.find(handler);
    if (found == handlers_.end())
        return;
    const PrefixSet prefixes = std::move(found->second);
    handlers_.erase(found);
    for (const auto& prefix : prefixes)
        dropPrefix(prefix);
}

void BusConnection::disconnect() {
    Locks locks(*this);
    prefixCounts_.clear();
    handlers_.clear();
    bus_->unsubscribeAll(this);
}

void BusConnection::publish(const char* eventName, IEventData* payload, bool synchronous) {
    bus_->publish(this, eventName, payload, synchronous);
}

void BusConnection::deliver(const char* eventName, IEventData* payload) {
    if (isEmpty(eventName) || !payload)
        return;
    LibraryLock lock(mutex_);
    // The bus has matched the prefixes of a single handler already.
    if (handlers_.size() == 1) {
        handlers_.begin()->first->onEvent(eventName, payload);
        return;
    }
    std::vector<IEventHandler*> targets;
    for (const auto& [handler, prefixes] : handlers_)
        if (eventPrefixMatches(eventName, prefixes))
            targets.push_back(handler);
    for (IEventHandler* handler : targets)
        if (handlers_.count(handler)) // it may have gone in an earlier handler's call
            handler->onEvent(eventName, payload);
}

} // namespace sys::eventbus
