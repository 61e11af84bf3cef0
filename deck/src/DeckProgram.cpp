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

// The run's own lack of memory, on the program's logger; should that find no memory either, the
// console hears it.
void reportOutOfMemory(const DeckProgram& program, ILogger* logger) {
    try {
        if (logger && logger->logAndDispose(newEventStr(2, program.outOfMemoryText)))
            return;
    } catch (const std::bad_alloc&) {
    }
    std::cout << "ERROR: " << program.outOfMemoryText << std::endl;
}

int runProgram(const DeckProgram& program, int argc, char** argv, ILogger*& logger) {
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
    logger = setupLogger(logBase, findArgument(arguments, "cnn"));
    return program.run(logger, arguments);
}

} // namespace

int runDeckProgram(const DeckProgram& program, int argc, char** argv) {
    // Database names are file names, never URIs.
    sqlite3_config(SQLITE_CONFIG_URI, 0);
    // A log channel whose reader has gone must not end the run; a file size limit is a write error
    // to report, not a signal that ends the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // The one boundary for a lack of memory, from the banner to the end of the run.
    ILogger* logger = nullptr;
    int exitCode = -1;
    try {
        exitCode = runProgram(program, argc, argv, logger);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory(program, logger);
        exitCode = -1;
    }
    closeRemoteLog(kRemoteLogCloseMs);
    return exitCode;
}

} // namespace plm::drv::abq
