// The shared start-up of the importer and the updater.
#include <deck/DeckProgram.h>
#include <deck/LoggerSetup.h>

#include <krLogger/krLogger.h>

#include <sqlite3.h>

#include <csignal>
#include <iostream>
#include <new>

namespace plm::drv::abq {

namespace {

constexpr int kVersion = 1001;
// How long the end of the run waits for the log channel to take the last events.
constexpr int kRemoteLogCloseMs = 2000;

void printBanner(const DeckProgram& program) {
    const std::string stars(69, '*');
    std::cout << stars << "\n\n BRIO-RTM BDK " << program.title << " (v." << kVersion << ")\n\n"
              << stars << std::endl;
}

bool hasRequiredKeys(const DeckProgram& program, const ArgumentMap& arguments) {
    for (const char* key : program.requiredKeys)
        if (!findArgument(arguments, key))
            return false;
    return !program.acceptable || program.acceptable(arguments);
}

int runGuarded(const DeckProgram& program, ILogger* logger, const ArgumentMap& arguments) {
    try {
        return program.run(logger, arguments);
    } catch (const std::bad_alloc&) {
        logger->logAndDispose(newEventStr(2, program.outOfMemoryText));
        return -1;
    }
}

} // namespace

int runDeckProgram(const DeckProgram& program, int argc, char** argv) {
    // Database names are file names, never URIs.
    sqlite3_config(SQLITE_CONFIG_URI, 0);
    // A log channel whose reader has gone must not end the run; a file size limit is a write error
    // to report, not a signal that ends the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    printBanner(program);
    if (argc < 3) {
        std::cout << "ERROR: Unable to start BRIO-RTM " << program.messageName
                  << ". Not enough input parameters. " << std::endl;
        return -1;
    }
    const ArgumentMap arguments(argc, argv);
    if (!hasRequiredKeys(program, arguments)) {
        std::cout << "ERROR: Unable to start BRIO-RTM " << program.messageName << ". Wrong input parameters. "
                  << program.missingKeysText << std::endl;
        return -1;
    }
    const std::optional<std::string> logBase =
        arguments.contains("silent") ? std::nullopt : findArgument(arguments, "inp");
    ILogger* logger = setupLogger(logBase, findArgument(arguments, "cnn"));
    const int exitCode = runGuarded(program, logger, arguments);
    closeRemoteLog(kRemoteLogCloseMs);
    return exitCode;
}

} // namespace plm::drv::abq
