// One update as the deckUpdater program runs it, once its command line is read and its logger set
// up: the paths made absolute and checked, the output directory prepared, the main deck's writer
// run, and the written decks put in place.
#pragma once

#include <string>

class ILogger;

namespace plm::drv::abq {

// The values as written on the command line. 0 when the deck was read to its end and every deck
// written, -1 otherwise (the reason is logged).
int updateDeck(ILogger* logger, const std::string& out, const std::string& inp, const std::string& sql,
               const std::string& cards);

} // namespace plm::drv::abq
