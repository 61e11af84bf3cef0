// The deckUpdater program as users run it: its command line, exit codes and log file, the paths it
// refuses, the output directory it prepares, and failures that must not pass for success.
#include "UpdaterTestSupport.h"

#include <deck/RemoteLogger.h>

#include <krLogger/krLogger.h>
#include <testkit/Files.h>
#include <testkit/RecordingAppender.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <chrono>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace updatertest {
namespace {

constexpr const char* kBanner = "*********************************************************************\n\n"
                                " BRIO-RTM BDK WRITER (v.1001)\n\n"
                                "*********************************************************************\n";
// This message and the next are objects with static lifetime, since kCommandLines keeps pointers
// into them. Within one source file such objects are initialised from top to bottom, so they have
// to stand above the table.
const std::string kNotEnough = "ERROR: Unable to start BRIO-RTM BDK Writer. Not enough input parameters. \n";
const std::string kWrong =
    "ERROR: Unable to start BRIO-RTM BDK Writer. Wrong input parameters. out=, inp= or sql= missing\n";

// A deck with one node, and a database that moves it.
class UpdaterDirectory : public testing::Test {
protected:
    void SetUp() override {
        writeFile(dir.file("m.bdk"), kDeck);
        // The values follow the columns ID, MODEL, USER_ID, X, Y, Z, SYSTEM. Against the deck's 7,
        // 1.0, 2.0, 3.0 the row changes X and Z and leaves Y equal, so a test sees both replaced
        // numbers and a kept one.
        makeDatabase(dir.file("m.db"), "INSERT INTO NODES VALUES (NULL, NULL, 7, 1.5, 2.0, 3.25, NULL);");
    }
    std::vector<std::string> log() const { return logMessages(dir.file("m.bdk.log")); }
    // The directory holds exactly these entries (no temporary file left behind).
    void expectEntries(std::vector<std::string> names) const {
        EXPECT_EQ(testkit::listDirectory(dir.path()), names);
    }

