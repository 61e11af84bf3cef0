// The connection side of the event bus. Handlers are called outside every lock: the table of
// handlers is locked only to read or change it, and a handler that is removed (by unsubscribe,
// unsubscribeAll, disconnect or the deletion of the connection) is waited for until no call of it
// runs on another thread, so nothing reaches it once the removal returned.
#include "BusConnection.h"

#include "DeliveriesInProgress.h"
#include "EventBus.h"
#include "LibraryMutex.h"
#include "PrefixSet.h"
#include "SuspensionGuard.h"

#include <map>
#include <optional>
#include <vector>

namespace sys::eventbus {

namespace {
bool isEmpty(const char* text) {
    return !text || !*text;
}
} // namespace

class BusConnection::Handlers {
public:
    LibraryMutex mutex;
    std::map<IEventHandler*, PrefixSet> prefixes;
    PrefixCounts counts;
    DeliveriesInProgress calls;

    void deliver(const char* eventName, IEventData* payload) {
        std::vector<IEventHandler*> targets;
        {
            LibraryLock lock(mutex);
            // The bus has matched the prefixes of a single handler already.
            if (prefixes.size() == 1)
                targets.push_back(prefixes.begin()->first);
            else
                for (const auto& [handler, handlerPrefixes] : prefixes)
                    if (eventPrefixMatches(eventName, handlerPrefixes))
                        targets.push_back(handler);
        }
        for (IEventHandler* handler : targets) {
            std::optional<DeliveriesInProgress::Delivery> call;
            {
                LibraryLock lock(mutex);
                if (!prefixes.count(handler)) // it went in an earlier handler's call
                    continue;
                call.emplace(calls, handler);
            }
            handler->onEvent(eventName, payload);
        }
    }
};

// The bus's subscription lock, then the connection's: the order every path of this library keeps.
class BusConnection::Locks {
public:
    explicit Locks(BusConnection& connection) {
        if (connection.ownBus_)
            bus_.emplace(connection.ownBus_->subscriptionLock());
        own_.emplace(connection.handlers_->mutex);
    }

private:
    std::optional<LibraryLock> bus_;
    std::optional<LibraryLock> own_;
};

BusConnection::BusConnection(IEventBus* bus)
    : handlers_(std::make_shared<Handlers>()), bus_(bus), ownBus_(dynamic_cast<EventBus*>(bus)) {}

BusConnection::~BusConnection() {
    disconnect();
}

void BusConnection::subscribe(const char* eventPrefix, IEventHandler* handler) {
    if (isEmpty(eventPrefix) || !handler)
        return;
    Locks locks(*this);
    if (!handlers_->prefixes[handler].insert(eventPrefix).second)
        return;
    PrefixCounts& counts = handlers_->counts;
    counts.insert(eventPrefix);
    if (counts.count(eventPrefix) == 1)
        bus_->subscribe(eventPrefix, this);
}

void BusConnection::dropPrefix(const std::string& prefix) {
    PrefixCounts& counts = handlers_->counts;
    const auto counted = counts.find(prefix);
    if (counted == counts.end())
        return;
    counts.erase(counted);
    if (counts.count(prefix) == 0)
        bus_->unsubscribe(prefix.c_str(), this);
}

bool BusConnection::unsubscribe(const char* eventPrefix, IEventHandler* handler) {
    if (isEmpty(eventPrefix) || !handler)
        return false;
    {
        Locks locks(*this);
        auto& prefixes = handlers_->prefixes;
        const auto found = prefixes.find(handler);
        if (found == prefixes.end() || found->second.erase(eventPrefix) == 0)
            return false;
        dropPrefix(eventPrefix);
        if (!found->second.empty())
            return false;
        prefixes.erase(found);
    }
    handlers_->calls.waitForOthers(handler);
    return true;
}

void BusConnection::unsubscribeAll(IEventHandler* handler) {
    if (!handler)
        return;
    {
        Locks locks(*this);
        auto& prefixes = handlers_->prefixes;
        const auto found = prefixes.find(handler);
        if (found == prefixes.end())
            return;
        const PrefixSet dropped = std::move(found->second);
        prefixes.erase(found);
        for (const auto& prefix : dropped)
            dropPrefix(prefix);
    }
    handlers_->calls.waitForOthers(handler);
}

void BusConnection::disconnect() {
    std::map<IEventHandler*, PrefixSet> dropped;
    {
        Locks locks(*this);
        dropped.swap(handlers_->prefixes);
        handlers_->counts.clear();
    }
    // Outside the locks: a delivery under way may need them to finish.
    for (const auto& entry : dropped)
        handlers_->calls.waitForOthers(entry.first);
    bus_->unsubscribeAll(this);
}

void BusConnection::publish(const char* eventName, IEventData* payload, bool synchronous) {
    bus_->publish(this, eventName, payload, synchronous);
}

void BusConnection::deliver(const char* eventName, IEventData* payload) {
    if (isEmpty(eventName) || !payload)
        return;
    // A handler may delete this connection: from here on only the shared table is used.
    const std::shared_ptr<Handlers> handlers = handlers_;
    handlers->deliver(eventName, payload);
}

} // namespace sys::eventbus
