// INCLUDE: the nested import of an included deck between two transactions of the including one.
#include "SqlImporters.h"
#include <deck/Database.h>
#include <deck/IOption.h>
#include <deck/IncludeChain.h>
#include <deck/ParseInclude.h>

#include <brtm/PathHelpers.h>
#include <krLogger/krLogger.h>

#include <algorithm>

namespace plm::drv::abq {

std::string includePath(const std::string& includingDeck, std::string_view input) {
    std::string file(input);
    std::replace(file.begin(), file.end(), '\\', '/');
    if (file.starts_with('/'))
        return file;
    // The including deck's path is the name it was opened by: on Linux its blanks, quotes and
    // backslashes are part of it, and its directory is the text before its last '/'.
    return brtm::directoryOf(includingDeck) + "/" + file;
}

ParseInclude::ParseInclude(ILogger* logger, Database& db, std::string inpPath, std::string sqlPath,
                           std::string cards, NameRegistry* registry, IncludeChain* chain)
    : logger_(logger), db_(db), inpPath_(std::move(inpPath)), sqlPath_(std::move(sqlPath)),
      cards_(std::move(cards)), registry_(registry), chain_(chain), inserters_(&defaultInserters()) {}

void ParseInclude::begin(const IOption& option) {
    const char* input = option.parameter("INPUT");
    // Once the import has read its most include files, the rest are skipped: the cap's message
    // has said so once.
    if (!input || (chain_ && chain_->exhausted()))
        return;
    if (!db_.endTransaction())
        logger_->logAndDispose(
            newEventFrm(2, "Cannot write SQL database '%s': %s. ", sqlPath_.c_str(), db_.error().c_str()));
    {
        AbaqusSqlImporter nested(logger_, includePath(inpPath_, input), sqlPath_, cards_);
        nested.setNameRegistry(registry_);
        nested.setIncludeChain(chain_);
        nested.setInserters(*inserters_);
        if (!nested.run())
            logger_->logAndDispose(newEventFrm(
                2, "An error occured while parsing the include file '%s'. Skipping this include.", input));
    }
    db_.beginTransaction();
}

} // namespace plm::drv::abq
