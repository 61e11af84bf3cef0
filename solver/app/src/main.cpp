// fillSolver: simulates the filling of an RTM mould described by a BDK deck.
// Exit codes: 0 success, -1 start-up, -2 deck import, -3 model checks, -4 a step failed.
#include "Banner.h"
#include "Project.h"

#include <krLogger/krLogger.h>

#include <sqlite3.h>

#include <cstdio>
#include <iostream>
#include <new>

namespace {

// The parts of a run, each with the exit code that its failure gives.
enum class Phase { startUp = -1, import = -2, modelChecks = -3, steps = -4 };

const char* outOfMemoryText(Phase phase) {
    switch (phase) {
    case Phase::startUp:
        return "Out of memory while starting up. Exiting.";
    case Phase::import:
        return "Out of memory while importing the input deck. Exiting.";
    case Phase::modelChecks:
        return "Out of memory while checking the model. Exiting.";
    case Phase::steps:
        break;
    }
    return "Out of memory while solving the steps. Exiting.";
}

// Before the import no logger may exist yet: the console. After it the "PROGRESS" logger, which
// writes the status file, the console and the log file. Should that find no memory either, the
// fixed text goes to the console.
void reportOutOfMemory(Phase phase) {
    const char* text = outOfMemoryText(phase);
    if (phase != Phase::startUp) {
        try {
            if (getLogger("PROGRESS")->logAndDispose(newEventStr(2, text)))
                return;
        } catch (const std::bad_alloc&) {
        }
    }
    std::fflush(stdout);
    std::fprintf(stdout, "ERROR: %s\n", text);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    // Database names are file names, never URIs.
    sqlite3_config(SQLITE_CONFIG_URI, 0);
    // The one boundary for a lack of memory: the project unwinds first, so its temporary database
    // and its importer child are gone when the message is written.
    Phase phase = Phase::startUp;
    try {
        brtm::printBanner(std::cout);
        brtm::Project project(argc, argv);
        if (!project.init(std::cout))
            return -1;
        phase = Phase::import;
        if (!project.loadInputDeck())
            return -2;
        phase = Phase::modelChecks;
        const bool volumesOk = project.checkElementVolumes();
        const bool preformsOk = project.checkPreformUsage();
        if (!volumesOk || !preformsOk)
            return -3;
        phase = Phase::steps;
        if (!project.run())
            return -4;
        return 0;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory(phase);
        return static_cast<int>(phase);
    }
}
