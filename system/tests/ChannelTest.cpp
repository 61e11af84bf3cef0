// Tests of the channels over real sockets: the frame on the wire, round trips, the caps, broken and
// truncated frames, lost peers, missing and doubled servers, stale sockets, the private directory,
// and peers of another user.
#include <krSystem/IChannel.h>
#include <krSystem/IProcess.h>

#include "ChannelAddress.h"
#include "ThreadTestSupport.h"

#include <testkit/Files.h>
#include <testkit/ProgramRun.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace systemtests;
using sys::ipc::IChannel;
using sys::ipc::IMessage;

// Keeps its own copies of both strings. The type is handed out as a C string and ends at its first
// zero byte, while the data carries its size and may hold zeros.
class TestMessage : public IMessage {
public:
    TestMessage(std::string type, std::string data) : type_(std::move(type)), data_(std::move(data)) {}
    const char* type() const override { return type_.c_str(); }
    const char* data() const override { return data_.data(); }
    size_t size() const override { return data_.size(); }

private:
    std::string type_, data_;
};

using ChannelPtr = std::unique_ptr<IChannel>;
using MessagePtr = std::unique_ptr<IMessage>;

// The process id keeps test programs running side by side apart, and the counter keeps the names
// within one program apart, so no test meets another's socket or lock file. The second name drawn
// might be "krtest-pair-1234-2".
std::string uniqueName(const char* what) {
    static std::atomic<int> counter{0};
    return std::string("krtest-") + what + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

ChannelPtr server(const std::string& name) {
    return ChannelPtr(krNewChannel(name.c_str(), 8192, true));
}
ChannelPtr client(const std::string& name) {
    return ChannelPtr(krNewChannel(name.c_str(), 8192, false));
}

// Dereferences the result unchecked, so call it only where channelPaths yields paths.
std::string socketPath(const std::string& name) {
    return sys::channelPaths(name, true)->socket;
}

// The bytes repeat after 251 positions, which does not divide the record size of 65536. The second
// record therefore starts at another point of the cycle (65536 % 251 = 25, giving seed + 175), and
// swapped, lost or repeated records show up in a comparison.
std::string pattern(size_t size, char seed) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(seed + i * 7 % 251);
    return text;
}

// The 16-byte header, written out from the layout: two little-endian uint64.
std::string header(uint64_t typeLength, uint64_t dataLength) {
    std::string bytes(16, '\0');
    // Byte i takes bits 8i to 8i+7, lowest first, whatever the byte order of the machine. A length
    // of 70000 (0x11170) becomes 70 11 01 followed by five zero bytes.
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<char>(typeLength >> (8 * i));
        bytes[8 + i] = static_cast<char>(dataLength >> (8 * i));
    }
    return bytes;
}

