// Tests of the logging library: events, the registry, file appenders and concurrent logging.
#include <krLogger/krLogger.h>

#include <testkit/Files.h>
#include <testkit/RecordingAppender.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// Frees events that a test inspects itself. An event handed to a logger must not be held this way,
// because the logger already destroys it.
struct EventDeleter {
    void operator()(ILogEvent* event) const { delete event; }
};
using EventPtr = std::unique_ptr<ILogEvent, EventDeleter>;

TEST(LogEvent, FormatsAndAppends) {
    EventPtr event(newEventFrm(1, "Iteration %6d. %s", 42, "ok"));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->level(), 1);
    // The width 6 pads 42 with four spaces, which follow the literal space in the format, making
    // five.
    EXPECT_STREQ(event->text(), "Iteration     42. ok");
    // The std::string wrapper is needed, since a bare literal would replace the text. The pieces "
    // a", "7", "-3" and "0.5" join to " a7-30.5".
    event->appendText(std::string(" a"))->appendText(7L)->appendText(-3)->appendText(0.5);
    EXPECT_STREQ(event->text(), "Iteration     42. ok a7-30.5");
    event->appendText("replaced");
    EXPECT_STREQ(event->text(), "replaced");

    EventPtr copy(event->clone());
    // Changing the original after cloning shows that the copy has its own text.
    event->appendText(std::string("!"));
    EXPECT_STREQ(copy->text(), "replaced");
    EXPECT_EQ(copy->level(), 1);
    EXPECT_DOUBLE_EQ(copy->time(), event->time());
}

// The percent signs must come out unchanged both when the text is taken as is and when it is an
// argument of "%s".
TEST(LogEvent, TextFromOutsideIsNeverAFormat) {
    EventPtr event(newEventStr(2, "%n%s%d"));
    EXPECT_STREQ(event->text(), "%n%s%d");
    EventPtr formatted(newEventFrm(0, "%s", "%n%s"));
    EXPECT_STREQ(formatted->text(), "%n%s");
}

// The registry is shared by the whole test process and keeps its loggers, so each test uses logger
// names of its own.
TEST(LoggerRegistry, LibraryLoggersAreMadeOnceAndKept) {
    ILogger* first = getLogger("REGISTRY_TEST");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, getLogger("REGISTRY_TEST"));
    EXPECT_STREQ(first->name(), "REGISTRY_TEST");
    EXPECT_NE(getLogger(nullptr), nullptr);
}

// A logger owned by the program: it records texts instead of writing them, and destroys disposed
// events as the interface demands. It has no lock, so it suits single-threaded tests.
class NamedLogger final : public ILogger {
public:
    const char* name() const override { return "PROGRAM_LOGGER"; }
    bool addAppender(ILogAppender*) override { return false; }
    bool optionalOperation() override { return false; }
    bool log(const ILogEvent* event) override {
        texts.emplace_back(event->text());
        return true;
    }
    bool logAndDispose(ILogEvent* event) override {
        log(event);
        delete event;
        return true;
    }
    std::vector<std::string> texts;
};

TEST(LoggerRegistry, RegisteredLoggerIsFoundUntilReleased) {
    NamedLogger own;
    // Asking first makes a library logger of that name. Registration then hides it, and release
    // must bring back the same pointer.
    ILogger* before = getLogger("PROGRAM_LOGGER");
    registerLogger(&own);
    EXPECT_EQ(getLogger("PROGRAM_LOGGER"), &own);
    sendAndDisposeMsg("PROGRAM_LOGGER", newEventStr(0, "hello"));
    EXPECT_EQ(own.texts, std::vector<std::string>{"hello"});
    // The registry holds only a plain pointer, so the release has to come before own goes out of
    // scope.
    releaseLogger(&own);
    EXPECT_EQ(getLogger("PROGRAM_LOGGER"), before);
}

TEST(Appenders, UnknownKindsAndUnopenableFilesGiveNull) {
    EXPECT_EQ(newAppender("NoSuchAppender", "logfile", "/tmp/x"), nullptr);
    // Opening can create the file but not its directory, so this path fails.
    EXPECT_EQ(newAppender("TxtAppender", "logfile", "/nonexistent-dir/x.log"), nullptr);
    EXPECT_EQ(newLogFilter("Other", 1, 15, 5, 0.9), nullptr);
    EXPECT_NE(newLogFilter("Occurrence", 1, 15, 5, 0.9), nullptr);
}

TEST(Appenders, TextFileGetsEveryEventAtOnceAndIsAppended) {
    testkit::TempDir dir;
    const std::string path = dir.file("model.bdk.log");
    // The line written beforehand shows that opening the file does not truncate it.
    testkit::writeFile(path, "earlier line\n");
    ILogAppender* appender = newAppender("TxtAppender", "logfile", path.c_str());
    ASSERT_NE(appender, nullptr);
    // Repeated texts all pass the "Occurrence" filter.
    appender->addFilter(newLogFilter("Occurrence", 1, 15, 5, 0.9));
    ILogger* logger = getLogger("FILE_TEST");
    ASSERT_TRUE(logger->addAppender(appender));
    for (int i = 0; i < 20; ++i)
        logger->logAndDispose(newEventStr(2, "same text"));
    logger->logAndDispose(newEventFrm(1, "Value %d", 5));

    // Read without closing anything: each event is already on disk.
    const auto lines = testkit::readLines(path);
    // One earlier line, 20 repeated errors and one warning make 22. The assertion also guards the
    // indexing up to 21 below.
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[0], "earlier line");
    for (int i = 1; i <= 20; ++i) {
        EXPECT_NE(lines[i].find("ERROR"), std::string::npos) << lines[i];
        EXPECT_TRUE(lines[i].ends_with("same text")) << lines[i];
    }
    EXPECT_NE(lines[21].find("WARNING"), std::string::npos);
    EXPECT_TRUE(lines[21].ends_with("Value 5"));
}

// Eight threads log to one logger with two appenders; the file shows whether lines stay whole, the
// recorder whether events arrive.
TEST(Appenders, ConcurrentEventsStayWhole) {
    testkit::TempDir dir;
    const std::string path = dir.file("threads.log");
    ILogger* logger = getLogger("THREAD_TEST");
    logger->addAppender(newAppender("TxtAppender", "logfile", path.c_str()));
    // The logger does not own this appender, so it must outlive the worker threads.
    auto recording = std::make_unique<testkit::RecordingAppender>();
    logger->addAppender(recording.get());

    constexpr int threads = 8, perThread = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([logger, t] {
            for (int i = 0; i < perThread; ++i)
                logger->logAndDispose(newEventFrm(0, "thread %d event %d", t, i));
        });
    // Joining first guarantees that all logging calls have returned before the results are read.
    for (auto& worker : workers)
        worker.join();

    const auto lines = testkit::readLines(path);
    // 8 threads times 200 events give 1600 lines; a lost event or a stray line break would change
    // the count.
    ASSERT_EQ(lines.size(), size_t(threads * perThread));
    for (const auto& line : lines)
        EXPECT_NE(line.find("thread "), std::string::npos);
    EXPECT_EQ(recording->events().size(), size_t(threads * perThread));
    // The highest thread and event numbers, 7 and 199, show that the last worker reached its end.
    EXPECT_TRUE(recording->contains(0, "thread 7 event 199"));
}

} // namespace
