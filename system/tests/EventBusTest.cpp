// Tests of the event buses: prefix matching, handlers of one connection, bus subscriptions and
// their observers, synchronous and queued delivery, payload ownership, disconnecting while events
// are queued or under way, handlers that delete their own connection, and many threads publishing
// and subscribing at once.
#include <krSystem/EventBus.h>
#include <krSystem/IThreadMonitor.h>

#include "ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace systemtests;
using namespace sys::eventbus;

// The process id and the counter make each name new, within one run and among test processes
// running side by side. Buses are kept by name, so a repeated name would hand a test the
// subscriptions and observers of an earlier one. In process 77 the first call with "test" gives
// "bus-test-77-1".
std::string uniqueBus(const char* what) {
    static std::atomic<int> counter{0};
    return std::string("bus-") + what + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// Counts its deletions, so that a test sees a payload deleted exactly once.
class CountedPayload : public IEventData {
public:
    // The payload refers to the test's counter and does not own it, so the counter must outlive
    // each payload that uses it.
    explicit CountedPayload(std::atomic<int>& deleted, int value = 0) : value(value), deleted_(deleted) {}
    ~CountedPayload() override { ++deleted_; }
    int value;

private:
    std::atomic<int>& deleted_;
};

// Handlers run on the publishing thread or on the bus thread while the test reads the names, hence
// the lock. The name is copied into a string, so nothing here depends on the caller's pointer once
// onEvent returns.
class RecordingHandler : public IEventHandler {
public:
    void onEvent(const char* eventName, IEventData*) override {
        std::lock_guard lock(mutex_);
        names_.emplace_back(eventName);
    }
    std::vector<std::string> names() const {
        std::lock_guard lock(mutex_);
        return names_;
    }
    // Goes through names(), which takes the lock itself. The mutex is not recursive, so a method
    // that already holds it must not call this.
    size_t count() const { return names().size(); }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> names_;
};

// Writes "+p" for a subscription to "p" and "-p" for its end. The list has no lock: the tests read
// it on the thread that subscribes or disconnects, and count on the observer being called before
// those calls return.
class RecordingObserver : public ISubscriptionObserver {
public:
    void onSubscribe(const char* prefix, IBusInternalConnection*) override {
        events.push_back(std::string("+") + prefix);
    }
    void onUnsubscribe(const char* prefix, IBusInternalConnection*) override {
        events.push_back(std::string("-") + prefix);
    }
    std::vector<std::string> events;
};

using ConnectionPtr = std::unique_ptr<IBusConnection>;

// Each test gets a fixture object of its own and with it a new bus. The bus is held by a plain
// pointer and is not deleted here, while the connections belong to the tests through
// ConnectionPtr.
class Bus : public ::testing::Test {
protected:
    ConnectionPtr connect() { return ConnectionPtr(krNewBusConnection(bus)); }
    IEventBus* bus = krGetEventBus(uniqueBus("test").c_str());
    std::atomic<int> deleted{0};
};

TEST_F(Bus, AHandlerReceivesTheEventsItsPrefixLeads) {
    auto subscriber = connect(), publisher = connect();
    RecordingHandler handler;
    subscriber->subscribe("abc", &handler);
    // "abc" equals the prefix and "abcdef" begins with it. "ab" is shorter than the prefix, and
    // "xabc" holds it in the wrong place.
    for (const char* name : {"abc", "abcdef", "ab", "xabc"})
        publisher->publish(name, new CountedPayload(deleted), true);
    EXPECT_EQ(handler.names(), (std::vector<std::string>{"abc", "abcdef"}));
    // Publishing takes over the payload even when no handler matches: two of these four events
    // reached nobody and their payloads are deleted all the same.
    EXPECT_EQ(deleted.load(), 4);
}

// Both handlers belong to one connection. The bus has to give "a.x" to that connection because of
// the prefix "a", so the choice between the two handlers falls to the connection.
TEST_F(Bus, OfTwoHandlersOnlyTheMatchingOneIsCalled) {
    auto subscriber = connect(), publisher = connect();
    RecordingHandler first, second;
    subscriber->subscribe("a", &first);
    subscriber->subscribe("b", &second);
    publisher->publish("a.x", new CountedPayload(deleted), true);
    EXPECT_EQ(first.names(), std::vector<std::string>{"a.x"});
    EXPECT_TRUE(second.names().empty());
}

TEST_F(Bus, ASingleHandlerGetsEverythingTheConnectionIsGiven) {
    auto subscriber = connect();
    RecordingHandler handler;
    subscriber->subscribe("a", &handler);
    // The payload lives on the stack, so this test also relies on deliver() leaving the payload to
    // its caller.
    CountedPayload payload(deleted);
    // Calls the connection directly, past the prefix matching of the bus. With one handler the
    // connection does not compare names again: "zzz" arrives although the handler subscribed to
    // "a".
    dynamic_cast<IBusInternalConnection*>(subscriber.get())->deliver("zzz", &payload);
    EXPECT_EQ(handler.names(), std::vector<std::string>{"zzz"});
}

TEST_F(Bus, TheBusHearsOfAPrefixWhileAnyHandlerUsesIt) {
    RecordingObserver observer;
    bus->addObserver(&observer);
    auto subscriber = connect();
    RecordingHandler first, second;
    subscriber->subscribe("p", &first);
    subscriber->subscribe("p", &second);
    subscriber->subscribe("p", &second); // a prefix it has already
    // Three calls give a single "+p", since the connection tells the bus of a prefix only with its
    // first use.
    EXPECT_EQ(observer.events, std::vector<std::string>{"+p"});
    // The first handler has no prefix left, hence true. The second still uses "p", so the observer
    // hears nothing yet.
    EXPECT_TRUE(subscriber->unsubscribe("p", &first));
    EXPECT_EQ(observer.events, std::vector<std::string>{"+p"});
    // A repeated call finds nothing to remove and returns false.
    EXPECT_FALSE(subscriber->unsubscribe("p", &first));
    subscriber->unsubscribeAll(&second);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"+p", "-p"}));
    // The observer is a local variable and the bus lives on after the test, so it must be taken
    // off the bus before it goes out of scope.
    bus->removeObserver(&observer);
}

