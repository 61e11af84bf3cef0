// The remote logger over real channels: events from a client reach the inner logger, hostile
// frames are dropped, a late or a second peer is still heard, and the real deckImporter forwards
// its events over cnn.
#include "DeckTestSupport.h"

#include "LogRemoteEvent.h"
#include "RemoteLogAppender.h"
#include "RemoteLogPayload.h"
#include "RemoteMessage.h"
#include <deck/RemoteLogger.h>

#include <krLogger/krLogger.h>
#include <krSystem/IChannel.h>
#include <testkit/Files.h>
#include <testkit/RefusedChannelDirectory.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace decktest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An inner logger that keeps a copy of every event.
class CapturingLogger : public ILogger {
public:
    const char* name() const override { return "CAPTURE"; }
    bool addAppender(ILogAppender*) override { return false; }
    bool optionalOperation() override { return false; }
    // The event stays with the caller, so a clone is kept. The lock is needed because events
    // arrive while the test thread reads the list.
    bool log(const ILogEvent* event) override {
        std::lock_guard lock(mutex_);
        events_.emplace_back(event->clone());
        return true;
    }
    // Takes over the event: log has stored its own clone by the time the original is deleted.
    bool logAndDispose(ILogEvent* event) override {
        const bool logged = log(event);
        delete event;
        return logged;
    }

    // Hands out copies, so a test can compare them after the lock is gone and while more events
    // come in.
    std::vector<std::string> texts() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> texts;
        for (const auto& event : events_)
            texts.emplace_back(event->text());
        return texts;
    }
    // Null as long as nothing has arrived, so tests wait for an event before they use the result.
    std::unique_ptr<ILogEvent> first() {
        std::lock_guard lock(mutex_);
        return events_.empty() ? nullptr : std::unique_ptr<ILogEvent>(events_.front()->clone());
    }
    // Waits until an event with the text has arrived.
    bool waitFor(const std::string& text, std::chrono::seconds limit = 10s) {
        // Looks every 10 ms and takes the lock only inside texts(), which leaves the logger free
        // to store events between two looks.
        for (const auto until = Clock::now() + limit; Clock::now() < until; std::this_thread::sleep_for(10ms))
            for (const std::string& arrived : texts())
                if (arrived == text)
                    return true;
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<ILogEvent>> events_;
};

// A message with any type and any bytes, for frames that RemoteMessage with an encoded payload
// would not produce. The size comes from the string, since the data may contain 0 bytes.
class TypedMessage : public sys::ipc::IMessage {
public:
    TypedMessage(std::string type, std::string data) : type_(std::move(type)), data_(std::move(data)) {}
    const char* type() const override { return type_.c_str(); }
    const char* data() const override { return data_.data(); }
    size_t size() const override { return data_.size(); }

private:
    std::string type_, data_;
};

std::unique_ptr<sys::ipc::IChannel> openClient(const std::string& name) {
    // The last argument picks the end of the channel: false for the client here, true for the
    // listening end in the test of the silent server.
    return std::unique_ptr<sys::ipc::IChannel>(krNewChannel(name.c_str(), 8192, false));
}

bool sendEvent(sys::ipc::IChannel& channel, const std::string& text, int level = 2) {
    RemoteMessage message(encodeRemoteLogPayload({0, 0.0, 0, level, text}));
    return channel.send(&message);
}

// A RemoteLogger with its capturing inner logger on one channel. By default the name comes from
// remoteLogChannelName().
struct Server {
    explicit Server(const std::string& channelName = remoteLogChannelName())
        : name(channelName), logger(std::make_unique<RemoteLogger>(&inner, name, 8192)) {}
    ~Server() {
        // The logger is stopped and released while it still exists; the unique_ptr deletes it
        // after this body.
        logger->stop();
        releaseLogger(logger.get());
    }
    // The reader needs a moment to offer the channel.
    std::unique_ptr<sys::ipc::IChannel> connect() {
        // Opens a new client every 20 ms for up to 5 s. One that is not connected is dropped at
        // the end of its round, and null tells the caller that no attempt succeeded.
        for (const auto until = Clock::now() + 5s; Clock::now() < until; std::this_thread::sleep_for(20ms))
            if (auto client = openClient(name); client->isConnected())
                return client;
        return nullptr;
    }

    // The order of the members matters: the logger is built from inner and name, so both come
    // first, and it is destroyed before them.
    CapturingLogger inner;
    std::string name;
    std::unique_ptr<RemoteLogger> logger;
};

