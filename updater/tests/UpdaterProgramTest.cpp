// The deckUpdater program as users run it: its command line, exit codes, log file, the paths it
// refuses and the output directory it prepares.
#include "UpdaterTestSupport.h"

#include <testkit/Files.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

namespace updatertest {
namespace {

using testkit::TempDir;
using testkit::writeFile;

TEST(DeckUpdater, WritesTheUpdatedDeckAndLogsBesideTheInput) {
    TempDir dir;
    writeFile(dir.file("model.bdk"), "*NODE\n7, 1.0, 2.0, 3.0\n");
    makeDatabase(dir.file("model.db"), "INSERT INTO NODES VALUES (NULL, NULL, 7, 1.5, 2.0, 3.25, NULL);");
    const auto run = runUpdater({"out=new.bdk", "inp=model.bdk", "sql=model.db"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(testkit::readFile(dir.file("new.bdk")), crlf("*NODE\n7, 1.5, 2, 3.25\n"));
    EXPECT_EQ(logMessages(dir.file("model.bdk.log")), std::vector<std::string>{});
    EXPECT_TRUE(testkit::fileExists(dir.file("model.bdk.log")));
}

} // namespace
} // namespace updatertest
