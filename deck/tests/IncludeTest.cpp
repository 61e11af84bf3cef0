// INCLUDE: nested imports of included decks, each in a transaction of its own, with a recording
// inserter on NODE that writes the deck name and the items of every data line.
#include "DeckTestSupport.h"

#include "DeckImport.h"
#include "NameRegistry.h"
#include "SqlImporters.h"
#include <deck/Database.h>
#include <deck/IOption.h>
#include <deck/IncludeChain.h>
#include <deck/ParseInclude.h>

#include <brtm/PathHelpers.h>
#include <testkit/Files.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace decktest {
namespace {

using namespace plm::drv;

// Stands in for the real NODE inserter: it leaves one TRACE row for each data line, so the order
// of the rows shows the order in which the decks were read.
class RecordNode : public abq::IAction {
public:
    // The deck name is taken once, from the parser of the import that makes this object. Rows from
    // a nested deck carry their own name because each nested import makes its own inserters. TRACE
    // has to exist before the import, as the INSERT names it.
    explicit RecordNode(const abq::InserterContext& context)
        : deck_(brtm::fileNamePart(context.parser.inpPath())), registry_(context.registry),
          insert_(context.db, "INSERT INTO TRACE VALUES (?1, ?2)", context.logger) {}

    const char* keyword() const override { return "NODE"; }
    // Registers the set a card names, as the NODE inserter does.
    void begin(const abq::IOption& option) override {
        // A card without NSET registers nothing, and an import may run without a registry, so both
        // pointers are tested. The -1 as model comes out as NULL in the MODEL column of NAMES.
        if (const char* set = option.parameter("NSET"); set && registry_)
            registry_->setId(-1, set);
    }
    void data(const abq::IOption& option) override {
        std::string items;
        // Joins the items of the line with commas, with none before the first: the items 1 and 2
        // become "1,2".
        for (size_t i = 0; i < option.itemCount(0); ++i)
            items += (i ? "," : "") + std::string(option.item(0, i));
        // The numbers are those of the placeholders ?1 and ?2 in the INSERT.
        insert_.bindText(1, deck_);
        insert_.bindText(2, items);
        insert_.insertRow();
    }
    void end() override {}

private:
    std::string deck_;
    // Not owned: the registry belongs to the import and is shared by all its decks. It may be
    // null.
    abq::NameRegistry* registry_;
    abq::Statement insert_;
};

std::unique_ptr<abq::IAction> makeRecordNode(const abq::InserterContext& context) {
    return std::make_unique<RecordNode>(context);
}

// Only NODE is replaced. INCLUDE is the real action, since it is what these tests are about.
const abq::InserterFactory kRecording[] = {makeRecordNode, abq::makeParseInclude};
// The same list is given for both fields, so included decks record their NODE lines and follow
// INCLUDE cards of their own.
const abq::InserterLists kRecordingLists{kRecording, kRecording};

struct DeckFile {
    std::string path;
    std::string text;
};

// "{dir}" in texts stands for the temporary directory.
std::string expand(std::string text, const std::string& dir) {
    // Searches from the start after each replacement, so it ends only if the directory's path does
    // not hold "{dir}" itself. The 5 is the length of that mark.
    for (size_t at; (at = text.find("{dir}")) != std::string::npos;)
        text.replace(at, 5, dir);
    return text;
}

struct Import {
    bool result;
    std::vector<std::string> rows;
    std::vector<testkit::RecordedEvent> events;
};

// Writes the files, creates TRACE, runs the import and reads back what it left. It creates the
// table each time, so a directory serves for one call only.
Import importDeck(const testkit::TempDir& dir, const std::vector<DeckFile>& files,
                  const std::string& mainDeck, const std::string& cards = "ALL") {
    for (const DeckFile& file : files) {
        // The folder is made first, one level deep at most. The result of mkdir is not looked at,
        // because the folder often exists already, as the temporary directory itself does.
        const std::string path = dir.file(file.path);
        ::mkdir(brtm::directoryOf(path).c_str(), 0700);
        testkit::writeFile(path, expand(file.text, dir.path()));
    }
    const std::string db = dir.file("m.db");
    {
        // The block ends the life of this connection before the importer opens the same file.
        abq::Database database;
        database.open(db);
        database.exec("CREATE TABLE TRACE (DECK TEXT, ITEMS TEXT)");
    }
    RecordingLogger log;
    rtm::BrioRtmSqlImporter importer(log.logger, dir.file(mainDeck), db, cards);
    // Has to come before run(), which otherwise would not use the recording inserters.
    importer.setInserters(kRecordingLists);
    // The import runs here; rows and events are filled in afterwards, when there is something to
    // read.
    Import result{importer.run(), {}, {}};
    // rowid gives the order of insertion, which is the order of reading.
    result.rows = query(db, "SELECT DECK, ITEMS FROM TRACE ORDER BY rowid");
    result.events = log.appender->events();
    return result;
}

struct IncludeCase {
    const char* what;
    std::vector<DeckFile> files;
    std::vector<std::string> rows;
    std::vector<testkit::RecordedEvent> events;
};

const IncludeCase kIncludes[] = {
    {"relative",
     {{"main.bdk", "*NODE\n1\n*INCLUDE, INPUT=sub.inp\n*NODE\n2\n"}, {"sub.inp", "*NODE\n10\n"}},
     {"main.bdk|1", "sub.inp|10", "main.bdk|2"},
     {}},
    {"nested, relative to the including file",
     {{"main.bdk", "*INCLUDE, INPUT=inc/a.inp\n*NODE\n2\n"},
      {"inc/a.inp", "*NODE\n10\n*INCLUDE, INPUT=b.inp\n*NODE\n11\n"},
      {"inc/b.inp", "*NODE\n20\n"}},
     {"a.inp|10", "b.inp|20", "a.inp|11", "main.bdk|2"},
     {}},
    {"written on Windows",
     {{"deck/main.bdk", "*INCLUDE, INPUT=..\\inc\\a.inp\r\n"}, {"inc/a.inp", "*NODE\r\n10\r\n"}},
     {"a.inp|10"},
     {}},
    {"absolute",
     {{"deck/main.bdk", "*INCLUDE, INPUT={dir}/lib/a.inp\n"}, {"lib/a.inp", "*NODE\n10\n"}},
     {"a.inp|10"},
     {}},
    {"missing, the rest imported",
     {{"main.bdk", "*NODE\n1\n*INCLUDE, INPUT=missing.inp\n*NODE\n2\n"}},
     {"main.bdk|1", "main.bdk|2"},
     {{2, "Cannot open inp file '{dir}/missing.inp'. "},
      {2, "An error occured while parsing the include file 'missing.inp'. Skipping this include."}}},
    {"including itself",
     {{"main.bdk", "*NODE\n1\n*INCLUDE, INPUT=main.bdk\n*NODE\n2\n"}},
     {"main.bdk|1", "main.bdk|2"},
     {{2, "The include file '{dir}/main.bdk' is already being read: a deck cannot include itself. "},
      {2, "An error occured while parsing the include file 'main.bdk'. Skipping this include."}}},
    {"including each other",
     {{"main.bdk", "*INCLUDE, INPUT=a.inp\n*NODE\n2\n"},
      {"a.inp", "*NODE\n10\n*INCLUDE, INPUT=b.inp\n"},
      {"b.inp", "*NODE\n20\n*INCLUDE, INPUT=./a.inp\n*NODE\n21\n"}},
     {"a.inp|10", "b.inp|20", "b.inp|21", "main.bdk|2"},
     {{2, "The include file '{dir}/./a.inp' is already being read: a deck cannot include itself. "},
      {2, "An error occured while parsing the include file './a.inp'. Skipping this include."}}},
    {"one file twice in sequence",
     {{"main.bdk", "*INCLUDE, INPUT=sub.inp\n*INCLUDE, INPUT=sub.inp\n"}, {"sub.inp", "*NODE\n10\n"}},
     {"sub.inp|10", "sub.inp|10"},
     {}},
    {"without INPUT", {{"main.bdk", "*INCLUDE, FILE=sub.inp\n*NODE\n1\n"}}, {"main.bdk|1"}, {}},
    {"a directory",
     {{"main.bdk", "*INCLUDE, INPUT=.\n*NODE\n1\n"}},
     {"main.bdk|1"},
     {{2, "Cannot open inp file '{dir}/.'. "},
      {2, "An error occured while parsing the include file '.'. Skipping this include."}}},
};

// The plain TESTs below use the same suite name with another base class. gtest allows this because
// the instantiated suite is called Decks/Include and so stays apart from theirs.
class Include : public testing::TestWithParam<IncludeCase> {};

TEST_P(Include, ImportsEachDeckOnce) {
    const IncludeCase& c = GetParam();
    testkit::TempDir dir;
    // The result is true in all these cases: a skipped include does not fail the import.
    const Import import = importDeck(dir, c.files, c.files.front().path);
    EXPECT_TRUE(import.result) << c.what;
    EXPECT_EQ(import.rows, c.rows) << c.what;
    // The directory is known only at run time, so its mark is replaced in the expected messages as
    // well.
    std::vector<testkit::RecordedEvent> events;
    for (const auto& event : c.events)
        events.push_back({event.level, expand(event.text, dir.path())});
    EXPECT_EQ(import.events, events) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Decks, Include, testing::ValuesIn(kIncludes),
                         [](const auto& info) { return testName(info.param.what); });

TEST(Include, StopsAtTheDepthLimit) {
    testkit::TempDir dir;
    std::vector<DeckFile> files{{"main.bdk", "*INCLUDE, INPUT=f1.inp\n"}};
    // Each file gives one row and includes the next, so the number of rows is the depth reached.
    // The last one names f41.inp, which does not exist, but the limit stops the chain long before
    // that.
    for (int i = 1; i <= 40; ++i)
        files.push_back(
            {"f" + std::to_string(i) + ".inp",
             "*NODE\n" + std::to_string(i) + "\n*INCLUDE, INPUT=f" + std::to_string(i + 1) + ".inp\n"});
    const Import import = importDeck(dir, files, "main.bdk");
    EXPECT_TRUE(import.result);
    // Must stop the test on failure: back() on an empty vector is undefined.
    ASSERT_EQ(import.rows.size(), 32u);
    EXPECT_EQ(import.rows.back(), "f32.inp|32");
    EXPECT_EQ(import.events,
              (std::vector<testkit::RecordedEvent>{
                  {2, "The include file '" + dir.path() + "/f33.inp' is nested more than 32 levels deep. "},
                  {2, "An error occured while parsing the include file 'f33.inp'. Skipping this include."}}));
}

// A hard link is another name of the same file: it is known by device and inode, not by name.
TEST(Include, AHardLinkOfTheDeckIsTheDeckItself) {
    testkit::TempDir dir;
    const std::vector<DeckFile> files{{"main.bdk", "*NODE\n1\n*INCLUDE, INPUT=again.inp\n*NODE\n2\n"}};
    // The deck has to exist before link() can give it a second name. importDeck writes it again
    // with the same text, and the test relies on that write keeping the inode.
    for (const DeckFile& file : files)
        testkit::writeFile(dir.file(file.path), file.text);
    ASSERT_EQ(::link(dir.file("main.bdk").c_str(), dir.file("again.inp").c_str()), 0);
    const Import import = importDeck(dir, files, "main.bdk");
    EXPECT_TRUE(import.result);
    EXPECT_EQ(import.rows, (std::vector<std::string>{"main.bdk|1", "main.bdk|2"}));
    EXPECT_EQ(
        import.events,
        (std::vector<testkit::RecordedEvent>{
            {2, "The include file '" + dir.path() +
                    "/again.inp' is already being read: a deck cannot include itself. "},
            {2, "An error occured while parsing the include file 'again.inp'. Skipping this include."}}));
}

// Files that each include the next one twice stay well inside the depth limit and would double the
// reading with every level: 2^15 - 1 readings here. One import reads a fixed number of include
// files at most, says so once, and skips the rest unread.
TEST(Include, StopsAtTheMostIncludeFilesOneImportReads) {
    testkit::TempDir dir;
    // Fewer than the 32 levels allowed, so the depth limit plays no part here.
    constexpr int levels = 15;
    std::vector<DeckFile> files{{"main.bdk", "*INCLUDE, INPUT=f1.inp\n"}};
    for (int i = 1; i <= levels; ++i) {
        const std::string next = "f" + std::to_string(i + 1) + ".inp";
        // The last file alone holds a NODE card; the others only include their successor twice, so
        // f15.inp would be read 2^14 = 16384 times without a cap.
        files.push_back({"f" + std::to_string(i) + ".inp",
                         i < levels ? "*INCLUDE, INPUT=" + next + "\n*INCLUDE, INPUT=" + next + "\n"
                                    : std::string("*NODE\n1\n")});
    }
    const Import import = importDeck(dir, files, "main.bdk");
    EXPECT_TRUE(import.result);
    // Every reading of the last level adds one row: the readings stopped at the cap.
    EXPECT_LE(import.rows.size(), abq::IncludeChain::kMaxIncludes);
    // A loose lower bound, 4096 / 15 = 273: reading goes down to the last level first, so the cap
    // is reached after many rows and not before the first.
    EXPECT_GE(import.rows.size(), abq::IncludeChain::kMaxIncludes / levels);
    // Must stop the test on failure, as the events are taken by index below.
    ASSERT_EQ(import.events.size(), 2u) << "the cap is told once";
    EXPECT_EQ(import.events[0].level, 2);
    // Only the ends of the messages are compared, because which file meets the cap depends on the
    // order of reading.
    EXPECT_TRUE(import.events[0].text.ends_with(
        ".inp' is not read: this import has read 4096 include files, the most that one import reads. The "
        "include files after it are skipped. "))
        << import.events[0].text;
    EXPECT_TRUE(import.events[1].text.ends_with(".inp'. Skipping this include.")) << import.events[1].text;
}

TEST(Include, FollowsTheCardFilter) {
    const std::vector<DeckFile> files{{"main.bdk", "*INCLUDE, INPUT=sub.inp\n*NODE\n1\n"},
                                      {"sub.inp", "*NODE\n10\n"}};
    // Two directories, because importDeck creates TRACE anew and would meet the table of the first
    // call.
    const testkit::TempDir withoutInclude, withoutNode;
    EXPECT_EQ(importDeck(withoutInclude, files, "main.bdk", "node").rows,
              std::vector<std::string>{"main.bdk|1"});
    // The filter holds inside included decks too: sub.inp is read, but its NODE card is not
    // selected, so neither deck leaves a row.
    EXPECT_EQ(importDeck(withoutNode, files, "main.bdk", "include").rows, std::vector<std::string>{});
}

TEST(Include, MainDeckThatCannotBeOpenedFailsTheRun) {
    testkit::TempDir dir;
    // The deck that is written is not the one that is imported.
    const Import import = importDeck(dir, {{"other.bdk", ""}}, "main.bdk");
    EXPECT_FALSE(import.result);
    // One message only. The line that ends the whole run comes from abq::importDeck, which is not
    // used here.
    EXPECT_EQ(import.events, (std::vector<testkit::RecordedEvent>{
                                 {2, "Cannot open inp file '" + dir.path() + "/main.bdk'. "}}));
}

TEST(Include, SharesOneNameRegistryWithTheMainDeck) {
    testkit::TempDir dir;
    // Set A is named in both decks, C only in the included one, and B after the include.
    testkit::writeFile(dir.file("main.bdk"), "*NODE, NSET=A\n1\n*INCLUDE, INPUT=sub.inp\n*NODE, NSET=B\n2\n");
    testkit::writeFile(dir.file("sub.inp"), "*NODE, NSET=A\n10\n*NODE, NSET=C\n11\n");
    const std::string db = dir.file("m.db");
    {
        abq::Database database;
        database.open(db);
        database.exec("CREATE TABLE TRACE (DECK TEXT, ITEMS TEXT)");
    }
    RecordingLogger log;
    // The qualified name picks the library's function and not the helper above. It sets up the
    // registry and writes the names after the import.
    EXPECT_EQ(abq::importDeck(log.logger, dir.file("main.bdk"), db, "ALL", kRecordingLists), 0);
    // Numbers are given in the order in which names are first met: A is 1, C in the included deck
    // 2, B 3. The rows themselves come out by name. A appears once, so the included deck found the
    // number the main deck had given.
    EXPECT_EQ(query(db, "SELECT MODEL, USER_ID, TYPE, NAME FROM NAMES ORDER BY ID"),
              (std::vector<std::string>{"NULL|1|P|A", "NULL|3|P|B", "NULL|2|P|C"}));
    EXPECT_EQ(query(db, "SELECT count(*) FROM TRACE"), std::vector<std::string>{"4"});
}

TEST(Include, FailedImportWritesNoNames) {
    testkit::TempDir dir;
    RecordingLogger log;
    // No deck was written, so the import fails with -1, which a shell sees as 255.
    EXPECT_EQ(abq::importDeck(log.logger, dir.file("main.bdk"), dir.file("m.db"), "ALL", kRecordingLists),
              -1);
    // The query itself shows that the tables exist after a failed import; they just hold no names.
    EXPECT_EQ(query(dir.file("m.db"), "SELECT count(*) FROM NAMES"), std::vector<std::string>{"0"});
    EXPECT_EQ(log.appender->events().back(),
              (testkit::RecordedEvent{2, "An error occurred while parsing the input file '" +
                                             dir.file("main.bdk") + "'. Exiting."}));
}

TEST(Include, PathOfTheIncludedFile) {
    // The folder of the deck is put before the name, and a deck without one gives "./".
    EXPECT_EQ(abq::includePath("main.bdk", "sub.inp"), "./sub.inp");
    EXPECT_EQ(abq::includePath("/models/main.bdk", "sub.inp"), "/models/sub.inp");
    // Backslashes become slashes in the name on the card, but ".." is left in the path.
    EXPECT_EQ(abq::includePath("/models/main.bdk", "..\\inc\\a.inp"), "/models/../inc/a.inp");
    // The deck's own name is a Linux file name: nothing of it is cleaned away.
    EXPECT_EQ(abq::includePath(" main.bdk", "sub.inp"), "./sub.inp");
    // In the deck's own path a backslash or a blank is an ordinary character, so only the last
    // slash separates the folder.
    EXPECT_EQ(abq::includePath("my\\decks/main.bdk ", "sub.inp"), "my\\decks/sub.inp");
    // Without a slash the whole text is one file name in the current directory.
    EXPECT_EQ(abq::includePath("decks\\main.bdk", "sub.inp"), "./sub.inp");
    EXPECT_EQ(abq::includePath("/models/main.bdk", "/lib/a.inp"), "/lib/a.inp");
    // The backslashes are turned first, so this name counts as absolute and the deck's folder is
    // not put before it.
    EXPECT_EQ(abq::includePath("/models/main.bdk", "\\lib\\a.inp"), "/lib/a.inp");
}

} // namespace
} // namespace decktest