TEST(RemoteLogger, HandsAnEventToTheInnerLoggerAsSent) {
    Server server;
    auto client = server.connect();
    ASSERT_TRUE(client);
    RemoteMessage message(encodeRemoteLogPayload({3, 12.5, 7, 1, "abc"}));
    ASSERT_TRUE(client->send(&message));
    ASSERT_TRUE(server.inner.waitFor("abc"));
    const auto event = server.inner.first();
    EXPECT_EQ(event->category(), 3);
    EXPECT_EQ(event->time(), 12.5);
    EXPECT_EQ(event->source(), 7);
    EXPECT_EQ(event->level(), 1);
    // The logger can be found under the name of its channel.
    EXPECT_EQ(getLogger(server.name.c_str()), server.logger.get());
}

TEST(RemoteLogger, DropsHostileFrames) {
    Server server;
    auto client = server.connect();
    ASSERT_TRUE(client);
    const std::string valid = encodeRemoteLogPayload({0, 0.0, 0, 2, "%s%n%s"});
    // Dropped are an empty payload, a bare header of 24 bytes, a text without its 0 byte, and
    // types that are different, empty or one letter too long. The type is matched without regard
    // to case, so remotelogmessage gets through.
    TypedMessage frames[] = {
        {"RemoteLogMessage", ""},
        {"RemoteLogMessage", valid.substr(0, 24)},
        {"RemoteLogMessage", valid.substr(0, valid.size() - 1)},
        {"ICommand", valid},
        {"", ""},
        {"RemoteLogMessageX", valid},
        {"remotelogmessage", encodeRemoteLogPayload({0, 0.0, 0, 9, "lower case"})},
        {"RemoteLogMessage", valid},
        {"RemoteLogMessage", encodeRemoteLogPayload({0, 0.0, 0, 0, "last"})},
    };
    for (TypedMessage& frame : frames)
        ASSERT_TRUE(client->send(&frame));
    // Frames arrive in the order sent, so once the last one is there, the fate of all those before
    // it is settled and the list can be compared as a whole.
    ASSERT_TRUE(server.inner.waitFor("last"));
    EXPECT_EQ(server.inner.texts(), (std::vector<std::string>{"lower case", "%s%n%s", "last"}));
}

TEST(RemoteLogger, HearsALatePeerAndASecondOne) {
    Server server;
    // Past the reader's first connect.
    std::this_thread::sleep_for(1300ms);
    auto first = server.connect();
    ASSERT_TRUE(first);
    ASSERT_TRUE(sendEvent(*first, "late"));
    ASSERT_TRUE(server.inner.waitFor("late"));
    // Closes the first connection, so the reader has to offer the channel again before the second
    // client can get in.
    first.reset();
    auto second = server.connect();
    ASSERT_TRUE(second);
    ASSERT_TRUE(sendEvent(*second, "again"));
    EXPECT_TRUE(server.inner.waitFor("again"));
}

TEST(RemoteLogger, StopsSoonWithoutAPeer) {
    auto server = std::make_unique<Server>();
    // Gives the reader time to begin waiting for a peer, which is the state that stop() has to
    // end.
    std::this_thread::sleep_for(50ms);
    const auto start = Clock::now();
    // Runs the destructor of Server, and with it stop(), inside the measured time.
    server.reset();
    EXPECT_LT(Clock::now() - start, 3s);
}