// A socket end made without the library, to play a peer that breaks the rules.
class RawSocket {
public:
    // SOCK_SEQPACKET keeps record borders: what one send writes, one recv returns. The tests
    // depend on this to check or break single records.
    RawSocket() : fd_(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0)) {}
    ~RawSocket() { close(); }
    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        // Makes a second close harmless. A test may close early and the destructor closes again;
        // without the reset, that second call could hit a descriptor number already reused
        // elsewhere.
        fd_ = -1;
    }
    bool connect(const std::string& path) {
        const sockaddr_un address = addressOf(path);
        return ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    // The backlog lets a client finish connecting before accept is called, so a test can play both
    // ends from a single thread.
    bool listen(const std::string& path) {
        const sockaddr_un address = addressOf(path);
        return bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
               ::listen(fd_, 4) == 0;
    }
    // Leaves a socket file that nobody listens on. Closing the descriptor does not remove the
    // file, which is just what a dead server leaves behind.
    bool bindOnly(const std::string& path) {
        const sockaddr_un address = addressOf(path);
        return bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    // The result is built directly in the caller's variable, so the accepted descriptor has one
    // owner and is closed once.
    RawSocket accept() { return RawSocket(::accept(fd_, nullptr, nullptr)); }
    bool send(const std::string& record) {
        // MSG_NOSIGNAL turns writing to a closed peer into an error return; a SIGPIPE would end
        // the whole test program.
        return ::send(fd_, record.data(), record.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(record.size());
    }
    // The next record whole, or nullopt when none came within the time.
    std::optional<std::string> receive(int timeoutMs = 2000) {
        pollfd watch{fd_, POLLIN, 0};
        if (poll(&watch, 1, timeoutMs) != 1)
            return std::nullopt;
        // Must be larger than the biggest record expected, 65536 bytes, because recv cuts a record
        // that does not fit and discards the rest.
        std::string record(128 * 1024, '\0');
        const ssize_t got = recv(fd_, record.data(), record.size(), 0);
        // End of stream yields 0 bytes and thus an empty string, not nullopt; nullopt stands for a
        // timeout or an error.
        if (got < 0)
            return std::nullopt;
        record.resize(static_cast<size_t>(got));
        return record;
    }

private:
    explicit RawSocket(int fd) : fd_(fd) {}
    static sockaddr_un addressOf(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds, so the zeroed last byte stays as the
        // terminator. A longer path is cut short.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        return address;
    }
    int fd_;
};

TEST(ChannelFrame, AMessageGoesOutAsHeaderTypeAndDataRecords) {
    const std::string name = uniqueName("wire");
    const std::string path = socketPath(name);
    RawSocket listener;
    // The listener has to exist before the client is made, because a client is expected to be
    // connected as soon as it is constructed.
    ASSERT_TRUE(listener.listen(path));
    auto channel = client(name);
    ASSERT_TRUE(channel->isConnected());
    RawSocket peer = listener.accept();

    TestMessage small("ab", "xyz");
    ASSERT_TRUE(channel->send(&small));
    // The explicit length of 16 is needed, as the literal would otherwise end at its first zero
    // byte. It announces a type of 2 bytes and data of 3.
    EXPECT_EQ(peer.receive(), std::string("\x02\0\0\0\0\0\0\0\x03\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(peer.receive(), "ab");
    EXPECT_EQ(peer.receive(), "xyz");

    // Data is split into records of at most 65536 bytes, so 70000 bytes travel as 65536 + 4464.
    // The empty type gets no record of its own: data follows the header directly.
    TestMessage large("", pattern(70000, 'a'));
    ASSERT_TRUE(channel->send(&large));
    EXPECT_EQ(peer.receive(), header(0, 70000));
    EXPECT_EQ(peer.receive(), pattern(70000, 'a').substr(0, 65536));
    EXPECT_EQ(peer.receive(), pattern(70000, 'a').substr(65536));

    TestMessage empty("", "");
    ASSERT_TRUE(channel->send(&empty));
    EXPECT_EQ(peer.receive(), header(0, 0));
    // nullopt here means silence for 50 ms. Had the empty parts been sent as empty records,
    // receive would have returned an empty string.
    EXPECT_EQ(peer.receive(50), std::nullopt);
    // The raw listener bound this path itself and its destructor only closes the descriptor, so
    // the test has to remove the file.
    unlink(path.c_str());
}

TEST(ChannelFrame, AHandWrittenFrameArrivesAsAMessage) {
    const std::string name = uniqueName("read");
    auto channel = server(name);
    RawSocket peer;
    ASSERT_TRUE(peer.connect(socketPath(name)));
    ASSERT_TRUE(channel->connect(1000));
    // The data is left out on purpose: the refusal has to come from the type record alone. Since
    // the frame can no longer be followed, the channel gives up the connection as well.
    ASSERT_TRUE(peer.send(header(7, 5)) && peer.send("ICommand")); // a type record of 8 bytes, not 7
    MessagePtr refused(channel->receive(1000));
    EXPECT_EQ(refused, nullptr);
    EXPECT_FALSE(channel->isConnected());

    RawSocket second;
    ASSERT_TRUE(second.connect(socketPath(name)));
    ASSERT_TRUE(channel->connect(1000));
    ASSERT_TRUE(second.send(header(8, 5)) && second.send("ICommand") && second.send("hello"));
    MessagePtr message(channel->receive(1000));
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message->type(), "ICommand");
    EXPECT_EQ(message->size(), 5u);
    // Reads one byte past the reported size of 5, to check that the data is followed by a
    // terminator which size() does not count.
    EXPECT_EQ(std::string(message->data(), 6), std::string("hello\0", 6));
}

class Channel : public ::testing::Test {
protected:
    // The server comes first, since a client finds its channel only at construction. The client's
    // connection then waits in the queue until the server's connect accepts it, so no second
    // thread is needed. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        name = uniqueName("pair");
        serverSide = server(name);
        clientSide = client(name);
        ASSERT_TRUE(clientSide->isConnected());
        ASSERT_TRUE(serverSide->connect(1000));
    }
    std::string name;
    ChannelPtr serverSide, clientSide;
};

// A frame larger than the socket's buffer is written while the peer reads, as by another process.
TEST_F(Channel, CarriesMessagesLargerThanItsBufferBothWays) {
    TestMessage request("ICommand", pattern(1 << 20, 'r'));
    auto sending = std::async(std::launch::async, [&] { return clientSide->send(&request); });
    MessagePtr got(serverSide->receive(5000));
    EXPECT_TRUE(sending.get());
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got->type(), "ICommand");
    EXPECT_EQ(std::string(got->data(), got->size()), pattern(1 << 20, 'r'));
    EXPECT_EQ(got->data()[got->size()], '\0');

    TestMessage answer("RemoteLogMessage", pattern(300000, 'x'));
    auto answering = std::async(std::launch::async, [&] { return serverSide->send(&answer); });
    MessagePtr back(clientSide->receive(5000));
    EXPECT_TRUE(answering.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(back->data(), back->size()), pattern(300000, 'x'));
}

TEST_F(Channel, AnEmptyMessageArrivesEmptyAndTerminated) {
    TestMessage empty("", "");
    ASSERT_TRUE(clientSide->send(&empty));
    MessagePtr got(serverSide->receive(1000));
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got->type(), "");
    EXPECT_EQ(got->size(), 0u);
    EXPECT_EQ(got->data()[0], '\0');
}

