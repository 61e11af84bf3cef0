// The import driver's side of the importer contract: the paths it chooses, the command line it
// builds, and the checks that stop an import before any child is started.
#include "ImportTestSupport.h"

#include <brtm/mesh/drv/RemoteSqlProcess.h>
#include <brtm/mesh/drv/RtmMeshDriver.h>

#include <deck/RemoteLogger.h>

#include <krLogger/krLogger.h>
#include <krSystem/Threads.h>
#include <testkit/Files.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace importtest;
using brtm::mesh::drv::RemoteSqlImporter;

TEST(ImportDriver, PlacesTheImporterAndTheDatabaseBelowTheEnvironmentsDirectories) {
    TestProject project;
    project.setEnvironment(makeEnvironment("/opt/brio rtm/", "/home/user/jobs/"));
    const brtm::mesh::drv::RtmMeshDriver driver(&project, "decks/model.bdk");
    EXPECT_EQ(driver.importerPath(), "/opt/brio rtm/libs/linux64/deckImporter");
    EXPECT_EQ(driver.databasePath(),
              "/home/user/jobs/model.bdk." + std::to_string(krGetCurrentThreadId()) + ".bd~");
    EXPECT_STREQ(driver.format(), "BDK");
    EXPECT_STREQ(driver.inputPath(), "decks/model.bdk");
}

TEST(ImportDriver, QuotesPathsWithBlanksOnTheImportersCommandLine) {
    RecordingLogger log;
    // On Linux the backslashes are part of the file name: they are carried as they stand.
    const RemoteSqlImporter process(&log, "/opt/rtm/libs/linux64/deckImporter", "C:\\My Decks\\model.bdk",
                                    "/tmp/jobs/model.bdk.12.bd~");
    std::string text;
    process.buildArguments(text);
    EXPECT_EQ(text, "inp=\"C:\\My Decks\\model.bdk\" sql=/tmp/jobs/model.bdk.12.bd~ cards=ALL silent");
}

TEST(ImportDriver, GivesEachImportAChannelOfItsOwn) {
    RecordingLogger log;
    RemoteSqlImporter process(&log, "importer", "model.bdk", "model.bdk.1.bd~");
    std::string first, second;
    std::unique_ptr<RemoteLogger> a = process.openLogChannel(first);
    std::unique_ptr<RemoteLogger> b = process.openLogChannel(second);
    const std::string prefix = " cnn=brSqlDrv_" + std::to_string(::getpid()) + "_";
    EXPECT_TRUE(first.starts_with(prefix)) << first;
    EXPECT_TRUE(first.ends_with(":8192")) << first;
    EXPECT_NE(first, second);
    for (RemoteLogger* logger : {a.get(), b.get()}) {
        logger->stop();
        releaseLogger(logger);
    }
}

struct Refusal {
    const char* what;
    std::string deck;    // relative to the test directory
    bool leftover;       // a database file of the chosen name exists already
    std::string message; // with {dir} for the directory
};

TEST(ImportDriver, StopsBeforeTheImporterStarts) {
    const Refusal cases[] = {
        {"missing deck", "absent.bdk", false, "Unable to locate or read from file '{dir}/absent.bdk'"},
        {"leftover database", "model.bdk", true,
         "Unable to import model '{dir}/model.bdk'. It seems locked by another driver instance. If you are "
         "sure "
         "nobody is attempting to load the model try deleting file '{dir}/model.bdk.1.bd~'."},
        {"double quote in the deck path", "say\"cheese\".bdk", false,
         "Unable to import model '{dir}/say\"cheese\".bdk'. The path '{dir}/say\"cheese\".bdk' contains a "
         "double "
         "quote, which cannot be passed to the deck importer."},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TempDir dir;
        testkit::writeFile(dir.file("model.bdk"), "*NODE\n1, 0, 0, 0\n");
        testkit::writeFile(dir.file("say\"cheese\".bdk"), "*NODE\n1, 0, 0, 0\n");
        const std::string database = dir.file("model.bdk.1.bd~");
        if (c.leftover)
            testkit::writeFile(database, "another run's");
        RecordingLogger log;
        {
            RemoteSqlImporter process(&log, "/nonexistent/deckImporter", dir.file(c.deck), database);
            EXPECT_FALSE(process.run());
            EXPECT_EQ(process.takeDatabaseFile(), nullptr);
        }
        std::string message = c.message;
        for (size_t at; (at = message.find("{dir}")) != std::string::npos;)
            message.replace(at, 5, dir.path());
        EXPECT_EQ(log.texts(2), std::vector<std::string>{message});
        EXPECT_EQ(testkit::fileExists(database), c.leftover) << "another run's file is left alone";
    }
}

// The database file is the run's own from the start: made new and empty, never through a link, and
// a link or file planted in its place is left as it is.
TEST(ImportDriver, RefusesALinkInPlaceOfTheDatabase) {
    testkit::TempDir dir, victim;
    testkit::writeFile(dir.file("model.bdk"), "*NODE\n1, 0, 0, 0\n");
    const std::string database = dir.file("model.bdk.1.bd~");
    ASSERT_EQ(::symlink(victim.file("model.db").c_str(), database.c_str()), 0);
    RecordingLogger log;
    {
        RemoteSqlImporter process(&log, "/nonexistent/deckImporter", dir.file("model.bdk"), database);
        EXPECT_FALSE(process.run());
        EXPECT_EQ(process.takeDatabaseFile(), nullptr);
    }
    EXPECT_EQ(log.texts(2),
              std::vector<std::string>{"Unable to import model '" + dir.file("model.bdk") + "'. The file '" +
                                       database +
                                       "' is a symbolic link: the model database is never "
                                       "written through a link. Delete the link and run again."});
    EXPECT_EQ(testkit::listDirectory(victim.path()), std::vector<std::string>{});
    struct stat info {};
    EXPECT_EQ(::lstat(database.c_str(), &info), 0) << "the link is left alone";
}

TEST(ImportDriver, AnImporterThatWritesNothingFailsTheImportAndTheEmptyFileGoes) {
    testkit::TempDir dir;
    testkit::writeFile(dir.file("model.bdk"), "*NODE\n1, 0, 0, 0\n");
    const std::string database = dir.file("model.bdk.1.bd~");
    RecordingLogger log;
    {
        // "true" ends at once with exit code 0 and writes nothing, directly and through the shell.
        RemoteSqlImporter process(&log, "/bin/true", dir.file("model.bdk"), database);
        EXPECT_FALSE(process.run());
        EXPECT_TRUE(testkit::fileExists(database)) << "made empty before the importer ran";
    }
    EXPECT_TRUE(
        log.contains(1, "Unable to run '/bin/true' as detached. Running from a standard shell instead. "));
    EXPECT_FALSE(testkit::fileExists(database));
}

} // namespace
