// The writers' run, their line reader and pass-through, and the actions of each deck level.
#include "SqlWriters.h"
#include "CardUpdaters.h"
#include "DeckOutput.h"
#include "PreformUpdaters.h"
#include "UpdateInclude.h"
#include "UpdateRun.h"

#include <deck/Database.h>
#include <deck/DeckStream.h>
#include <deck/IAction.h>
#include <deck/LineBuffer.h>
#include <deck/LineReaders.h>

#include <krLogger/krLogger.h>

#include <sqlite3.h>

#include <algorithm>

namespace plm::drv::abq {

namespace {
bool isBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}
} // namespace

void loadModelIds(Database& db, std::map<std::string, int32_t>& ids) {
    Statement models(db, "SELECT ID, NAME FROM MODELS;");
    while (models.step() == SQLITE_ROW)
        if (const char* name = models.columnText(1))
            ids.emplace(name, models.columnInt(0));
}

template <class Parser>
SqlWriterLevel<Parser>::SqlWriterLevel(ILogger* logger, std::string inpPath, std::string sqlPath,
                                       std::string cards, std::string outPath, UpdateRun& run)
    : Parser(logger, std::move(inpPath), std::move(sqlPath), std::move(cards)), outPath_(std::move(outPath)),
      run_(run), output_(run.openOutput(outPath_, this->inpPath())) {}

template <class Parser> SqlWriterLevel<Parser>::~SqlWriterLevel() {
    // The updaters hold the output: they go first.
    this->resetTables();
    if (output_)
        run_.closeOutput(*output_, false);
}

template <class Parser> Database& SqlWriterLevel<Parser>::database() const {
    return run_.database().db();
}

template <class Parser> bool SqlWriterLevel<Parser>::write() {
    if (!output_) {
        run_.markFailed();
        return false;
    }
    DeckStream in;
    bool read = false;
    if (!in.open(this->inpPath())) {
        this->logger()->logAndDispose(newEventFrm(2, "Cannot open inp file '%s'. ", this->inpPath().c_str()));
    } else {
        read = update(in) && !truncated_;
        in.close();
    }
    if (truncated_)
        run_.markFailed();
    const bool written = output_->finish();
    if (!written) {
        this->logger()->logAndDispose(newEventFrm(2, "Cannot write the output file '%s': %s. ",
                                                  outPath_.c_str(), output_->error().c_str()));
        run_.markFailed();
    }
    run_.closeOutput(*output_, read && written);
    output_ = nullptr;
    return read && written;
}

template <class Parser> bool SqlWriterLevel<Parser>::update(DeckStream& in) {
    const IncludeChainEntry chainEntry(this->includeChain(), this->inpPath(), this->logger());
    if (!chainEntry.entered())
        return false;
    // The comment lines inside a card come back to its updater, which puts them where they stood.
    in.keepSkippedComments(true);
    input_ = &in;
    this->resetTables();
    this->buildOptions();
    this->selectCards();
    this->createActions(database());
    const bool read = this->readDeck(in);
    // The updaters hold the stream: they go first.
    this->resetTables();
    input_ = nullptr;
    return read;
}

template <class Parser> void SqlWriterLevel<Parser>::passLine(DeckStream& in, const LineBuffer& line) {
    if (!copyRaw_) {
        // A comment line that a card reader stepped over.
        output_->line(line.view());
        return;
    }
    copyRaw_ = false;
    // The empty remainder after the last line end is no line; a last line without a line end is.
    if (in.eof() && raw_.empty())
        return;
    output_->line(raw_);
}

template <class Parser> bool SqlWriterLevel<Parser>::readLine(DeckStream& in, LineBuffer& line) {
    if (in.eof()) {
        // A line past the buffer's limit ended the input early: the copy would be cut short.
        if (in.lineRefused())
            truncated_ = true;
        return false;
    }
    raw_.clear();
    line.clear();
    for (;;) {
        const std::string_view chunk = in.buffered();
        size_t count = 0;
        while (count < chunk.size() && chunk[count] != '\n' && chunk[count] != '\r' && chunk[count] != '\0')
            ++count;
        raw_.append(chunk.data(), count);
        in.skip(count);
        if (raw_.size() >= line.maxLength()) {
            in.refuseLine();
            truncated_ = true;
            return false;
        }
        if (count < chunk.size() || chunk.empty())
            break;
    }
    const int end = in.get();
    if (end == '\0') {
        // The importer stops at a NUL byte: the deck is no text deck.
        in.refuseNulByte();
        return false;
    }
    if (end == '\r' && in.peek() == '\n')
        in.get();
    // Only a card line that a card parser reads is handed on; the run copies every other line
    // through passLine, which writes its bytes as read.
    const size_t first = raw_.find_first_not_of(" \t");
    copyRaw_ = true;
    if (first == std::string::npos || raw_[first] != '*')
        return true;
    for (const char c : std::string_view(raw_).substr(first))
        if (!isBlankOrTab(c) && !line.append(c)) {
            in.refuseLine();
            truncated_ = true;
            return false;
        }
    std::string keyword;
    if (isCardLine(line.view()))
        cardKeyword(line.view(), keyword);
    if (keyword.size() >= 2 && this->table().findActive(keyword)) {
        copyRaw_ = false;
        return true;
    }
    line.clear();
    return true;
}