TEST_F(Channel, FramesSentBeforeTheReaderWaitsAreAllReceived) {
    TestMessage first("a", "1"), second("b", "22");
    ASSERT_TRUE(clientSide->send(&first));
    ASSERT_TRUE(clientSide->send(&second));
    // Both frames already lie in the socket's buffer, so a timeout of 0 is enough to fetch them,
    // in the order they were sent.
    MessagePtr one(serverSide->receive(0)), two(serverSide->receive(0));
    ASSERT_TRUE(one && two);
    EXPECT_STREQ(one->type(), "a");
    EXPECT_STREQ(two->data(), "22");
    const auto start = SteadyClock::now();
    EXPECT_EQ(MessagePtr(serverSide->receive(50)), nullptr);
    EXPECT_GE(millisecondsSince(start), 45);
    // Running out of time before a frame has begun is no error and keeps the connection. Time
    // running out inside a frame ends it, as the test of the stalled peer shows.
    EXPECT_TRUE(serverSide->isConnected());
}

TEST_F(Channel, AFrameAtTheCapsIsAcceptedAndOverThemNeverSent) {
    // Both caps are inclusive: 4096 bytes of type and 16 MiB (16777216 bytes) of data. The sender
    // runs on its own thread because the frame is far larger than the socket's buffer and needs a
    // reader to make room.
    TestMessage atCaps(std::string(4096, 't'), pattern(16 * 1024 * 1024, 'd'));
    auto sending = std::async(std::launch::async, [&] { return clientSide->send(&atCaps); });
    MessagePtr got(serverSide->receive(10000));
    EXPECT_TRUE(sending.get());
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::strlen(got->type()), 4096u);
    EXPECT_EQ(got->size(), 16u * 1024 * 1024);

    TestMessage longType(std::string(4097, 't'), "");
    TestMessage longData("t", std::string(16 * 1024 * 1024 + 1, 'd'));
    EXPECT_FALSE(clientSide->send(&longType));
    EXPECT_FALSE(clientSide->send(&longData));
    EXPECT_FALSE(clientSide->send(nullptr));
    // Refusing a message on the sending side costs only that message; the connection stays usable.
    EXPECT_TRUE(clientSide->isConnected());
}

