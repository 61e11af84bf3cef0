// deckUpdater: writes an updated copy of a BDK deck and the decks it includes, with node
// coordinates, sections, materials and preforms from a model database.
// Command line: out=deck inp=deck sql=database [cards=ALL|list] [silent] [cnn=name:size]. Exit code 0
// when the deck was read to its end and written, -1 otherwise.
#include "DeckUpdate.h"

#include <deck/DeckProgram.h>

int main(int argc, char** argv) {
    using namespace plm::drv::abq;
    const DeckProgram updater{"WRITER",
                              "BDK Writer",
                              {"out", "inp", "sql"},
                              "out=, inp= or sql= missing",
                              nullptr,
                              "Out of memory while writing the output file. Exiting.",
                              [](ILogger* logger, const ArgumentMap& arguments) {
                                  return updateDeck(logger, *findArgument(arguments, "out"),
                                                    *findArgument(arguments, "inp"),
                                                    *findArgument(arguments, "sql"),
                                                    findArgument(arguments, "cards").value_or("ALL"));
                              }};
    return runDeckProgram(updater, argc, argv);
}