// krSystem refuses a channel directory that is not this user's private one without a word; the
// run's log tells that the importer's messages will be missing, and why.
TEST(RemoteLogger, SaysWhyThePeersMessagesCannotBeReceived) {
    testkit::TempDir runtime;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied because setenv may invalidate the pointer from getenv. An optional keeps
    // an unset variable apart from an empty one, so that it can be unset again below.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    // The returned reason is the text expected inside the warning; an empty one means the
    // directory could not be prepared.
    const std::string why = testkit::makeRefusedChannelDirectory(runtime.path());
    ASSERT_FALSE(why.empty());
    {
        // The inner block destroys the server before the variable is restored.
        Server server("brSqlDrv_refused");
        // Read without waiting: the warning must be in the inner logger as soon as the constructor
        // has returned.
        EXPECT_EQ(
            server.inner.texts(),
            std::vector<std::string>{"The messages of the deck importer cannot be received over the log "
                                     "channel 'brSqlDrv_refused': " +
                                     why + ". They are missing from this log."});
        EXPECT_EQ(server.inner.first()->level(), 1);
    }
    // The environment belongs to the whole process, so later tests would otherwise look for
    // channels in the temporary directory.
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(RemoteLogger, SaysNothingWhenItsChannelListens) {
    Server server;
    EXPECT_EQ(server.inner.texts(), std::vector<std::string>{});
}

TEST(RemoteLogAppender, SendsEveryEventInOrder) {
    Server server;
    RemoteLogAppender appender(server.name, 8192);
    ASSERT_TRUE(appender.connected());
    for (int i = 0; i < 100; ++i)
        appender.write(LogRemoteEvent({1, 2.5, 3, i % 3, "event " + std::to_string(i)}));
    // True means that everything was sent within 5 s. The server may still be reading then, so the
    // test waits for event 99 before it counts.
    EXPECT_TRUE(appender.close(5000));
    ASSERT_TRUE(server.inner.waitFor("event 99"));
    const std::vector<std::string> texts = server.inner.texts();
    // Exactly 100 texts, so none was lost and none came twice; the loop then checks the order.
    ASSERT_EQ(texts.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(texts[i], "event " + std::to_string(i));
}

TEST(RemoteLogAppender, GivesUpOnAPeerThatDoesNotRead) {
    const std::string name = remoteLogChannelName();
    // This end accepts the connection but never receives, so what the appender sends piles up.
    std::unique_ptr<sys::ipc::IChannel> silentServer(krNewChannel(name.c_str(), 8192, true));
    auto appender = std::make_unique<RemoteLogAppender>(name, 8192);
    ASSERT_TRUE(silentServer->connect(2000));
    ASSERT_TRUE(appender->connected());
    // 2000 events of 4000 characters are about 8 MB, far more than the channel takes without a
    // reader, so a send gets stuck.
    const LogRemoteEvent big({0, 0.0, 0, 2, std::string(4000, 'x')});
    for (int i = 0; i < 2000; ++i)
        appender->write(big);
    const auto start = Clock::now();
    // False tells that events were left unsent after 200 ms; the time check shows that close does
    // not wait for the stuck send.
    EXPECT_FALSE(appender->close(200));
    EXPECT_LT(Clock::now() - start, 2s);
    // Destroyed while the peer is still there and still silent, so the destructor must not wait
    // for the send either.
    appender.reset();
    // The send still waiting ends with the connection.
    silentServer.reset();
}

TEST(RemoteLogAppender, WithoutAServerSendsNothing) {
    RemoteLogAppender appender(remoteLogChannelName(), 8192);
    EXPECT_FALSE(appender.connected());
    appender.write(LogRemoteEvent({0, 0.0, 0, 2, "lost"}));
    // The event written without a connection is not kept, so nothing is left to wait for and close
    // succeeds.
    EXPECT_TRUE(appender.close(100));
}

TEST(RemoteLogger, ImporterForwardsItsEventsOverTheChannel) {
    Server server;
    testkit::TempDir dir;
    // The missing include yields the two messages awaited below, while the import itself still
    // ends with exit code 0.
    testkit::writeFile(dir.file("m.bdk"), "*INCLUDE, INPUT=missing.inp\n*NODE\n1,0,0,0\n");
    // The cnn argument is the channel name and the size, joined by a colon.
    const auto run = runImporter(
        {"inp=m.bdk", "sql=m.db", "cards=ALL", "silent", "cnn=" + server.name + ":8192"}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(server.inner.waitFor("Cannot open inp file './missing.inp'. "));
    EXPECT_TRUE(server.inner.waitFor(
        "An error occured while parsing the include file 'missing.inp'. Skipping this include."));
    // In this run the messages go to the channel and no log file appears beside the deck.
    EXPECT_FALSE(testkit::fileExists(dir.file("m.bdk.log")));
}

TEST(RemoteLogger, ImporterRunsTheSameWithoutAServer) {
    testkit::TempDir dir;
    testkit::writeFile(dir.file("m.bdk"), "*INCLUDE, INPUT=missing.inp\n");
    // A well-formed name that nobody serves, then a value without a colon, one with an empty name
    // and one whose size is no number. None may change the exit code or hold up the run.
    for (const std::string& channel : {remoteLogChannelName() + ":8192", std::string("x"), std::string(":"),
                                       std::string("name:notanumber")}) {
        const auto start = Clock::now();
        const auto run = runImporter({"inp=m.bdk", "sql=m.db", "cnn=" + channel}, dir.path());
        EXPECT_EQ(run.exitCode, 0) << channel;
        EXPECT_LT(Clock::now() - start, 10s) << channel;
    }
}

} // namespace
} // namespace decktest