// All senders share one client object. Sizes grow from 1000 to 118000 bytes, and from i = 22
// (67000 bytes) on the data needs two records, so frames sent without mutual exclusion could mix
// on the wire.
TEST_F(Channel, TwoSendersNeverInterleaveTheirFrames) {
    constexpr int senders = 4, each = 40;
    std::vector<std::future<bool>> sending;
    for (int s = 0; s < senders; ++s)
        sending.push_back(std::async(std::launch::async, [&, s] {
            bool ok = true;
            for (int i = 0; i < each; ++i) {
                TestMessage message("s" + std::to_string(s),
                                    pattern(1000 + 3000 * i, static_cast<char>('a' + s)));
                ok = clientSide->send(&message) && ok;
            }
            return ok;
        }));
    int received = 0;
    std::vector<int> next(senders, 0);
    while (received < senders * each) {
        MessagePtr message(serverSide->receive(5000));
        ASSERT_NE(message, nullptr);
        // The type "s2" gives '2' - '0' = 2. This works for single digits only, so the number of
        // senders must stay at 10 or below.
        const int s = message->type()[1] - '0';
        ASSERT_GE(s, 0);
        ASSERT_LT(s, senders);
        // Frames of different senders may arrive in any order, but those of one sender must keep
        // theirs. The counter per sender therefore tells which size and pattern come next.
        const int i = next[s]++;
        EXPECT_EQ(std::string(message->data(), message->size()),
                  pattern(1000 + 3000 * i, static_cast<char>('a' + s)));
        ++received;
    }
    for (auto& sender : sending)
        EXPECT_TRUE(sender.get());
}

TEST_F(Channel, ALostClientIsSeenAndTheServerAcceptsAgain) {
    EXPECT_TRUE(serverSide->connect(0)); // connected: true at once
    clientSide.reset();
    EXPECT_EQ(MessagePtr(serverSide->receive(1000)), nullptr);
    EXPECT_FALSE(serverSide->isConnected());
    TestMessage lost("a", "b");
    EXPECT_FALSE(serverSide->send(&lost));

    // The server object was not rebuilt: losing its client leaves it listening, and a later
    // connect accepts the next one.
    auto again = client(name);
    ASSERT_TRUE(serverSide->connect(1000));
    TestMessage hello("a", "again");
    ASSERT_TRUE(again->send(&hello));
    MessagePtr got(serverSide->receive(1000));
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got->data(), "again");
}

TEST_F(Channel, ALostServerIsSeenByTheClient) {
    serverSide.reset();
    EXPECT_EQ(MessagePtr(clientSide->receive(1000)), nullptr);
    EXPECT_FALSE(clientSide->isConnected());
    // Unlike the server, which can accept a new peer, a client whose server is gone does not come
    // back through connect.
    EXPECT_FALSE(clientSide->connect(100));
    TestMessage message("a", "b");
    EXPECT_FALSE(clientSide->send(&message));
}

// The name appears in the failure trace. Each string is sent by a call of its own and so arrives
// as a separate record.
struct BrokenFrame {
    const char* name;
    std::vector<std::string> records;
};

