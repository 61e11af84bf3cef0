// deckImporter: turns a BDK deck and the decks it includes into a model database.
// Command line: inp=deck sql=database [cards=ALL|list] [silent] [cnn=name:size]. Exit code 0 after a
// successful import, -1 otherwise.
#include "DeckImport.h"
#include <deck/CommandLine.h>
#include <deck/LoggerSetup.h>

#include <krLogger/krLogger.h>

#include <sqlite3.h>

#include <csignal>
#include <iostream>
#include <string>

namespace {

using namespace plm::drv;

constexpr int kVersion = 1001;
// How long the end of the run waits for the log channel to take the last events.
constexpr int kRemoteLogCloseMs = 2000;

void printBanner() {
    const std::string stars(69, '*');
    std::cout << stars << "\n\n BRIO-RTM BDK PARSER (v." << kVersion << ")\n\n" << stars << std::endl;
}

int runImport(ILogger* logger, const abq::ArgumentMap& arguments, const std::string& inp,
              const std::string& sql) {
    try {
        return abq::importDeck(logger, inp, sql, abq::findArgument(arguments, "cards").value_or("ALL"));
    } catch (const std::bad_alloc&) {
        logger->logAndDispose(newEventStr(2, "Out of memory while importing the input file. Exiting."));
        return -1;
    }
}

} // namespace

int main(int argc, char** argv) {
    // Database names are file names, never URIs.
    sqlite3_config(SQLITE_CONFIG_URI, 0);
    // A log channel whose reader has gone must not end the import.
    std::signal(SIGPIPE, SIG_IGN);
    printBanner();
    if (argc < 3) {
        std::cout << "ERROR: Unable to start BRIO-RTM BDK Parser. Not enough input parameters. " << std::endl;
        return -1;
    }
    const abq::ArgumentMap arguments(argc, argv);
    const std::optional<std::string> inp = abq::findArgument(arguments, "inp");
    const std::optional<std::string> sql = abq::findArgument(arguments, "sql");
    // An empty or in-memory database would vanish with the process: the import would be lost.
    if (!inp || !sql || sql->empty() || *sql == ":memory:") {
        std::cout << "ERROR: Unable to start BRIO-RTM BDK Parser. Wrong input parameters. Either inp= or "
                     "sql= missing"
                  << std::endl;
        return -1;
    }
    const std::optional<std::string> logBase = arguments.contains("silent") ? std::nullopt : inp;
    ILogger* logger = abq::setupLogger(logBase, abq::findArgument(arguments, "cnn"));
    const int exitCode = runImport(logger, arguments, *inp, *sql);
    abq::closeRemoteLog(kRemoteLogCloseMs);
    return exitCode;
}