TEST_F(Bus, UnsubscribeIsTrueOnlyWhenTheHandlerHasNoPrefixLeft) {
    auto subscriber = connect();
    RecordingHandler handler;
    subscriber->subscribe("a", &handler);
    subscriber->subscribe("b", &handler);
    // The prefix "a" is removed, but the result answers another question, whether the handler is
    // now without prefixes, and "b" is still there.
    EXPECT_FALSE(subscriber->unsubscribe("a", &handler));
    EXPECT_TRUE(subscriber->unsubscribe("b", &handler));
    EXPECT_FALSE(subscriber->unsubscribe(nullptr, &handler));
    EXPECT_FALSE(subscriber->unsubscribe("", &handler));
    EXPECT_FALSE(subscriber->unsubscribe("a", nullptr));
    // The connection dropped "a" on the bus when its handler gave it up, so the bus has nothing
    // left to remove.
    EXPECT_FALSE(bus->unsubscribe("a", dynamic_cast<IBusInternalConnection*>(subscriber.get())));
}

TEST_F(Bus, AnObserverLearnsOfPresentSubscriptionsAtOnce) {
    auto first = connect(), second = connect();
    RecordingHandler handler;
    first->subscribe("x", &handler);
    second->subscribe("y", &handler);
    RecordingObserver observer;
    bus->addObserver(&observer);
    // One call for "x" and one for "y", both made up for when the observer was added. Only their
    // number is checked, so the order in which the bus reports them stays open.
    EXPECT_EQ(observer.events.size(), 2u);
    second.reset(); // deleting a connection disconnects it
    EXPECT_EQ(observer.events.size(), 3u);
    EXPECT_EQ(observer.events.back(), "-y");
    bus->removeObserver(&observer);
}