// Lengths are judged record by record. "garbage" has 7 bytes instead of 16, and the next header
// has 17. The two cap cases send only a header, so the announced length alone must be refused.
// "01234" fails although "56789" would complete the 10 bytes, since a data record must be as long
// as the announced rest allows. The last case has its whole type but only 4 of 10 data bytes
// before the stream ends.
const BrokenFrame brokenFrames[] = {
    {"a record that is no header", {"garbage"}},
    {"a header record too long", {header(0, 1) + "x"}},
    {"a type over its cap", {header(4097, 0)}},
    {"data over its cap", {header(0, 16 * 1024 * 1024 + 1)}},
    {"a record longer than announced", {header(0, 10), "0123456789A"}},
    {"a record shorter than announced", {header(0, 10), "01234", "56789"}},
    {"end of stream inside a frame", {header(3, 10), "abc", "0123"}},
};

TEST(ChannelPeer, ABrokenFrameEndsOnlyThatConnection) {
    const std::string name = uniqueName("broken");
    auto channel = server(name);
    for (const auto& example : brokenFrames) {
        SCOPED_TRACE(example.name);
        RawSocket peer;
        ASSERT_TRUE(peer.connect(socketPath(name)));
        ASSERT_TRUE(channel->connect(1000));
        for (const auto& record : example.records)
            peer.send(record);
        // Closing before the channel reads is fine: the records stay queued in the socket,
        // followed by the end of stream. One thread can thus play both sides.
        peer.close();
        EXPECT_EQ(MessagePtr(channel->receive(2000)), nullptr);
        EXPECT_FALSE(channel->isConnected());
    }
    // The same server object has now dropped every broken peer in turn and must still serve a
    // proper client.
    auto good = client(name);
    ASSERT_TRUE(channel->connect(1000));
    TestMessage message("ok", "fine");
    ASSERT_TRUE(good->send(&message));
    EXPECT_NE(MessagePtr(channel->receive(1000)), nullptr);
}

TEST(ChannelPeer, AFrameWhoseRestNeverComesIsDroppedAfterFiveSeconds) {
    const std::string name = uniqueName("stalled");
    auto channel = server(name);
    RawSocket peer;
    ASSERT_TRUE(peer.connect(socketPath(name)));
    ASSERT_TRUE(channel->connect(1000));
    ASSERT_TRUE(peer.send(header(0, 10)));
    const auto start = SteadyClock::now();
    // The 100 ms limit only the wait for a frame to begin. The header is already there, so the
    // separate limit of about five seconds for the rest decides when receive returns.
    EXPECT_EQ(MessagePtr(channel->receive(100)), nullptr);
    const auto waited = millisecondsSince(start);
    EXPECT_GE(waited, 4900);
    EXPECT_LT(waited, 8000);
    EXPECT_FALSE(channel->isConnected());
}

TEST(ChannelEnds, AClientOfAMissingChannelIsNotConnected) {
    auto channel = client(uniqueName("missing"));
    EXPECT_FALSE(channel->isConnected());
    EXPECT_FALSE(channel->connect(1000));
    TestMessage message("a", "b");
    EXPECT_FALSE(channel->send(&message));
    const auto start = SteadyClock::now();
    EXPECT_EQ(MessagePtr(channel->receive(1000)), nullptr);
    // Without a connection receive must return at once; the bound of 500 would fail if it sat out
    // its 1000 ms.
    EXPECT_LT(millisecondsSince(start), 500);
}

TEST(ChannelEnds, AServerWithoutClientWaitsOnlyItsTimeout) {
    auto channel = server(uniqueName("alone"));
    auto start = SteadyClock::now();
    EXPECT_FALSE(channel->connect(3));
    const auto waited = millisecondsSince(start);
    EXPECT_GE(waited, 3);
    EXPECT_LT(waited, 500);
    EXPECT_FALSE(channel->connect(0));
    // A negative timeout must not mean waiting forever here, or the test would hang; it returns
    // false just as 0 does.
    EXPECT_FALSE(channel->connect(-5));
    start = SteadyClock::now();
    EXPECT_EQ(MessagePtr(channel->receive(1000)), nullptr);
    EXPECT_LT(millisecondsSince(start), 500);
}

