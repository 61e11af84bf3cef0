// Helpers of the deck tests: a parser that records what its actions see, decks written into a
// temporary directory, runs of the real deckImporter and queries of the database it wrote.
#pragma once

#include <deck/AbaqusSqlParser.h>
#include <deck/IAction.h>
#include <deck/LineBuffer.h>

#include <testkit/ProgramRun.h>
#include <testkit/RecordingAppender.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace decktest {

// One line per call: "NODE begin A=1 parent=PART(NAME=P1)", "NODE data 1|2", "ORIENTATION data
// [1|2][3]", "NSET data ids 4|0", "NODE end", "pass <line>".
using Trace = std::vector<std::string>;

std::string describeParameters(const plm::drv::abq::IOption& option);

class TraceAction : public plm::drv::abq::IAction {
public:
    TraceAction(std::string keyword, Trace& trace) : keyword_(std::move(keyword)), trace_(trace) {}
    const char* keyword() const override { return keyword_.c_str(); }
    void begin(const plm::drv::abq::IOption& option) override;
    void data(const plm::drv::abq::IOption& option) override;
    void end() override;

private:
    std::string keyword_;
    Trace& trace_;
};

// Reads a deck text with the main-deck or the general table and a TraceAction on every keyword.
class TracingParser : public plm::drv::abq::AbaqusSqlParser {
public:
    enum class Level { mainDeck, general };
    TracingParser(Level level, std::string cards, ILogger* logger);

    // With a line buffer of that limit.
    Trace read(const std::string& deckText, size_t maxLineLength = plm::drv::abq::LineBuffer::kMaxLength);
    // The result of the last read: false when it did not reach the end of the text.
    bool readToTheEnd() const { return readToTheEnd_; }

protected:
    void buildOptions() override;
    void createActions(plm::drv::abq::Database&) override {}
    void passLine(plm::drv::abq::DeckStream&, const plm::drv::abq::LineBuffer& line) override;
    bool readLine(plm::drv::abq::DeckStream& in, plm::drv::abq::LineBuffer& line) override;

private:
    Level level_;
    Trace trace_;
    bool readToTheEnd_ = false;
};

// A logger of its own with a recording appender.
struct RecordingLogger {
    RecordingLogger();
    ILogger* logger;
    std::shared_ptr<testkit::RecordingAppender> appender;
};

// Runs libs/linux64/deckImporter with the words in the given directory.
testkit::RunResult runImporter(const std::vector<std::string>& words, const std::string& directory);

// A test case's description as a test name: every character but letters and digits becomes '_'.
std::string testName(const char* what);

// Every row of the query, each as its columns' texts joined by "|" (NULL as "NULL").
std::vector<std::string> query(const std::string& databasePath, const std::string& sql);

// Which deck a case's snippet is: the main deck, or a deck that the main deck includes.
enum class DeckLevel { main, included };

// One case of an inserter group: a deck snippet, a query of the database the real deckImporter made
// of it, the rows expected, and every line of its log, as "LEVEL text" ("ERROR ...", "WARNING ...").
// A line "@@ name" in a snippet starts another file of that name beside the deck.
struct RowCase {
    std::string what;
    DeckLevel level;
    std::string deck;
    std::string sql;
    std::vector<std::string> rows;
    std::vector<std::string> log = {};
};

void PrintTo(const RowCase& c, std::ostream* out);

// Imports the case's deck and checks the exit code (0), the rows and the log.
void checkRowCase(const RowCase& c);

// For INSTANTIATE_TEST_SUITE_P: the case's description as its name.
struct RowCaseName {
    std::string operator()(const testing::TestParamInfo<RowCase>& info) const {
        return testName(info.param.what.c_str());
    }
};

} // namespace decktest
