// The driver of deck reading: opens the model database and the deck, builds the keyword table of
// its level, narrows it to the selected cards, lets its actions bind themselves to keywords and
// hands every card line to the parser of its keyword. The importers and the updater's writers
// derive from it and supply the actions, the line reader and what happens to other lines.
#pragma once

#include <deck/IncludeChain.h>
#include <deck/KeywordTable.h>

#include <memory>
#include <string>
#include <vector>

class ILogger;

namespace plm::drv::abq {

class Database;
class DeckStream;
class IAction;
class LineBuffer;

class AbaqusSqlParser {
public:
    AbaqusSqlParser(ILogger* logger, std::string inpPath, std::string sqlPath, std::string cards);
    virtual ~AbaqusSqlParser();
    AbaqusSqlParser(const AbaqusSqlParser&) = delete;
    AbaqusSqlParser& operator=(const AbaqusSqlParser&) = delete;

    // True when the deck was read to its end; false when the database or the deck cannot be
    // opened or read, when the deck is already being read further out, or when writes were lost.
    bool run();

    // The reading loop of run on an open deck, with the tables as they stand. False on a read error.
    bool readDeck(DeckStream& in);
    bool readDeck(DeckStream& in, LineBuffer& line);

    void resetTables();
    // Narrows the active table to the cards text (upper-cased in place).
    void selectCards();
    bool selectCard(std::string_view keyword);

    KeywordTable& table() { return table_; }
    ILogger* logger() const { return logger_; }
    const std::string& inpPath() const { return inpPath_; }
    const std::string& sqlPath() const { return sqlPath_; }
    const std::string& cards() const { return cards_; }

    // The decks being read further out; a parser run on its own starts a chain of its own.
    IncludeChain& includeChain() { return *includeChain_; }
    void setIncludeChain(IncludeChain* chain) { includeChain_ = chain ? chain : &ownChain_; }

protected:
    // Fills the all-keywords table of the level; the general table here.
    virtual void buildOptions();
    // Creates the actions (addAction) and binds them to their keywords (attachActions).
    virtual void createActions(Database& db) = 0;
    // Told of every line that no card parser reads.
    virtual void passLine(DeckStream& in, const LineBuffer& line) = 0;
    // Reads one top-level line; false when the input has ended.
    virtual bool readLine(DeckStream& in, LineBuffer& line) = 0;
    // True when the comment lines inside a card go to passLine too, after the card.
    virtual bool passesCommentsInCards() const { return false; }

    // Appends an action to the action list, which owns it.
    IAction& addAction(std::unique_ptr<IAction> action);
    // Adds every action to the parser of its keyword in the all-keywords table, so actions are
    // bound whatever the card filter selects.
    void attachActions();
    const std::vector<std::unique_ptr<IAction>>& actions() const { return actions_; }

private:
    ILogger* logger_;
    std::string inpPath_;
    std::string sqlPath_;
    std::string cards_;
    std::vector<std::unique_ptr<IAction>> actions_;
    KeywordTable table_;
    IncludeChain ownChain_;
    IncludeChain* includeChain_ = &ownChain_;
};

} // namespace plm::drv::abq

namespace plm::drv::rtm {

// The parser of the main deck: the main-deck keyword table.
class BrioRtmSqlParser : public abq::AbaqusSqlParser {
public:
    using AbaqusSqlParser::AbaqusSqlParser;

protected:
    void buildOptions() override;
};

} // namespace plm::drv::rtm
