// The remote log payload against bytes written out by hand, hostile payloads, the decoded event
// and the reader thread wrapper.
#include "LogRemoteEvent.h"
#include "RemoteLogPayload.h"
#include <deck/KrRunnable.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace {

using namespace std::chrono_literals;

// Category 3, time 12.5, source 7, level 1, text "abc".
const std::string kPayload("\x03\x00\x00\x00"
                           "\x00\x00\x00\x00\x00\x00\x29\x40"
                           "\x07\x00\x00\x00\x00\x00\x00\x00"
                           "\x01\x00\x00\x00"
                           "abc\x00",
                           28);

// Offsets in the 28 bytes: category at 0, time at 4, source at 12, level at 20 and the text with
// its 0 byte from 24 on. Encoding and decoding are both held against the same bytes, so a matching
// mistake in the two cannot cancel out.
TEST(RemoteLogPayload, HasTheFixedLittleEndianLayout) {
    EXPECT_EQ(encodeRemoteLogPayload({3, 12.5, 7, 1, "abc"}), kPayload);
    const auto event = LogRemoteEvent::decode(kPayload.data(), kPayload.size());
    ASSERT_TRUE(event);
    EXPECT_EQ(event->category(), 3);
    EXPECT_EQ(event->time(), 12.5);
    EXPECT_EQ(event->source(), 7);
    EXPECT_EQ(event->level(), 1);
    EXPECT_STREQ(event->text(), "abc");
}

// Level and text are compared only when decoded is true; the rows that fail to decode just fill
// them.
struct HostilePayload {
    const char* what;
    std::string data;
    bool decoded;
    int level;
    const char* text;
};

// The cases cut or patch kPayload at its offsets, so it must be defined above them. 24 bytes are a
// bare header and 25 the shortest valid payload, with an empty text. A level outside 0 to 2 is
// pulled to the nearer end: 7 becomes 2, and four 0xff bytes, which are -1, become 0.
const HostilePayload kHostile[] = {
    {"empty", "", false, 0, ""},
    {"header only", kPayload.substr(0, 24), false, 0, ""},
    {"text without its 0 byte", kPayload.substr(0, 27), false, 0, ""},
    {"shortest payload", kPayload.substr(0, 24) + std::string(1, '\0'), true, 1, ""},
    {"text ends at the first 0 byte", kPayload.substr(0, 25) + std::string("\0xyz\0", 5), true, 1, "a"},
    {"level above 2", std::string(kPayload).replace(20, 4, std::string("\x07\x00\x00\x00", 4)), true, 2,
     "abc"},
    {"negative level", std::string(kPayload).replace(20, 4, std::string("\xff\xff\xff\xff", 4)), true, 0,
     "abc"},
    {"format characters are text", std::string(kPayload).replace(24, 4, std::string("%n%s\0", 5)), true, 1,
     "%n%s"},
};

TEST(RemoteLogPayload, DropsWhatIsNotAPayload) {
    for (const HostilePayload& c : kHostile) {
        const auto event = LogRemoteEvent::decode(c.data.data(), c.data.size());
        EXPECT_EQ(event != nullptr, c.decoded) << c.what;
        if (event) {
            EXPECT_EQ(event->level(), c.level) << c.what;
            EXPECT_STREQ(event->text(), c.text) << c.what;
        }
    }
}

TEST(LogRemoteEvent, CloneIsEqualAndIndependent) {
    LogRemoteEvent event({3, 12.5, 7, 1, "abc"});
    // The clone belongs to the caller, hence the unique_ptr.
    std::unique_ptr<ILogEvent> copy(event.clone());
    // The pieces join without separators: abc, def, 42, -7 and 0.5 give abcdef42-70.5.
    event.appendText(std::string("def"))->appendText(42)->appendText(-7L)->appendText(0.5);
    EXPECT_STREQ(event.text(), "abcdef42-70.5");
    EXPECT_STREQ(copy->text(), "abc");
    EXPECT_EQ(copy->category(), 3);
    EXPECT_EQ(copy->time(), 12.5);
    EXPECT_EQ(copy->source(), 7);
    EXPECT_EQ(copy->level(), 1);
    // A string literal replaces the whole text, unlike the std::string above, which was appended.
    event.appendText("new");
    EXPECT_STREQ(event.text(), "new");
}

class Sleeper : public KrRunnable {
public:
    explicit Sleeper(std::chrono::milliseconds duration) : duration_(duration) {}
    // The thread uses duration_ and ran, so it must have ended before these members are destroyed.
    ~Sleeper() override { join(-1); }
    std::atomic<bool> ran{false};

protected:
    void run() override {
        std::this_thread::sleep_for(duration_);
        ran = true;
    }

private:
    std::chrono::milliseconds duration_;
};

TEST(KrRunnable, JoinsWithATimeout) {
    Sleeper never(0ms);
    // A thread that was never started counts as finished, even with no time to wait.
    EXPECT_TRUE(never.join(0));

    Sleeper slow(300ms);
    ASSERT_TRUE(slow.start(false));
    // A second start is refused while the first run is still asleep.
    EXPECT_FALSE(slow.start(false));
    // 10 ms are too short for a run of 300 ms; -1 then waits without a limit.
    EXPECT_FALSE(slow.join(10));
    EXPECT_TRUE(slow.join(-1));
    EXPECT_TRUE(slow.ran);

    Sleeper waited(10ms);
    // With true, start returns only after run has ended, so ran can be read without a join.
    EXPECT_TRUE(waited.start(true));
    EXPECT_TRUE(waited.ran);
}

} // namespace
