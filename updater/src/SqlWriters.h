// The deck writers: parsers of the deck-reading framework that write while they read.
// BrioRtmSqlWriter writes the main deck (main-deck table), AbaqusSqlWriter every included deck
// (general table). A writer copies every line that no card updater handles byte for byte (with
// CR LF as its line end); the updaters write the cards they rewrite into the same output. Every
// writer of an update reads the one database connection of the update.
#pragma once

#include "UpdaterContext.h"

#include <deck/AbaqusSqlParser.h>

#include <map>
#include <string>

namespace plm::drv::abq {

class DeckOutput;
class UpdateRun;

// The part names of MODELS with their ids; a name already in the table keeps its id.
void loadModelIds(Database& db, std::map<std::string, int32_t>& ids);

// What both writers add to their parser: the output deck, the writer's line reader, the copying
// of lines no action reads, and the pruning of keywords no action serves.
template <class Parser> class SqlWriterLevel : public Parser {
public:
    // The output is created at once (beside the target; it replaces the target at the end of a
    // successful update).
    SqlWriterLevel(ILogger* logger, std::string inpPath, std::string sqlPath, std::string cards,
                   std::string outPath, UpdateRun& run);
    ~SqlWriterLevel() override;

    // Reads the deck and writes its update: true when the deck was read to its end and every line
    // written. A write failure is logged here and fails the update.
    bool write();
    // The run of the framework's parser, on the update's database instead of a session of its own.
    bool run() = delete;

    const std::string& outPath() const { return outPath_; }
    UpdateRun& updateRun() const { return run_; }

protected:
    void passLine(DeckStream& in, const LineBuffer& line) override;
    // Keeps the line's bytes for passLine; the line buffer gets the line without blanks and tabs
    // when it is a card line that a card parser reads, and stays empty otherwise.
    bool readLine(DeckStream& in, LineBuffer& line) override;

    DeckOutput& output() const { return *output_; }
    DeckStream& input() const { return *input_; }
    Database& database() const;
    // Drops from the active table every keyword that no action serves: its cards are copied line
    // by line.
    void pruneTable();

private:
    // Reads and writes the opened deck.
    bool update(DeckStream& in);

    std::string outPath_;
    UpdateRun& run_;
    DeckOutput* output_;
    DeckStream* input_ = nullptr;
    // The bytes of the line last read, when passLine is to copy them.
    std::string raw_;
    bool copyRaw_ = false;
    bool truncated_ = false;
};

class AbaqusSqlWriter : public SqlWriterLevel<AbaqusSqlParser> {
public:
    using SqlWriterLevel::SqlWriterLevel;

protected:
    void createActions(Database& db) override;

private:
    ModelTable models_;
};

} // namespace plm::drv::abq

namespace plm::drv::rtm {

class BrioRtmSqlWriter : public abq::SqlWriterLevel<BrioRtmSqlParser> {
public:
    using SqlWriterLevel::SqlWriterLevel;

protected:
    void createActions(abq::Database& db) override;

private:
    // The main deck has no PART or INSTANCE cards: no model ids, every card outside any model.
    abq::ModelTable models_;
};

} // namespace plm::drv::rtm
