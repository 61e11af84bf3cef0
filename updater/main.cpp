// deckUpdater: writes an updated copy of a BDK deck and the decks it includes, with node
// coordinates, sections, materials and preforms from a model database.
// Command line: out=deck inp=deck sql=database [cards=ALL|list] [silent] [cnn=name:size]. Exit code 0
// when the deck was read to its end and written, -1 otherwise.
#include "DeckUpdate.h"

#include <deck/CommandLine.h>
#include <deck/LoggerSetup.h>

#include <krLogger/krLogger.h>

#include <sqlite3.h>

#include <csignal>
#include <iostream>
#include <new>
#include <string>

namespace {

using namespace plm::drv;

constexpr int kVersion = 1001;
// How long the end of the run waits for the log channel to take the last events.
constexpr int kRemoteLogCloseMs = 2000;

void printBanner() {
    const std::string stars(69, '*');
    std::cout << stars << "\n\n BRIO-RTM BDK WRITER (v." << kVersion << ")\n\n" << stars << std::endl;
}

int runUpdate(ILogger* logger, const abq::ArgumentMap& arguments, const std::string& out,
              const std::string& inp, const std::string& sql) {
    try {
        return abq::updateDeck(logger, out, inp, sql, abq::findArgument(arguments, "cards").value_or("ALL"));
    } catch (const std::bad_alloc&) {
        logger->logAndDispose(newEventStr(2, "Out of memory while writing the output file. Exiting."));
        return -1;
    }
}

} // namespace

int main(int argc, char** argv) {
    // Database names are file names, never URIs.
    sqlite3_config(SQLITE_CONFIG_URI, 0);
    // A log channel whose reader has gone must not end the update; a file size limit is a write
    // error to report, not a signal that ends the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    printBanner();
    if (argc < 3) {
        std::cout << "ERROR: Unable to start BRIO-RTM BDK Writer. Not enough input parameters. " << std::endl;
        return -1;
    }
    const abq::ArgumentMap arguments(argc, argv);
    const std::optional<std::string> out = abq::findArgument(arguments, "out");
    const std::optional<std::string> inp = abq::findArgument(arguments, "inp");
    const std::optional<std::string> sql = abq::findArgument(arguments, "sql");
    if (!out || !inp || !sql) {
        std::cout << "ERROR: Unable to start BRIO-RTM BDK Writer. Wrong input parameters. out=, inp= or sql= "
                     "missing"
                  << std::endl;
        return -1;
    }
    const std::optional<std::string> logBase = arguments.contains("silent") ? std::nullopt : inp;
    ILogger* logger = abq::setupLogger(logBase, abq::findArgument(arguments, "cnn"));
    const int exitCode = runUpdate(logger, arguments, *out, *inp, *sql);
    abq::closeRemoteLog(kRemoteLogCloseMs);
    return exitCode;
}