template <class Parser> void SqlWriterLevel<Parser>::pruneTable() {
    const auto& actions = this->actions();
    for (const std::string& keyword : this->table().activeKeywords())
        if (std::none_of(actions.begin(), actions.end(), [&](const std::unique_ptr<IAction>& action) {
                return keyword == action->keyword();
            }))
            this->table().deselectCard(keyword);
}

template class SqlWriterLevel<AbaqusSqlParser>;
template class SqlWriterLevel<rtm::BrioRtmSqlParser>;

namespace {
// A card filter that selects a card without the card that gives it its material or part leaves its
// updater nothing to match: said once per update.
void warnAboutMissingParents(const KeywordTable& table, UpdateRun& run, ILogger* logger) {
    const auto selected = [&](const char* keyword) { return table.findActive(keyword) != nullptr; };
    for (const char* keyword : {"ELASTIC", "DENSITY"})
        if (selected(keyword) && !selected("MATERIAL") && run.firstTime(keyword))
            logger->logAndDispose(newEventFrm(1,
                                              "The card filter selects %s without MATERIAL: %s cards are "
                                              "written as read, without values from the database.",
                                              keyword, keyword));
    const bool part = selected("PART"), instance = selected("INSTANCE");
    if (part && instance)
        return;
    const char* missing = !part && !instance ? "PART and INSTANCE" : !part ? "PART" : "INSTANCE";
    for (const char* keyword : {"NODE", "SHELLSECTION", "BEAMSECTION", "BEAMGENERALSECTION"})
        if (selected(keyword) && run.firstTime(keyword))
            logger->logAndDispose(newEventFrm(1,
                                              "The card filter selects %s without %s: %s cards whose part "
                                              "is not known are written as read, without values from the "
                                              "database.",
                                              keyword, missing, keyword));
}
} // namespace

void AbaqusSqlWriter::createActions(Database& db) {
    loadModelIds(db, models_.ids);
    models_.contextTracked = table().findActive("PART") && table().findActive("INSTANCE");
    const UpdaterContext context{logger(), db, output(), input(), updateRun(), models_};
    addAction(std::make_unique<PartUpdater>(context));
    addAction(std::make_unique<InstanceUpdater>(context));
    addAction(std::make_unique<NodeUpdater>(context));
    addAction(std::make_unique<ShellUpdater>(context));
    addAction(std::make_unique<BeamUpdater>(context));
    addAction(std::make_unique<BeamGeneralUpdater>(context));
    addAction(std::make_unique<MaterialUpdater>(context));
    addAction(std::make_unique<ElasticUpdater>(context));
    addAction(std::make_unique<DensityUpdater>(context));
    addAction(
        std::make_unique<UpdateInclude>(context, inpPath(), outPath(), sqlPath(), cards(), &includeChain()));
    // ENDPART and ENDINSTANCE close the model context of the cards after them, as in the importer;
    // the nodes and sections that follow them belong to no model.
    addAction(std::make_unique<EndCardUpdater>(context, "ENDPART"));
    addAction(std::make_unique<EndCardUpdater>(context, "ENDINSTANCE"));
    attachActions();
    pruneTable();
    if (table().findActive("PART"))
        table().selectCard("ENDPART");
    if (table().findActive("INSTANCE"))
        table().selectCard("ENDINSTANCE");
    warnAboutMissingParents(table(), updateRun(), logger());
}

} // namespace plm::drv::abq

namespace plm::drv::rtm {

void BrioRtmSqlWriter::createActions(abq::Database& db) {
    const abq::UpdaterContext context{logger(), db, output(), input(), updateRun(), models_};
    addAction(std::make_unique<abq::NodeUpdater>(context));
    addAction(std::make_unique<abq::UpdateInclude>(context, inpPath(), outPath(), sqlPath(), cards(),
                                                   &includeChain()));
    addAction(std::make_unique<ShellPreformUpdater>(context));
    addAction(std::make_unique<SolidPreformUpdater>(context));
    attachActions();
    pruneTable();
}

} // namespace plm::drv::rtm
