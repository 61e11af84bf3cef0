// The updater's sequence: paths, checks, the writers' run, the commit of what they wrote.
#include "DeckUpdate.h"
#include "SqlWriters.h"
#include "UpdateRun.h"
#include "UpdaterPaths.h"

#include <krSystem/NoCase.h>

#include <brtm/PathHelpers.h>
#include <krLogger/krLogger.h>

namespace plm::drv::abq {

namespace {
bool isSameDeck(const std::string& inp, const std::string& out) {
    // Equal texts, and also two spellings of one file (a link, another letter case on a case-blind disk).
    return sys::equalsNoCase(inp, out) || sameFile(inp, out);
}

bool prepareOutputDirectory(UpdateRun& run, const std::string& cleanOut) {
    const std::string directory = brtm::directoryOf(cleanOut);
    if (directory.empty())
        return true; // the root
    return fileExists(directory) || run.makeDirectories(directory);
}

// The main deck's writer; false when the deck or the database cannot be read or a deck not written.
bool writeDecks(ILogger* logger, UpdateRun& run, const std::string& inp, const std::string& sql,
                const std::string& cards, const std::string& out) {
    // A database that does not exist is not created: every value would be looked up in vain.
    if (!fileExists(sql)) {
        logger->logAndDispose(newEventFrm(2, "Cannot open SQL database '%s'. ", sql.c_str()));
        return false;
    }
    if (!run.openDatabase(sql))
        return false;
    run.addRead(inp);
    run.addRead(sql);
    rtm::BrioRtmSqlWriter writer(logger, inp, sql, cards, out, run);
    // A failed update replaces no file: every deck is written, or none.
    if (!writer.write() || run.failed()) {
        run.discardAll();
        return false;
    }
    return run.commitAll();
}
} // namespace

int updateDeck(ILogger* logger, const std::string& out, const std::string& inp, const std::string& sql,
               const std::string& cards) {
    const std::string cleanOut = brtm::cleanPath(out);
    const std::string sqlPath = absolutePath(brtm::cleanPath(sql));
    const std::string inpPath = absolutePath(brtm::cleanPath(inp));
    const std::string outPath = absolutePath(cleanOut);
    if (isSameDeck(inpPath, outPath)) {
        logger->logAndDispose(
            newEventFrm(2, "Cannot overwrite input file '%s'. Please provide a different target. Exiting.",
                        inpPath.c_str()));
        return -1;
    }
    // What the update makes and does not fill (all of it when it fails) goes with it.
    UpdateRun run(logger);
    if (!prepareOutputDirectory(run, cleanOut)) {
        logger->logAndDispose(newEventFrm(
            2, "An error occurred preparing the target directory for the output file '%s'. Exiting.",
            outPath.c_str()));
        return -1;
    }
    if (!writeDecks(logger, run, inpPath, sqlPath, cards, outPath)) {
        logger->logAndDispose(
            newEventFrm(2, "An error occurred while writing the output file '%s'. Exiting.", out.c_str()));
        return -1;
    }
    return 0;
}

} // namespace plm::drv::abq
