// The name registry: ids by first sight per kind, exact names, model-qualified keys, and the
// NAMES rows it writes.
#include "DeckTestSupport.h"

#include "NameRegistry.h"
#include <deck/Database.h>
#include <deck/Schema.h>

#include <testkit/TempDir.h>

#include <gtest/gtest.h>

namespace decktest {
namespace {

using namespace plm::drv::abq;

// An id belongs to the pair of model and exact name: Set-1 gets 1 with model -1 and 2 with model
// 1, and the lower-case set-1 gets 3. Asking again for the first pair gives 1 back.
TEST(NameRegistry, HandsOutIdsInOrderOfFirstSight) {
    NameRegistry registry;
    EXPECT_EQ(registry.setId(-1, "Set-1"), 1);
    EXPECT_EQ(registry.setId(1, "Set-1"), 2);
    EXPECT_EQ(registry.setId(-1, "set-1"), 3);
    EXPECT_EQ(registry.setId(-1, "Set-1"), 1);
    // Each kind counts on its own.
    EXPECT_EQ(registry.sectionId(-1, "Set-1"), 1);
    EXPECT_EQ(registry.systemId(-1, "Sys"), 1);
    EXPECT_EQ(registry.materialId("Steel"), 1);
    // The trailing blank counts, so this is a second material and not Steel again.
    EXPECT_EQ(registry.materialId("Steel "), 2);
    EXPECT_EQ(registry.modelId("P1"), 1);
    EXPECT_EQ(registry.modelId("P1"), 1);
}

TEST(NameRegistry, WritesTheNamesTable) {
    testkit::TempDir dir;
    Database db;
    ASSERT_TRUE(openWithoutTransaction(db, dir.file("m.db")));
    ASSERT_TRUE(createSchema(db));
    NameRegistry registry;
    // B of model 2 is registered first and takes id 1, yet its row is expected third: the P rows
    // follow the model, with -1 written as NULL, then 1, then 2.
    registry.setId(2, "B");
    registry.setId(-1, "Set-1");
    registry.setId(1, "Set-1");
    registry.sectionId(-1, "Skin");
    registry.systemId(1, "Ori");
    registry.materialId("Steel");
    // The model name takes an id but gets no row: seven names go in and six rows come out.
    registry.modelId("P1");
    RecordingLogger log;
    EXPECT_TRUE(writeNames(registry, db, log.logger));
    EXPECT_EQ(query(dir.file("m.db"), "SELECT ID, MODEL, USER_ID, TYPE, NAME FROM NAMES ORDER BY ID"),
              (std::vector<std::string>{"1|NULL|2|P|Set-1", "2|1|3|P|Set-1", "3|2|1|P|B", "4|NULL|1|S|Skin",
                                        "5|1|1|C|Ori", "6|NULL|1|M|Steel"}));
    EXPECT_EQ(log.appender->events().size(), 0u);
}

TEST(NameRegistry, ReportsNamesItCannotWrite) {
    testkit::TempDir dir;
    Database db;
    ASSERT_TRUE(openWithoutTransaction(db, dir.file("m.db")));
    ASSERT_TRUE(createSchema(db));
    // The schema has to exist before this line, because the connection refuses writes after it.
    ASSERT_TRUE(db.exec("PRAGMA query_only = ON"));
    NameRegistry registry;
    // Both sets go through one INSERT statement and the material through another, so three failing
    // rows make two events.
    registry.setId(-1, "A");
    registry.setId(-1, "B");
    registry.materialId("Steel");
    RecordingLogger log;
    EXPECT_FALSE(writeNames(registry, db, log.logger));
    // One report per statement, not per row.
    ASSERT_EQ(log.appender->events().size(), 2u);
    EXPECT_EQ(log.appender->events()[0].level, 2);
    EXPECT_EQ(
        log.appender->events()[0].text,
        "Writing a row with 'INSERT INTO NAMES VALUES (NULL, @MODEL, @ID, 'P', @NAME)' failed: attempt to "
        "write a readonly database.");
}

} // namespace
} // namespace decktest
