// How an update reads the model database: only reads it (a WAL database keeps its journal mode and
// its bytes, a database on a read-only file system is read), and reads NODES once for the whole
// update, however many included decks the writers write.
#include "UpdaterTestSupport.h"

#include "SqlWriters.h"
#include "UpdateRun.h"

#include <deck/Database.h>

#include <testkit/Files.h>
#include <testkit/RecordingLogger.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>
#include <sys/stat.h>

namespace updatertest {
namespace {

constexpr const char* kDeck = "*NODE\n7, 1.0, 2.0, 3.0\n";

// The deck imported by deckImporter, the node moved with SQL.
void importAndMove(const TempDir& dir) {
    writeFile(dir.file("m.bdk"), kDeck);
    ASSERT_EQ(runImporter({"inp=m.bdk", "sql=m.db", "silent"}, dir.path()).exitCode, 0);
    plm::drv::abq::Database db;
    ASSERT_TRUE(db.open(dir.file("m.db")));
    ASSERT_TRUE(db.exec("UPDATE NODES SET X = 1.5"));
}

TEST(DatabaseRead, LeavesAWalDatabaseAsItIs) {
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(importAndMove(dir));
    ASSERT_EQ(query(dir.file("m.db"), "PRAGMA journal_mode = WAL"), std::vector<std::string>{"wal"});
    const std::string bytes = readFile(dir.file("m.db"));
    const auto run = runUpdater({"out=new.bdk", "inp=m.bdk", "sql=m.db"}, dir.path());
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(readFile(dir.file("new.bdk")), crlf("*NODE\n7, 1.5, 2.0, 3.0\n"));
    EXPECT_TRUE(readFile(dir.file("m.db")) == bytes) << "the database file was changed";
    EXPECT_EQ(query(dir.file("m.db"), "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    EXPECT_EQ(logMessages(dir.file("m.bdk.log")), std::vector<std::string>{});
}

// A file system mounted read-only in a mount namespace of its own (a user namespace too, so that
// no privilege is needed where the system allows them).
TEST(DatabaseRead, ReadsADatabaseOnAReadOnlyFileSystem) {
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(importAndMove(dir));
    ::mkdir(dir.file("ro").c_str(), 0755);
    testkit::RunOptions options;
    options.workingDirectory = dir.path();
    constexpr int kNoMount = 97;
    const auto run = testkit::runProgram(
        "/usr/bin/unshare",
        {"-rm", "/bin/sh", "-c",
         "mount -t tmpfs none ro && cp m.db ro/m.db && mount -o remount,ro ro || exit 97\n"
         "if (echo x >> ro/m.db) 2>/dev/null; then exit 97; fi\n"
         "exec \"$0\" out=new.bdk inp=m.bdk sql=ro/m.db",
         testkit::buildPath("bin/deckUpdater")},
        options);
    if (run.exitCode == kNoMount || (run.exitCode != 0 && !testkit::fileExists(dir.file("m.bdk.log"))))
        GTEST_SKIP() << "no read-only file system can be mounted here: " << run.err;
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(readFile(dir.file("new.bdk")), crlf("*NODE\n7, 1.5, 2.0, 3.0\n"));
    EXPECT_EQ(logMessages(dir.file("m.bdk.log")), std::vector<std::string>{});
}

int countReadsOfNodes(unsigned, void* count, void*, void* sql) {
    if (std::strstr(static_cast<const char*>(sql), "FROM NODES"))
        ++*static_cast<int*>(count);
    return 0;
}

// Every included deck is a part of its own with the same node numbers; each finds its own nodes in
// the one index of the update.
TEST(DatabaseRead, ReadsTheNodesOnceForEveryIncludedDeck) {
    TempDir dir;
    constexpr int kParts = 20;
    std::string main;
    for (int part = 1; part <= kParts; ++part) {
        const std::string name = "part" + std::to_string(part) + ".inp";
        main += "*INCLUDE, INPUT=" + name + "\n";
        writeFile(dir.file(name),
                  "*Part, name=P" + std::to_string(part) + "\n*Node\n1, 0, 0, 0\n2, 1, 0, 0\n*End Part\n");
    }
    writeFile(dir.file("main.bdk"), main + "*NODE\n1, 0, 0, 0\n");
    ASSERT_EQ(runImporter({"inp=main.bdk", "sql=m.db", "silent"}, dir.path()).exitCode, 0);
    {
        plm::drv::abq::Database db;
        ASSERT_TRUE(db.open(dir.file("m.db")));
        ASSERT_TRUE(db.exec("UPDATE NODES SET Z = ifnull(MODEL, 0) + 0.5"));
    }

    testkit::RecordingLogger logger;
    plm::drv::abq::UpdateRun run(&logger);
    ASSERT_TRUE(run.openDatabase(dir.file("m.db")));
    int reads = 0;
    sqlite3_trace_v2(run.database().db().handle(), SQLITE_TRACE_STMT, countReadsOfNodes, &reads);
    ::mkdir(dir.file("out").c_str(), 0755);
    {
        plm::drv::rtm::BrioRtmSqlWriter writer(&logger, dir.file("main.bdk"), dir.file("m.db"), "ALL",
                                               dir.file("out/main.bdk"), run);
        ASSERT_TRUE(writer.write());
    }
    ASSERT_TRUE(run.commitAll());
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(logger.events(), std::vector<testkit::RecordedEvent>{});
    EXPECT_EQ(readFile(dir.file("out/main.bdk")), crlf(main + "*NODE\n1, 0, 0, 0.5\n"));
    for (int part = 1; part <= kParts; ++part) {
        const std::string z = std::to_string(part) + ".5";
        EXPECT_EQ(readFile(dir.file("out/part" + std::to_string(part) + ".inp")),
                  crlf("*PART, name=P" + std::to_string(part) + "\n*NODE\n1, 0, 0, " + z + "\n2, 1, 0, " + z +
                       "\n*ENDPART\n"));
    }
}

} // namespace
} // namespace updatertest
