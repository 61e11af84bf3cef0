// One import as the deckImporter program runs it: the schema on a connection of its own, the main
// deck and its includes with one name registry, and the NAMES rows after a successful run.
#pragma once

#include <deck/InserterBindings.h>

#include <string>

class ILogger;

namespace plm::drv::abq {

// 0 after a successful import, -1 otherwise (the reason is logged).
int importDeck(ILogger* logger, const std::string& inpPath, const std::string& sqlPath,
               const std::string& cards, const InserterLists& inserters = defaultInserters());

} // namespace plm::drv::abq