TEST_F(Bus, ThePublisherDoesNotHearItself) {
    auto both = connect();
    RecordingHandler handler;
    both->subscribe("e", &handler);
    both->publish("e", new CountedPayload(deleted), true);
    both->publish("e", new CountedPayload(deleted), false);
    // Both payloads are deleted although nobody receives them. Waiting for this first gives the
    // next check its meaning: a queued delivery would have needed its payload before the deletion.
    EXPECT_TRUE(eventually([&] { return deleted == 2; }));
    EXPECT_TRUE(handler.names().empty());
}

TEST_F(Bus, AQueuedEventReachesEveryMatchingConnectionAndIsDeletedOnce) {
    std::vector<ConnectionPtr> subscribers;
    // The handlers are held by pointer because their mutex makes them immovable, and because the
    // addresses given to subscribe() must stay valid while the vector grows.
    std::vector<std::unique_ptr<RecordingHandler>> handlers;
    for (int i = 0; i < 3; ++i) {
        subscribers.push_back(connect());
        handlers.push_back(std::make_unique<RecordingHandler>());
        subscribers.back()->subscribe("q", handlers.back().get());
    }
    auto publisher = connect();
    publisher->publish("q.1", new CountedPayload(deleted), false);
    EXPECT_TRUE(eventually(
        [&] { return handlers[0]->count() == 1 && handlers[1]->count() == 1 && handlers[2]->count() == 1; }));
    // The three deliveries share one payload, which may go only after the last of them.
    EXPECT_TRUE(eventually([&] { return deleted == 1; }));
    // Gives a second deletion time to show itself. Without the pause the count could still be 1 at
    // the moment of the check.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(deleted.load(), 1);

    publisher->publish("nobody", new CountedPayload(deleted), false);
    EXPECT_EQ(deleted.load(), 2); // at once
}

TEST_F(Bus, QueuedEventsArriveInPublishingOrderOnTheBusThread) {
    auto subscriber = connect(), publisher = connect();
    struct ThreadHandler : RecordingHandler {
        void onEvent(const char* eventName, IEventData* payload) override {
            // Set before the base class records the name, so once the test has counted 20 names
            // the thread id is there too. It is atomic because the bus thread writes it and the
            // test thread reads it.
            thread = std::this_thread::get_id();
            RecordingHandler::onEvent(eventName, payload);
        }
        std::atomic<std::thread::id> thread;
    } handler;
    subscriber->subscribe("n", &handler);
    for (int i = 0; i < 20; ++i)
        publisher->publish(("n" + std::to_string(i)).c_str(), new CountedPayload(deleted), false);
    // An assertion that ends the test, since the loop below would index past the end of a shorter
    // list.
    ASSERT_TRUE(eventually([&] { return handler.count() == 20; }));
    const auto names = handler.names();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(names[i], "n" + std::to_string(i));
    EXPECT_NE(handler.thread.load(), std::this_thread::get_id());
}

TEST_F(Bus, HandlersMayPublishAndUnsubscribeFromInsideADelivery) {
    auto subscriber = connect(), relay = connect();
    RecordingHandler end;
    subscriber->subscribe("end", &end);
    // Calls back into the bus from inside a delivery: a synchronous publish to another connection,
    // then the removal of the very subscription being served. A bus that held a plain lock while
    // calling handlers would block on itself here.
    struct Relay : IEventHandler {
        IBusConnection* connection = nullptr;
        std::atomic<int>* deleted = nullptr;
        std::atomic<int> calls{0};
        void onEvent(const char*, IEventData*) override {
            ++calls;
            connection->publish("end", new CountedPayload(*deleted), true);
            // After the first delivery the prefix is gone, so the second "start" event finds no
            // handler and calls stays at 1.
            connection->unsubscribe("start", this);
        }
    } handler;
    handler.connection = relay.get();
    handler.deleted = &deleted;
    relay->subscribe("start", &handler);
    subscriber->publish("start", new CountedPayload(deleted), true);
    subscriber->publish("start", new CountedPayload(deleted), false);
    // A call that must not happen cannot be waited for, so the queued event gets a fixed time to
    // do harm.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(handler.calls.load(), 1);
    EXPECT_EQ(end.names(), std::vector<std::string>{"end"});
    // Two "start" payloads and the one "end" payload published by the relay.
    EXPECT_TRUE(eventually([&] { return deleted == 3; }));
}

