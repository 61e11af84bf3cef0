// Helpers of the deck tests.
#include "DeckTestSupport.h"

#include <deck/DeckStream.h>
#include <deck/IOption.h>
#include <deck/LineBuffer.h>
#include <deck/LineReaders.h>

#include <krLogger/krLogger.h>
#include <testkit/Files.h>
#include <testkit/ProgramRun.h>
#include <testkit/TempDir.h>

#include <sqlite3.h>

#include <atomic>
#include <cctype>
#include <map>
#include <stdexcept>

namespace decktest {

using namespace plm::drv::abq;

// Supports two ways of testing decks. In the first, TracingParser reads a text in memory, and its
// TraceActions and passLine append to one shared trace that read returns. In the second,
// checkRowCase writes the deck files, runs the real importer on them, and compares the database
// rows and the log with the expected ones. The ordered map here sorts parameters by name, so a
// trace doesn't depend on their order on the card.
std::string describeParameters(const IOption& option) {
    std::map<std::string, std::string> parameters;
    option.copyParameters(parameters);
    std::string text;
    for (const auto& [name, value] : parameters)
        text += " " + name + "=" + value;
    return text;
}

namespace {
std::string joinItems(const IOption& option, size_t line) {
    std::string text;
    // Staying below itemCount matters: item gives a null pointer past the end, which std::string
    // can't be built from.
    for (size_t i = 0; i < option.itemCount(line); ++i)
        text += (i ? "|" : "") + std::string(option.item(line, i));
    return text;
}

// Set cards are told apart because their members are traced as numbers from ids, not as item
// texts.
bool isSetCard(const IOption& option) {
    const std::string name = option.name();
    return name == "NSET" || name == "ELSET";
}
} // namespace

void TraceAction::begin(const IOption& option) {
    std::string text = keyword_ + " begin" + describeParameters(option);
    // A child card met before its parent has none, and the trace then simply lacks the parent
    // part.
    if (const IOption* parent = option.parent()) {
        text += std::string(" parent=") + parent->name() + "(" + describeParameters(*parent) + ")";
        if (const char* number = parent->parameter("INNER_ID"))
            text += std::string("#") + number;
    }
    // The step number is asked for by name, since it doesn't show up among the copied parameters:
    // a first step traces as "STEP begin #1".
    if (const char* number = option.parameter("INNER_ID"))
        text += std::string(" #") + number;
    trace_.push_back(text);
}

void TraceAction::data(const IOption& option) {
    std::string text = keyword_ + " data ";
    if (isSetCard(option)) {
        text += "ids";
        for (size_t i = 0; i < option.ids().size(); ++i)
            text += (i ? "|" : " ") + std::to_string(option.ids()[i]);
    } else if (dynamic_cast<const IMutableOption&>(option).isLineByLine()) {
        text += joinItems(option, 0);
    } else {
        // A block card gets all its lines in one call. The brackets keep line borders visible, and
        // a block without lines traces as bare "data ".
        for (size_t line = 0; line < option.lineCount(); ++line)
            text += "[" + joinItems(option, line) + "]";
    }
    trace_.push_back(text);
}

void TraceAction::end() {
    trace_.push_back(keyword_ + " end");
}

TracingParser::TracingParser(Level level, std::string cards, ILogger* logger)
    : AbaqusSqlParser(logger, "deck.bdk", "deck.db", std::move(cards)), level_(level) {}

Trace TracingParser::read(const std::string& deckText, size_t maxLineLength) {
    trace_.clear();
    resetTables();
    buildOptions();
    std::vector<std::string> keywords;
    {
        // Selecting everything first yields the full keyword list. The case's own filter is
        // applied after that, so every keyword gets an action and a card passed by was left out by
        // the filter, not for want of an action.
        std::string all = "ALL";
        table().selectCards(all);
        keywords = table().activeKeywords();
    }
    selectCards();
    for (const std::string& keyword : keywords)
        addAction(std::make_unique<TraceAction>(keyword, trace_));
    attachActions();
    DeckStream in;
    in.openText(deckText);
    LineBuffer line(4, maxLineLength);
    readToTheEnd_ = readDeck(in, line);
    return trace_;
}

void TracingParser::buildOptions() {
    if (level_ == Level::mainDeck)
        buildMainDeckTable(table());
    else
        buildGeneralTable(table());
}

// Records lines that no selected card takes, in sequence with the action calls.
void TracingParser::passLine(DeckStream&, const LineBuffer& line) {
    trace_.push_back("pass " + std::string(line.view()));
}

bool TracingParser::readLine(DeckStream& in, LineBuffer& line) {
    return readDeckLine(in, line);
}

RecordingLogger::RecordingLogger() : appender(std::make_shared<testkit::RecordingAppender>()) {
    // A new number per instance gives each case its own logger name, which keeps its event count
    // apart from other cases.
    static std::atomic<int> count{0};
    logger = getLogger(("DECKTEST" + std::to_string(++count)).c_str());
    logger->addAppender(appender.get());
}

testkit::RunResult runImporter(const std::vector<std::string>& words, const std::string& directory) {
    testkit::RunOptions options;
    // Lets the words name files relative to the case's directory.
    options.workingDirectory = directory;
    options.timeoutSeconds = 60;
    return testkit::runProgram(testkit::buildPath("libs/linux64/deckImporter"), words, options);
}

std::string testName(const char* what) {
    std::string name;
    // The cast is needed because isalnum is undefined for negative char values.
    for (const char* p = what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

std::vector<std::string> query(const std::string& databasePath, const std::string& sql) {
    sqlite3* db = nullptr;
    // Opened read-only, a missing database is an error instead of being created empty.
    if (sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite hands out a handle even when opening fails, and it has to be closed too.
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + databasePath);
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        // Copied before the close, which frees the message.
        const std::string error = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error("cannot prepare " + sql + ": " + error);
    }
    std::vector<std::string> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const unsigned char* text = sqlite3_column_text(statement, column);
            row += (column ? "|" : "") + (text ? std::string(reinterpret_cast<const char*>(text)) : "NULL");
        }
        rows.push_back(row);
    }
    // The statement must go first; sqlite3_close refuses while one is still open.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

namespace {
// The files of a snippet: the first one named first, each later one after its "@@ name" line.
void writeDeckFiles(const testkit::TempDir& dir, const std::string& text, const std::string& first) {
    std::string name = first, content;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // Keeps the line end with its line; a last line without one runs to the end of the text.
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        if (line.starts_with("@@ ")) {
            testkit::writeFile(dir.file(name), content);
            // For "@@ sub.inp\n" the last kept character is at 9, and 9 - 2 gives the 7 characters
            // of the name.
            name = line.substr(3, line.find_last_not_of("\r\n") - 2);
            content.clear();
        } else {
            content += line;
        }
        at = end;
    }
    testkit::writeFile(dir.file(name), content);
}

// "2026-12-19 06:10:27  ERROR    text" as "ERROR text".
std::vector<std::string> logEntries(const std::string& path) {
    std::vector<std::string> entries;
    // No log file counts as an empty log, the default expectation of a RowCase.
    if (!testkit::fileExists(path))
        return entries;
    for (const std::string& line : testkit::readLines(path)) {
        // The time stamp fills positions 0 to 18, so the search for the level starts behind it.
        const size_t level = line.find_first_not_of(' ', 20);
        const size_t gap = line.find(' ', level);
        const size_t text = line.find_first_not_of(' ', gap);
        entries.push_back(line.substr(level, gap - level) + " " + line.substr(text));
    }
    return entries;
}
} // namespace

void PrintTo(const RowCase& c, std::ostream* out) {
    *out << c.what;
}

// An included deck is wrapped in a main deck holding just the *INCLUDE card, with the snippet
// written as sub.inp beside it.
void checkRowCase(const RowCase& c) {
    testkit::TempDir dir;
    if (c.level == DeckLevel::main)
        writeDeckFiles(dir, c.deck, "m.bdk");
    else
        writeDeckFiles(dir, "*INCLUDE, INPUT=sub.inp\n@@ sub.inp\n" + c.deck, "m.bdk");
    const testkit::RunResult run = runImporter({"inp=m.bdk", "sql=m.db"}, dir.path());
    // Exit code 0 is expected even of cases that list errors in their log.
    EXPECT_EQ(run.exitCode, 0) << c.what << "\n" << run.out << run.err;
    EXPECT_EQ(query(dir.file("m.db"), c.sql), c.rows) << c.what;
    EXPECT_EQ(logEntries(dir.file("m.bdk.log")), c.log) << c.what;
}

} // namespace decktest