    static constexpr const char* kDeck = "*NODE\n7, 1.0, 2.0, 3.0\n";
    // The unchanged Y keeps the deck's text.
    static constexpr const char* kUpdated = "*NODE\r\n7, 1.5, 2.0, 3.25\r\n";
    TempDir dir;
};

TEST_F(UpdaterDirectory, WritesTheUpdatedDeckAndLogsBesideTheInput) {
    // Kept to show that the updater reads the database without changing a byte of it.
    const std::string database = readFile(dir.file("m.db"));
    const auto run = runUpdater({"out=new.bdk", "inp=m.bdk", "sql=m.db"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, kBanner);
    EXPECT_EQ(readFile(dir.file("new.bdk")), kUpdated);
    EXPECT_EQ(readFile(dir.file("m.bdk")), kDeck);
    EXPECT_EQ(readFile(dir.file("m.db")), database);
    // The log file is there although no message was logged; it takes the word silent to prevent
    // it.
    expectEntries({"m.bdk", "m.bdk.log", "m.db", "new.bdk"});
    EXPECT_EQ(log(), std::vector<std::string>{});
}

TEST_F(UpdaterDirectory, ReplacesAnEarlierOutput) {
    writeFile(dir.file("new.bdk"), "old\n");
    ASSERT_EQ(runUpdater({"out=new.bdk", "inp=m.bdk", "sql=m.db"}, dir.path()).exitCode, 0);
    EXPECT_EQ(readFile(dir.file("new.bdk")), kUpdated);
}

struct CommandLineCase {
    const char* what;
    std::vector<std::string> words;
    // An exit status keeps eight bits, so a program returning -1 shows 255 here.
    int exitCode;        // as the shell sees it
    const char* console; // what follows the banner
    bool output;         // new.bdk exists afterwards
    bool logFile;        // m.bdk.log exists afterwards
};

// Keys match in any letter case and the first of two equal keys wins: the second out, which names
// the input, is ignored. The word silent works by its presence, so silent=no silences too. An
// empty OUT= counts as given: it gets past the command line check, opens the log and fails later,
// whereas a missing key stops the program before a log exists.
const CommandLineCase kCommandLines[] = {
    {"no words", {}, 255, kNotEnough.c_str(), false, false},
    {"inp and sql alone", {"inp=m.bdk", "sql=m.db"}, 255, kWrong.c_str(), false, false},
    {"no sql", {"out=new.bdk", "inp=m.bdk", "cards=ALL"}, 255, kWrong.c_str(), false, false},
    {"out without equals sign", {"out", "inp=m.bdk", "sql=m.db"}, 255, kWrong.c_str(), false, false},
    {"keys in capitals", {"OUT=new.bdk", "INP=m.bdk", "Sql=m.db"}, 0, "", true, true},
    {"the first of two keys counts",
     {"out=new.bdk", "out=m.bdk", "inp=m.bdk", "sql=m.db"},
     0,
     "",
     true,
     true},
    {"silent", {"out=new.bdk", "inp=m.bdk", "sql=m.db", "silent"}, 0, "", true, false},
    {"silent with a value", {"out=new.bdk", "inp=m.bdk", "sql=m.db", "silent=no"}, 0, "", true, false},
    {"empty out passes the check", {"OUT=", "inp=m.bdk", "sql=m.db"}, 255, "", false, true},
    {"missing deck", {"out=new.bdk", "inp=none.bdk", "sql=m.db", "silent"}, 255, "", false, false},
};

// WithParamInterface adds the parameter to the existing fixture. TestWithParam would not do, as it
// derives from testing::Test itself and would bring in a second such base.
class UpdaterCommandLine : public UpdaterDirectory, public testing::WithParamInterface<CommandLineCase> {};

TEST_P(UpdaterCommandLine, ExitsAndWritesAsExpected) {
    const CommandLineCase& c = GetParam();
    const auto run = runUpdater(c.words, dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, kBanner + std::string(c.console));
    EXPECT_EQ(fileExists(dir.file("new.bdk")), c.output);
    EXPECT_EQ(fileExists(dir.file("m.bdk.log")), c.logFile);
    EXPECT_EQ(readFile(dir.file("m.bdk")), kDeck);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdaterCommandLine, testing::ValuesIn(kCommandLines),
                         [](const auto& info) { return testName(info.param.what); });

TEST_F(UpdaterDirectory, ReportsADeckItCannotOpen) {
    const auto run = runUpdater({"out=new.bdk", "inp=none.bdk", "sql=m.db"}, dir.path());
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(
        logMessages(dir.file("none.bdk.log")),
        (std::vector<std::string>{"2 Cannot open inp file '" + dir.file("none.bdk") + "'. ",
                                  "2 An error occurred while writing the output file 'new.bdk'. Exiting."}));
    EXPECT_FALSE(fileExists(dir.file("new.bdk")));
}

// A wrong sql path would otherwise leave an empty database behind and write the deck unchanged.
TEST_F(UpdaterDirectory, RefusesADatabaseThatDoesNotExist) {
    const auto run = runUpdater({"out=new.bdk", "inp=m.bdk", "sql=none.db"}, dir.path());
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(log(), (std::vector<std::string>{"2 Cannot open SQL database '" + dir.file("none.db") + "'. ",
                                               "2 An error occurred while writing the output file 'new.bdk'. "
                                               "Exiting."}));
    // The list has no none.db: the attempt to open it must not have created it.
    expectEntries({"m.bdk", "m.bdk.log", "m.db"});
}

TEST_F(UpdaterDirectory, RefusesAFileThatIsNoDatabase) {
    writeFile(dir.file("text.db"), "not a database, just text that is long enough to be read as a header\n");
    const auto run = runUpdater({"out=new.bdk", "inp=m.bdk", "sql=text.db"}, dir.path());
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_FALSE(fileExists(dir.file("new.bdk")));
    // Calling back() on an empty vector is undefined, so the test stops here first. Just the last
    // line is compared; the text of the database error before it is left open.
    ASSERT_FALSE(log().empty());
    EXPECT_EQ(log().back(), "2 An error occurred while writing the output file 'new.bdk'. Exiting.");
}

TEST_F(UpdaterDirectory, KeepsEveryValueOfADatabaseWithoutTables) {
    // An empty file is a valid SQLite database without tables, unlike the text file above. The
    // updater finds no row for the node, warns, keeps the numbers and ends with 0; the line ends
    // still become CR LF.
    writeFile(dir.file("empty.db"), "");
    const auto run = runUpdater({"out=new.bdk", "inp=m.bdk", "sql=empty.db"}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(readFile(dir.file("new.bdk")), "*NODE\r\n7, 1.0, 2.0, 3.0\r\n");
    EXPECT_EQ(log(), std::vector<std::string>{
                         "1 Cannot find Node 7 in the database. Original Node will be preserved."});
}

// A view whose rows cannot be computed: every read of it fails.
TEST_F(UpdaterDirectory, ReportsADatabaseThatCannotBeRead) {
    // The smallest 64-bit integer has no positive counterpart, so SQLite's abs() fails with an
    // integer overflow when X is computed. It is spelled as a subtraction because
    // 9223372036854775808 does not fit an integer literal and would be read as a real. The table
    // is renamed first to free the name NODES for the view.
    makeDatabase(dir.file("bad.db"),
                 "ALTER TABLE NODES RENAME TO STORED; INSERT INTO STORED VALUES (NULL, NULL, 7, 0, 0, "
                 "0, NULL); CREATE VIEW NODES AS SELECT ID, MODEL, USER_ID, abs(-9223372036854775807 "
                 "- 1) AS X, Y, Z, SYSTEM FROM STORED;");
    writeFile(dir.file("m.bdk"), "*NODE\n7, 1, 1, 1\n8, 2, 2, 2\n");
    const auto run = runUpdater({"out=new.bdk", "inp=m.bdk", "sql=bad.db"}, dir.path());
    // The warnings alone would end with 0, as for the database without tables; the failed read is
    // what makes the run fail and leaves no output.
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_FALSE(fileExists(dir.file("new.bdk")));
    EXPECT_EQ(log(), (std::vector<std::string>{
                         "2 Reading the model database failed: integer overflow.",
                         "1 Cannot find Node 7 in the database. Original Node will be preserved.",
                         "1 Cannot find Node 8 in the database. Original Node will be preserved.",
                         "2 An error occurred while writing the output file 'new.bdk'. Exiting."}));
}

struct SameFileCase {
    const char* what;
    const char* out;
};

// Two spellings of the input deck; a link to it is one as well.
const SameFileCase kSameFiles[] = {
    {"the same name", "m.bdk"},       {"a dot directory", "./m.bdk"}, {"a backslash", ".\\m.bdk"},
    {"another letter case", "M.BDK"}, {"a link to it", "link.bdk"},   {"a full path", ""},
};

class UpdaterSameFile : public UpdaterDirectory, public testing::WithParamInterface<SameFileCase> {};

// Some spellings go beyond what the file system itself would equate: M.BDK is refused even where
// letter case tells two files apart, and a backslash is taken as a directory separator.
TEST_P(UpdaterSameFile, RefusesToOverwriteTheInput) {
    ASSERT_EQ(::symlink("m.bdk", dir.file("link.bdk").c_str()), 0);
    const std::string out = *GetParam().out ? GetParam().out : dir.file("m.bdk");
    const auto run = runUpdater({"out=" + out, "inp=m.bdk", "sql=m.db"}, dir.path());
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(readFile(dir.file("m.bdk")), kDeck);
    EXPECT_EQ(log(), std::vector<std::string>{"2 Cannot overwrite input file '" + dir.file("m.bdk") +
                                              "'. Please provide a different target. Exiting."});
    expectEntries({"link.bdk", "m.bdk", "m.bdk.log", "m.db"});
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdaterSameFile, testing::ValuesIn(kSameFiles),
                         [](const auto& info) { return testName(info.param.what); });

// While sub does not exist, sub/../m.bdk leads nowhere and cannot be recognised as the input; it
// can once sub has been made. The refusal therefore ends with the general write error instead of
// the message about overwriting the input.
TEST_F(UpdaterDirectory, RefusesAnOutputThatReachesTheInputThroughADirectoryItCreates) {
    const auto run = runUpdater({"out=sub/../m.bdk", "inp=m.bdk", "sql=m.db"}, dir.path());
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(readFile(dir.file("m.bdk")), kDeck);
    ASSERT_FALSE(log().empty());
    EXPECT_EQ(log().back(), "2 An error occurred while writing the output file 'sub/../m.bdk'. Exiting.");
}

TEST_F(UpdaterDirectory, RefusesToReplaceTheDatabase) {
    const auto run = runUpdater({"out=m.db", "inp=m.bdk", "sql=m.db"}, dir.path());
    EXPECT_EQ(run.exitCode, 255);
    // Reading the row back shows that m.db is still a database with its old content.
    EXPECT_EQ(query(dir.file("m.db"), "SELECT X FROM NODES"), std::vector<std::string>{"1.5"});
}

TEST_F(UpdaterDirectory, CreatesTheMissingOutputDirectories) {
    const auto run = runUpdater({"out=sub\\dir\\new.bdk", "inp=m.bdk", "sql=m.db"}, dir.path());
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(readFile(dir.file("sub/dir/new.bdk")), kUpdated);
}

TEST_F(UpdaterDirectory, ReportsAnOutputDirectoryThatCannotBeMade) {
    // A regular file in the middle of the path makes it impossible to create sub below it, even
    // for root.
    writeFile(dir.file("plain"), "a file, not a directory\n");
    const auto run = runUpdater({"out=plain/sub/new.bdk", "inp=m.bdk", "sql=m.db"}, dir.path());
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(log(),
              std::vector<std::string>{"2 An error occurred preparing the target directory for the output "
                                       "file '" +
                                       dir.file("plain/sub/new.bdk") + "'. Exiting."});
}

TEST_F(UpdaterDirectory, ReportsAnOutputThatIsADirectory) {
    ASSERT_EQ(::mkdir(dir.file("new.bdk").c_str(), 0755), 0);
    const auto run = runUpdater({"out=new.bdk", "inp=m.bdk", "sql=m.db"}, dir.path());
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(log(),
              (std::vector<std::string>{
                  "2 Cannot create the output file '" + dir.file("new.bdk") + "': not a regular file. ",
                  "2 An error occurred while writing the output file 'new.bdk'. Exiting."}));
}

// The process's file size limit makes every write past it fail, as a full disk does.
class FileSizeLimit {
public:
    // Limits are inherited by child processes, so setting one here reaches the updater. Just the
    // soft limit is lowered: the hard one stays, which lets the destructor raise the soft limit
    // again without privileges. A write past the limit also raises SIGXFSZ, and the call returns
    // an error only in a process that ignores or handles that signal.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The test process is bound by the limit too while the object lives, so the old value has to
    // come back for whatever it writes next.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

TEST_F(UpdaterDirectory, ReportsAWriteThatFailsAndKeepsTheEarlierOutput) {
    std::string deck = "*ELEMENT, TYPE=S4\n";
    // Makes about 50 KB of deck, three times the 16 KB limit set below, so the output cannot fit.
    for (int element = 1; element <= 3000; ++element)
        deck += std::to_string(element) + ", 1, 2, 3, 4\n";
    writeFile(dir.file("m.bdk"), deck);
    writeFile(dir.file("new.bdk"), "old\n");
    // Declared outside the scope of the limit so that the result outlives it. The deck is larger
    // than the limit and has to be written before that scope begins.
    testkit::RunResult run;
    {
        const FileSizeLimit limit(16 * 1024);
        run = runUpdater({"out=new.bdk", "inp=m.bdk", "sql=m.db"}, dir.path());
    }
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(readFile(dir.file("new.bdk")), "old\n");
    expectEntries({"m.bdk", "m.bdk.log", "m.db", "new.bdk"});
    ASSERT_EQ(log().size(), 2u);
    EXPECT_TRUE(log()[0].starts_with("2 Cannot write the output file '" + dir.file("new.bdk") + "': "))
        << log()[0];
    EXPECT_EQ(log()[1], "2 An error occurred while writing the output file 'new.bdk'. Exiting.");
}

// The card parser would read "1.0\0" + "5" as 1.0: the copy would carry a value the deck does not hold.
TEST_F(UpdaterDirectory, RefusesADeckLineWithANulByteAndKeepsTheEarlierOutput) {
    using namespace std::string_literals;
    // The s suffix keeps the bytes behind the NUL, which a conversion from a char pointer would
    // cut off. The literal is split before the 5 because \05 would be read as one octal escape.
    writeFile(dir.file("m.bdk"), "*NODE\n7, 1.0\0"s + "5, 2.0, 3.0\n8, 0, 0, 0\n");
    writeFile(dir.file("new.bdk"), "old\n");
    const auto run = runUpdater({"out=new.bdk", "inp=m.bdk", "sql=m.db"}, dir.path());
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(readFile(dir.file("new.bdk")), "old\n");
    EXPECT_EQ(log(), (std::vector<std::string>{"2 A line of inp file '" + dir.file("m.bdk") +
                                                   "' holds a NUL byte: it is no text deck. The rest of the "
                                                   "file is not read. ",
                                               "2 An error occurred while writing the output file 'new.bdk'. "
                                               "Exiting."}));
    expectEntries({"m.bdk", "m.bdk.log", "m.db", "new.bdk"});
}

TEST_F(UpdaterDirectory, RewritesOnlyTheSelectedCards) {
    writeFile(dir.file("m.bdk"),
              "*NODE\n7, 1.0, 2.0, 3.0\n*Include, input=part.inp\n*Element, type=S3\n1, 7, 7, 7\n");
    writeFile(dir.file("part.inp"), "*NODE\n7, 1.0, 2.0, 3.0\n");
    // The selection is in lower case and still matches *NODE. With includes not selected, the
    // include line is copied as it stands and part.inp is neither rewritten nor copied, although
    // its node 7 differs from the database too.
    const auto run = runUpdater({"out=out/new.bdk", "inp=m.bdk", "sql=m.db", "cards=node"}, dir.path());
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(readFile(dir.file("out/new.bdk")),
              crlf("*NODE\n7, 1.5, 2.0, 3.25\n*Include, input=part.inp\n*Element, type=S3\n1, 7, 7, 7\n"));
    EXPECT_EQ(testkit::listDirectory(dir.file("out")), std::vector<std::string>{"new.bdk"});
}

// The server side of a log channel, handing what arrives to a logger with a recording appender.
struct LogServer {
    // Members are initialised in the order of their declaration, so name is ready when inner is
    // built from it. The recorder is attached before the RemoteLogger exists, so no message can
    // arrive without a place to be recorded.
    LogServer() : name(remoteLogChannelName()), inner(getLogger(("UPDATERTEST_" + name).c_str())) {
        inner->addAppender(&recorder);
        logger = std::make_unique<RemoteLogger>(inner, name, 8192);
    }
    ~LogServer() {
        // Stopped before the members are destroyed, so that no late message reaches a recorder
        // that is gone.
        logger->stop();
        releaseLogger(logger.get());
    }
    bool waitFor(int level, const std::string& text) const {
        // The message comes from another process and may arrive after that process has ended, so
        // the recorder is polled every 10 ms for up to 10 seconds. The steady clock keeps the
        // deadline right if the system time is changed.
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             std::chrono::steady_clock::now() < until;
             std::this_thread::sleep_for(std::chrono::milliseconds(10)))
            if (recorder.contains(level, text))
                return true;
        return false;
    }

    std::string name;
    testkit::RecordingAppender recorder;
    ILogger* inner;
    std::unique_ptr<RemoteLogger> logger;
};

TEST_F(UpdaterDirectory, ForwardsItsMessagesOverTheLogChannel) {
    // The server has to be up before the updater starts, or there is no channel to connect to.
    LogServer server;
    writeFile(dir.file("m.bdk"), "*NODE\n8, 0, 0, 0\n");
    // The number after the colon is the one the server was built with. The word silent turns off
    // the log file but not the channel.
    const auto run = runUpdater(
        {"out=new.bdk", "inp=m.bdk", "sql=m.db", "silent", "cnn=" + server.name + ":8192"}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(server.waitFor(1, "Cannot find Node 8 in the database. Original Node will be preserved."));
    EXPECT_FALSE(fileExists(dir.file("m.bdk.log")));
}

} // namespace
} // namespace updatertest