TEST_F(Bus, NoQueuedEventReachesAConnectionAfterItIsGone) {
    auto publisher = connect();
    std::atomic<int> delivered{0};
    struct Slow : IEventHandler {
        std::atomic<int>* delivered;
        void onEvent(const char*, IEventData*) override {
            // Slows the bus thread down, so that events tend to be still queued when the
            // subscriber is deleted.
            std::this_thread::sleep_for(1ms);
            ++*delivered;
        }
    };
    for (int round = 0; round < 20; ++round) {
        Slow handler;
        handler.delivered = &delivered;
        auto subscriber = connect();
        subscriber->subscribe("s", &handler);
        for (int i = 0; i < 10; ++i)
            publisher->publish("s", new CountedPayload(deleted), false);
        subscriber.reset(); // the handler goes with this scope: nothing may reach it later
    }
    // Twenty rounds of ten events. Payloads whose delivery was dropped with the connection must be
    // deleted as well.
    EXPECT_TRUE(eventually([&] { return deleted == 200; }));
    // Only an upper bound: how many events arrive before each reset depends on timing.
    EXPECT_LE(delivered.load(), 200);
}

// A handler that holds its delivery until the test opens the gate (or 10 s pass).
class GatedHandler : public IEventHandler {
public:
    // The wait releases the mutex, so open() and inside() can get in while the handler is held.
    // Leaving and counting happen under one lock, so nobody sees the handler outside with its call
    // uncounted. The time limit keeps a failing test from hanging.
    void onEvent(const char*, IEventData*) override {
        std::unique_lock lock(mutex_);
        inside_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, 10s, [&] { return open_; });
        inside_ = false;
        ++calls_;
    }
    // Call this before open(). Once the gate is open a handler can pass through before the waiting
    // thread looks, and the wait would then run to its limit and return false.
    bool waitUntilInside() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return inside_; });
    }
    // The gate does not close again: a later delivery finds open_ set and passes without waiting.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool inside() const {
        std::lock_guard lock(mutex_);
        return inside_;
    }
    int calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool inside_ = false;
    bool open_ = false;
    int calls_ = 0;
};

// True when the call returns within 5 s; a call that waits for a running handler does not.
template <class Call> bool returnsWhileHandlerRuns(Call call) {
    // The launch policy forces a thread of its own; a deferred call would never become ready. The
    // future's destructor waits for the call to end, so the references it captured stay valid. The
    // 5 s are shorter than the 10 s of the gate and the 8 s of the publisher's lock, so a call
    // blocked by either handler is reported as false.
    auto done = std::async(std::launch::async, call);
    return done.wait_for(5s) == std::future_status::ready;
}

TEST_F(Bus, ARunningQueuedDeliveryHoldsUpNothingElseOnTheBus) {
    auto slow = connect(), other = connect(), publisher = connect();
    GatedHandler gated;
    RecordingHandler handler;
    slow->subscribe("slow", &gated);
    other->subscribe("other", &handler);
    publisher->publish("slow", new CountedPayload(deleted), false);
    // The checks below mean something only while the handler is inside, so the test ends here if
    // it never gets there.
    ASSERT_TRUE(gated.waitUntilInside());

    EXPECT_TRUE(
        returnsWhileHandlerRuns([&] { publisher->publish("nobody", new CountedPayload(deleted), false); }));
    EXPECT_TRUE(
        returnsWhileHandlerRuns([&] { publisher->publish("other", new CountedPayload(deleted), true); }));
    // This one goes to the busy handler itself. The call only has to queue the event, which is
    // delivered after the gate opens.
    EXPECT_TRUE(
        returnsWhileHandlerRuns([&] { publisher->publish("slow", new CountedPayload(deleted), false); }));
    // A whole connection comes and goes, and another one loses its handler, during the delivery.
    // None of them has a delivery under way, so none has to wait.
    EXPECT_TRUE(returnsWhileHandlerRuns([&] {
        RecordingHandler passing;
        ConnectionPtr brief = connect();
        brief->subscribe("brief", &passing);
        brief->unsubscribe("brief", &passing);
        other->unsubscribeAll(&handler);
        brief.reset();
    }));
    EXPECT_EQ(handler.names(), std::vector<std::string>{"other"});
    gated.open();
    // The second "slow" event passes the open gate, which makes two calls. The four payloads are
    // those of "slow", "nobody", "other" and "slow" again.
    EXPECT_TRUE(eventually([&] { return gated.calls() == 2 && deleted == 4; }));
}