TEST(ChannelEnds, ASecondServerOfOneNameNeverConnects) {
    const std::string name = uniqueName("twice");
    auto first = server(name);
    auto second = server(name);
    auto peer = client(name);
    // Asked before the first server accepts, while a client is already waiting. The second server
    // must not take that client away from the first.
    EXPECT_FALSE(second->connect(50));
    EXPECT_FALSE(second->isConnected());
    EXPECT_TRUE(first->connect(1000));
    second.reset(); // must leave the first one's socket alone
    // A new client can connect only if the socket file outlived the destruction of the second
    // server.
    auto another = client(name);
    EXPECT_TRUE(another->isConnected());
}

TEST(ChannelEnds, AStaleSocketIsReplacedButALiveOneIsNot) {
    const std::string stale = uniqueName("stale");
    {
        // Leaving the block closes the descriptor but not the file, so the path exists while
        // connecting to it is refused.
        RawSocket dead;
        ASSERT_TRUE(dead.bindOnly(socketPath(stale)));
    }
    auto channel = server(stale);
    auto peer = client(stale);
    EXPECT_TRUE(channel->connect(1000));

    const std::string live = uniqueName("live");
    // A raw listener has no lock file, so only the socket itself can tell that its owner is alive.
    // The refused server must leave that file alone both when it starts and when it is destroyed.
    RawSocket listener;
    ASSERT_TRUE(listener.listen(socketPath(live)));
    auto intruder = server(live);
    EXPECT_FALSE(intruder->connect(20));
    intruder.reset();
    struct stat info;
    EXPECT_EQ(lstat(socketPath(live).c_str(), &info), 0);
    unlink(socketPath(live).c_str());
}

TEST(ChannelEnds, NullOrUnsafeNamesStayInsideTheDirectory) {
    ChannelPtr nameless(krNewChannel(nullptr, 8192, true));
    ASSERT_NE(nameless, nullptr);
    EXPECT_FALSE(nameless->connect(10));
    EXPECT_EQ(ChannelPtr(krNewChannel(nullptr, 0, false))->isConnected(), false);

    // The first name holds a parent step, a space and a slash. The second, with 300 characters, is
    // longer than a socket address can hold. Both must map to a plain file directly in the channel
    // directory, and the same way for server and client, or the two would not meet.
    for (const std::string& name :
         {std::string("../krtest escape/") + std::to_string(getpid()), std::string(300, 'n')}) {
        auto channel = server(name);
        const std::string path = socketPath(name);
        EXPECT_EQ(path.substr(0, path.rfind('/')), *sys::channelDirectory(false));
        EXPECT_EQ(path.find("/..", 1), std::string::npos);
        auto peer = client(name);
        EXPECT_TRUE(channel->connect(1000));
    }
}

TEST(ChannelEnds, TheDirectoryIsPrivateAndTheSocketOnlyOurs) {
    const std::string name = uniqueName("modes");
    auto channel = server(name);
    struct stat info;
    ASSERT_EQ(lstat(sys::channelDirectory(false)->c_str(), &info), 0);
    // The mask 07777 also covers the set-id and sticky bits, so the mode must be 0700 and nothing
    // more.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(lstat(socketPath(name).c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Destroying a server removes its socket file, which the failing lstat then confirms.
    channel.reset();
    EXPECT_NE(lstat(socketPath(name).c_str(), &info), 0);
}

