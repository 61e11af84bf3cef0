// deckImporter: turns a BDK deck and the decks it includes into a model database.
// Command line: inp=deck sql=database [cards=ALL|list] [silent] [cnn=name:size]. Exit code 0 after a
// successful import, -1 otherwise.
#include "DeckImport.h"
#include <deck/DeckProgram.h>

int main(int argc, char** argv) {
    using namespace plm::drv::abq;
    const DeckProgram importer{
        "PARSER",
        "BDK Parser",
        {"inp", "sql"},
        "Either inp= or sql= missing",
        // An empty or in-memory database would vanish with the process: the import would be lost.
        [](const ArgumentMap& arguments) {
            const std::string sql = findArgument(arguments, "sql").value_or("");
            return !sql.empty() && sql != ":memory:";
        },
        "Out of memory while importing the input file. Exiting.",
        [](ILogger* logger, const ArgumentMap& arguments) {
            return importDeck(logger, *findArgument(arguments, "inp"), *findArgument(arguments, "sql"),
                              findArgument(arguments, "cards").value_or("ALL"));
        }};
    return runDeckProgram(importer, argc, argv);
}
