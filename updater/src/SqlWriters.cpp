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

#include <krLogger/krLogger.h>

#include <sqlite3.h>

#include <algorithm>

namespace plm::drv::abq {

namespace {
// Comment lines keep their blanks after the "**"; every other line loses them.
bool keepsBlanks(const LineBuffer& line) {
    return line.size() >= 2 && line.view().starts_with("**");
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

template <class Parser> bool SqlWriterLevel<Parser>::write() {
    if (!output_) {
        run_.markFailed();
        return false;
    }
    const bool read = this->run() && !truncated_;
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

template <class Parser> void SqlWriterLevel<Parser>::passLine(DeckStream& in, const LineBuffer& line) {
    // The empty remainder after the last line end is no line; a last line without a line end is.
    if (in.eof() && line.empty())
        return;
    output_->line(line.view());
}

template <class Parser> bool SqlWriterLevel<Parser>::readLine(DeckStream& in, LineBuffer& line) {
    if (in.eof()) {
        // A line past the buffer's limit ended the input early: the copy would be cut short.
        if (in.lineRefused())
            truncated_ = true;
        return false;
    }
    line.clear();
    for (;;) {
        const int c = in.get();
        if (c == DeckStream::kEnd || c == '\n')
            return true;
        if (c == '\r') {
            if (in.peek() == '\n')
                in.get();
            return true;
        }
        if ((c == ' ' || c == '\t') && !keepsBlanks(line))
            continue;
        if (!line.append(static_cast<char>(c))) {
            in.refuseLine();
            truncated_ = true;
            return false;
        }
    }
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

void AbaqusSqlWriter::createActions(Database& db) {
    loadModelIds(db, models_.ids);
    models_.contextTracked = table().findActive("PART") && table().findActive("INSTANCE");
    const UpdaterContext context{logger(), db, output(), updateRun(), models_};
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
}

} // namespace plm::drv::abq

namespace plm::drv::rtm {

void BrioRtmSqlWriter::createActions(abq::Database& db) {
    const abq::UpdaterContext context{logger(), db, output(), updateRun(), models_};
    addAction(std::make_unique<abq::NodeUpdater>(context));
    addAction(std::make_unique<abq::UpdateInclude>(context, inpPath(), outPath(), sqlPath(), cards(),
                                                   &includeChain()));
    addAction(std::make_unique<ShellPreformUpdater>(context));
    addAction(std::make_unique<SolidPreformUpdater>(context));
    attachActions();
    pruneTable();
}

} // namespace plm::drv::rtm