// A lock of the publisher's own, made of a mutex and a condition variable (std::timed_mutex waits
// are not visible to ThreadSanitizer).
class PublisherLock {
public:
    // The names lock and unlock are what std::lock_guard needs. The call does not wait for an
    // earlier holder, so it serves a single one: the test's thread.
    void lock() {
        std::lock_guard guard(mutex_);
        held_ = true;
    }
    void unlock() {
        std::lock_guard guard(mutex_);
        held_ = false;
        released_.notify_all();
    }
    // Waits up to 8 s for the publisher to release it.
    bool waitForRelease() {
        // The 8 s exceed the 5 s of returnsWhileHandlerRuns. A publish that waited for this
        // handler would therefore be noticed before the handler gives up.
        std::unique_lock guard(mutex_);
        return released_.wait_for(guard, 8s, [&] { return !held_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
};

TEST_F(Bus, AHandlerMayWaitForALockThatThePublisherHolds) {
    auto subscriber = connect(), publisher = connect();
    PublisherLock publisherLock;
    std::atomic<int> locked{0};
    struct NeedsLock : IEventHandler {
        PublisherLock* lock;
        std::atomic<int>* locked;
        void onEvent(const char*, IEventData*) override {
            if (lock->waitForRelease())
                ++*locked;
        }
    } handler;
    handler.lock = &publisherLock;
    handler.locked = &locked;
    subscriber->subscribe("e", &handler);
    {
        // Held over both publishes and released at the end of this block, which is what lets the
        // waiting handler go on.
        std::lock_guard hold(publisherLock);
        publisher->publish("e", new CountedPayload(deleted), false);
        std::this_thread::sleep_for(20ms); // the handler is now waiting for the lock
        // The handler waits for the lock and this thread holds it. If publishing waited for the
        // handler in turn, neither could proceed until a time limit ran out.
        EXPECT_TRUE(
            returnsWhileHandlerRuns([&] { publisher->publish("e", new CountedPayload(deleted), false); }));
    }
    // A count of 2 shows that both deliveries saw the release and neither ran into its limit.
    EXPECT_TRUE(eventually([&] { return locked == 2 && deleted == 2; }));
}

TEST_F(Bus, DeletingAConnectionWaitsForTheDeliveryUnderWayToIt) {
    auto target = connect(), bystander = connect(), publisher = connect();
    GatedHandler gated, bystanding;
    target->subscribe("t", &gated);
    bystander->subscribe("b", &bystanding);
    publisher->publish("t", new CountedPayload(deleted), false);
    ASSERT_TRUE(gated.waitUntilInside());
    // A connection without a delivery under way goes at once.
    EXPECT_TRUE(returnsWhileHandlerRuns([&] { bystander.reset(); }));
    publisher->publish("t", new CountedPayload(deleted), false); // queued behind the running one
    // The deletion is expected to block, so it runs on another thread and leaves this one free to
    // open the gate.
    auto deletion = std::async(std::launch::async, [&] { target.reset(); });
    // Still waiting after 100 ms, because the handler is inside.
    EXPECT_EQ(deletion.wait_for(100ms), std::future_status::timeout);
    EXPECT_TRUE(gated.inside());
    gated.open();
    deletion.get();
    // Checked right after the deletion has returned, without polling: from then on the owner may
    // destroy the handler too.
    EXPECT_FALSE(gated.inside());
    EXPECT_EQ(gated.calls(), 1); // the queued event went with the connection
    // The payload of the dropped event is deleted as well as that of the delivered one.
    EXPECT_TRUE(eventually([&] { return deleted == 2; }));
}

TEST_F(Bus, DisconnectWaitsForASynchronousDeliveryOnAnotherThread) {
    auto target = connect(), publisher = connect();
    GatedHandler gated;
    target->subscribe("t", &gated);
    // A synchronous delivery runs on the publishing thread, so the disconnect has to wait for a
    // thread other than that of the bus.
    auto publishing =
        std::async(std::launch::async, [&] { publisher->publish("t", new CountedPayload(deleted), true); });
    ASSERT_TRUE(gated.waitUntilInside());
    auto disconnecting = std::async(std::launch::async, [&] { target->disconnect(); });
    EXPECT_EQ(disconnecting.wait_for(100ms), std::future_status::timeout);
    gated.open();
    disconnecting.get();
    EXPECT_FALSE(gated.inside());
    // The payload is deleted within the publish call, so the count is exact once that call has
    // returned.
    publishing.get();
    EXPECT_EQ(deleted.load(), 1);
}

// A one-shot listener: it deletes its own connection from inside its handler.
class OneShot : public IEventHandler {
public:
    // Takes over the connection, which is deleted in onEvent and nowhere else in this class.
    explicit OneShot(IBusConnection* connection) : connection_(connection) {}
    void onEvent(const char* eventName, IEventData*) override {
        names.emplace_back(eventName);
        // The delivery under way is the caller of this line. If the deletion waited for it as it
        // does for other threads, it would wait for itself, so the connection has to leave out a
        // delivery on its own thread.
        delete connection_;
        // Deleting a null pointer does nothing, so a wrong second delivery would show up as a
        // second name and not as a double deletion.
        connection_ = nullptr;
    }
    IBusConnection* connection_;
    std::vector<std::string> names;
};

TEST_F(Bus, AHandlerMayDeleteItsOwnConnection) {
    for (const bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "queued");
        auto publisher = connect();
        OneShot handler(krNewBusConnection(bus));
        RecordingHandler second; // a second handler of the same connection, after the first
        handler.connection_->subscribe("once", &handler);
        handler.connection_->subscribe("once", &second);
        publisher->publish("once.a", new CountedPayload(deleted), synchronous);
        publisher->publish("once.b", new CountedPayload(deleted), synchronous);
        EXPECT_TRUE(eventually([&] { return deleted == 2; }));
        std::this_thread::sleep_for(20ms);
        // "once.b" finds the connection gone, whether it was published after the deletion or was
        // already waiting in the queue.
        EXPECT_EQ(handler.names, std::vector<std::string>{"once.a"});
        EXPECT_EQ(handler.connection_, nullptr);
        // Either 0 or 1 is accepted: the test leaves open whether the remaining handlers still get
        // the event during which the connection was deleted.
        EXPECT_LE(second.count(), 1u);
        // The counter belongs to the fixture and serves both passes, so the queued pass must start
        // from 0 again.
        deleted = 0;
    }
}

TEST_F(Bus, AHandlerMayDeleteItsConnectionWhileAnotherThreadDeliversToIt) {
    auto publisher = connect();
    GatedHandler gated;
    OneShot oneShot(krNewBusConnection(bus));
    oneShot.connection_->subscribe("g", &gated);
    oneShot.connection_->subscribe("o", &oneShot);
    // A synchronous delivery on another thread is under way when the one-shot handler runs.
    auto publishing =
        std::async(std::launch::async, [&] { publisher->publish("g", new CountedPayload(deleted), true); });
    ASSERT_TRUE(gated.waitUntilInside());
    auto deleting =
        std::async(std::launch::async, [&] { publisher->publish("o", new CountedPayload(deleted), true); });
    // The deletion need not wait for its own delivery of "o", but it must wait for that of "g" on
    // the other thread, which the gate still holds.
    EXPECT_EQ(deleting.wait_for(100ms), std::future_status::timeout);
    gated.open();
    publishing.get();
    deleting.get();
    EXPECT_EQ(oneShot.connection_, nullptr);
    EXPECT_EQ(deleted.load(), 2);
}

TEST_F(Bus, NullOrEmptyNamesAndPayloadsDoNothing) {
    auto connection = connect();
    RecordingHandler handler;
    connection->subscribe(nullptr, &handler);
    connection->subscribe("", &handler);
    connection->subscribe("a", nullptr);
    // On the stack, so the bus must not delete it. A refused publish leaves the payload with its
    // caller, who has to dispose of it.
    CountedPayload kept(deleted);
    connection->publish(nullptr, &kept, true);
    connection->publish("", &kept, false);
    connection->publish("a", nullptr, true);
    EXPECT_EQ(deleted.load(), 0); // the payload stayed the caller's
    bus->addObserver(nullptr);
    bus->subscribe("a", nullptr);
    bus->unsubscribeAll(nullptr);
    EXPECT_EQ(krNewBusConnection(nullptr), nullptr);
}

TEST(EventBusManager, KeepsOneBusPerExactName) {
    const std::string name = uniqueBus("manager");
    // Asking does not create a bus: the answer is still false here and turns true only after
    // krGetEventBus.
    EXPECT_FALSE(krIsEventBus(name.c_str()));
    IEventBus* bus = krGetEventBus(name.c_str());
    ASSERT_NE(bus, nullptr);
    EXPECT_STREQ(bus->name(), name.c_str());
    EXPECT_TRUE(krIsEventBus(name.c_str()));
    EXPECT_EQ(krGetEventBus(name.c_str()), bus);
    std::string upper = name;
    // "bus-manager-..." becomes "Bus-manager-...", which counts as another name because case
    // matters.
    upper[0] = 'B';
    EXPECT_NE(krGetEventBus(upper.c_str()), bus);
    EXPECT_EQ(krGetEventBus(nullptr), nullptr);
    EXPECT_FALSE(krIsEventBus(nullptr));
}

TEST(EventBusManager, ABusThreadIsARegisteredThread) {
    // Getting the bus is enough for its thread to run; no connection is needed.
    krGetEventBus(uniqueBus("listed").c_str());
    std::ostringstream out;
    // The temporary monitor lives until the end of the full expression, so it is deleted only
    // after print() has returned.
    std::unique_ptr<IThreadMonitor>(krNewThreadMonitor())->print(&out);
    EXPECT_NE(out.str().find("\tStatus: RUNNING\tKind: sys::eventbus::EventBus\n"), std::string::npos)
        << out.str();
}

TEST(EventBusStress, ManyThreadsPublishAndSubscribeAtOnce) {
    IEventBus* bus = krGetEventBus(uniqueBus("stress").c_str());
    std::atomic<int> deleted{0};
    // Six workers share six prefixes, so they keep meeting on the same ones. Together they publish
    // 6 * 150 = 900 events.
    constexpr int threads = 6, rounds = 150;
    std::atomic<int> published{0};
    std::vector<std::future<void>> workers;
    for (int t = 0; t < threads; ++t)
        workers.push_back(std::async(std::launch::async, [&, t] {
            RecordingHandler handler; // outlives the connection, which delivers to it
            ConnectionPtr connection(krNewBusConnection(bus));
            for (int r = 0; r < rounds; ++r) {
                // Worker 2 in round 5 subscribes to "t1", from (2 + 5) % 6, and publishes "t5.e".
                // Even rounds publish synchronously, odd ones through the queue.
                const std::string prefix = "t" + std::to_string((t + r) % threads);
                connection->subscribe(prefix.c_str(), &handler);
                connection->publish(("t" + std::to_string(r % threads) + ".e").c_str(),
                                    new CountedPayload(deleted), r % 2 == 0);
                ++published;
                // Only every third round gives its prefix up. The others pile up until the
                // disconnect of every tenth round, after which the same connection is used again.
                if (r % 3 == 0)
                    connection->unsubscribe(prefix.c_str(), &handler);
                if (r % 10 == 0)
                    connection->disconnect();
            }
        }));
    // After this loop the number of published events no longer changes, and get() passes on an
    // exception thrown in a worker.
    for (auto& worker : workers)
        worker.get();
    // Only the payloads are counted. How many events each handler receives depends on how the
    // threads interleave.
    EXPECT_TRUE(eventually([&] { return deleted == published; }, 20s));
}

} // namespace