// Points XDG_RUNTIME_DIR at a directory of the test, so the channel directory can be made unsafe.
class RuntimeDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // Copied before setenv runs, because changing the variable may invalidate the pointer from
        // getenv. nullopt records that it was unset, so TearDown can tell that from an empty
        // value.
        saved = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }
    void TearDown() override {
        if (saved)
            setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    // Tries a full pairing under a new name, so the result depends on the directory alone and not
    // on files of an earlier try.
    bool works() {
        const std::string name = uniqueName("runtime");
        auto channel = server(name);
        auto peer = client(name);
        return channel->connect(100) && peer->isConnected();
    }
    testkit::TempDir runtime, elsewhere;
    std::optional<std::string> saved;
};

TEST_F(RuntimeDirectory, IsUsedWhenPrivateAndRefusedOtherwise) {
    const std::string directory = runtime.file("krsystem");
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    EXPECT_FALSE(works());
    chmod(directory.c_str(), 0700);
    EXPECT_TRUE(works());
    // rmdir succeeds only on an empty directory. The symlink made next at the same path therefore
    // also shows that the closed channels left no files behind.
    rmdir(directory.c_str());
    ASSERT_EQ(symlink(elsewhere.path().c_str(), directory.c_str()), 0);
    // The link's target gets the right mode, so the link itself is the only ground left for
    // refusing it.
    chmod(elsewhere.path().c_str(), 0700);
    EXPECT_FALSE(works());
    unlink(directory.c_str());
    EXPECT_TRUE(works()); // made afresh
}

TEST_F(RuntimeDirectory, ARefusedDirectoryIsNamedAsTheReason) {
    const std::string directory = runtime.file("krsystem");
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    // mkdir applies the umask, which could turn 0755 into 0750, for instance. The expected message
    // quotes the mode, so it is set exactly.
    chmod(directory.c_str(), 0755);
    auto open = server(uniqueName("refused"));
    ASSERT_NE(open->setupFailure(), nullptr);
    EXPECT_EQ(std::string(open->setupFailure()),
              "the channel directory '" + directory + "' has mode 0755, not 0700");
    rmdir(directory.c_str());
    ASSERT_EQ(symlink(elsewhere.path().c_str(), directory.c_str()), 0);
    open = server(uniqueName("refused"));
    ASSERT_NE(open->setupFailure(), nullptr);
    EXPECT_EQ(std::string(open->setupFailure()),
              "the channel directory '" + directory + "' is a symbolic link");
    unlink(directory.c_str());
    // Only root can give a directory to another user, so this case runs for root alone. Mode and
    // file type are right here, which leaves the owner as the reason.
    if (geteuid() == 0) {
        ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
        ASSERT_EQ(chown(directory.c_str(), 4321, 4321), 0);
        open = server(uniqueName("refused"));
        ASSERT_NE(open->setupFailure(), nullptr);
        EXPECT_EQ(std::string(open->setupFailure()),
                  "the channel directory '" + directory + "' belongs to another user (uid 4321)");
        rmdir(directory.c_str());
    }
    const std::string name = uniqueName("served");
    auto first = server(name);
    EXPECT_EQ(first->setupFailure(), nullptr);
    // The first server is still alive and holds the lock, so the directory is fine and the failure
    // must name the lock file instead.
    auto second = server(name);
    ASSERT_NE(second->setupFailure(), nullptr);
    EXPECT_EQ(std::string(second->setupFailure()),
              "another server holds the channel's lock file '" + sys::channelPaths(name, false)->lock + "'");
}

// A server that was killed leaves its socket and its lock file, no longer locked. They do not stand
// in the way of the next server of that name (a run as pid 1 of a container has the same name each
// time), and the next server of any name removes them.
TEST_F(RuntimeDirectory, FilesOfADeadServerAreNoObstacleAndAreRemoved) {
    const std::string reused = uniqueName("reused"), dead = uniqueName("dead"), live = uniqueName("live");
    auto living = server(live);
    // Imitates two killed servers: a socket file nobody listens on, and a lock file whose
    // descriptor is closed again so that no lock remains. One name is used again below; the other
    // is never served, so only a clean-up by another server can remove its files.
    for (const std::string& name : {reused, dead}) {
        const auto paths = *sys::channelPaths(name, true);
        RawSocket socket;
        ASSERT_TRUE(socket.bindOnly(paths.socket));
        int lock = open(paths.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock, 0);
        ::close(lock);
    }
    auto again = server(reused);
    auto peer = client(reused);
    EXPECT_TRUE(again->connect(1000));
    const std::string directory = *sys::channelDirectory(false);
    std::vector<std::string> names = testkit::listDirectory(directory);
    // Cuts the paths down to bare file names, the form in which the directory listing is compared.
    // Each live name contributes two, its socket and its lock file.
    const auto paths = [](const std::string& name) {
        const auto files = *sys::channelPaths(name, false);
        return std::vector<std::string>{files.socket.substr(files.socket.rfind('/') + 1),
                                        files.lock.substr(files.lock.rfind('/') + 1)};
    };
    std::vector<std::string> expected;
    for (const std::string& name : {reused, live})
        for (const std::string& file : paths(name))
            expected.push_back(file);
    // The comparison goes by position, so it relies on listDirectory returning its names in sorted
    // order too.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << "the dead server's files are gone, the live ones stay";
}

TEST_F(RuntimeDirectory, ASignalHandlerCanRemoveTheFilesOfTheLiveServers) {
    const std::string name = uniqueName("handler");
    auto channel = server(name);
    const auto files = *sys::channelPaths(name, false);
    struct stat info;
    ASSERT_EQ(lstat(files.socket.c_str(), &info), 0);
    // Called directly, while the channel object still exists. The object's destruction afterwards
    // finds its files already gone and must cope with that, leaving the name free for a new
    // server.
    krRemoveChannelFiles();
    EXPECT_NE(lstat(files.socket.c_str(), &info), 0);
    EXPECT_NE(lstat(files.lock.c_str(), &info), 0);
    channel.reset();
    auto again = server(name);
    auto peer = client(name);
    EXPECT_TRUE(again->connect(1000)) << "the name is free again";
}

class ForeignPeer : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also skips the test body, so the tests of this fixture run only as root.
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to play a second user";
    }
    const std::string peerProgram = testkit::buildPath("tests/channelPeer");
};

TEST_F(ForeignPeer, AClientOfAnotherUserIsRefused) {
    const std::string name = uniqueName("foreign-client");
    auto channel = server(name);
    // The helper runs on a second thread because runProgram returns its exit code and output,
    // while the server has to be accepting in the meantime.
    auto peer = std::async(std::launch::async, [&] {
        return testkit::runProgram(peerProgram, {"client", socketPath(name)});
    });
    EXPECT_FALSE(channel->connect(1500));
    const auto run = peer.get();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "closed\n");
    // Turning the foreign client away must not harm the server, which still accepts a client of
    // its own user.
    auto ours = client(name);
    EXPECT_TRUE(channel->connect(1000));
}

TEST_F(ForeignPeer, AServerOfAnotherUserIsNoServer) {
    const std::string name = uniqueName("foreign-server");
    const std::string path = socketPath(name);
    // Started as a separate process object rather than through runProgram, since this helper has
    // to stay up as a server while the test goes on.
    std::unique_ptr<IProcess> peer(
        krCreateProcess(peerProgram.c_str(), ("channelPeer server " + path).c_str()));
    ASSERT_TRUE(peer->start());
    struct stat info;
    // start returns before the helper has bound its socket, so the test waits for the file.
    // Otherwise the client could fail merely because no server was there yet.
    ASSERT_TRUE(eventually([&] { return lstat(path.c_str(), &info) == 0; }));
    auto channel = client(name);
    EXPECT_FALSE(channel->isConnected());
    EXPECT_FALSE(channel->connect(0));
    EXPECT_EQ(MessagePtr(channel->receive(500)), nullptr);
    peer.reset();
    unlink(path.c_str());
}

} // namespace
