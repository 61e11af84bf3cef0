// The start-up that the importer and the updater share: signals, banner, command-line checks, the
// "DRIVER" logger with its log channel, the run itself behind an out-of-memory boundary, and the
// flush of the channel at the end.
#pragma once

#include <deck/CommandLine.h>

#include <functional>
#include <initializer_list>
#include <string>

class ILogger;

namespace plm::drv::abq {

struct DeckProgram {
    // "PARSER" or "WRITER": the banner reads "BRIO-RTM BDK <title>", the messages "BDK <Title>".
    const char* title;
    const char* messageName;
    // Keys that must have a value, and the text that says so when one has none.
    std::initializer_list<const char*> requiredKeys;
    const char* missingKeysText;
    // Further checks of the values; false refuses the command line like a missing key.
    std::function<bool(const ArgumentMap&)> acceptable;
    // Logged at level 2 when the run runs out of memory.
    const char* outOfMemoryText;
    // The program's work; its exit code.
    std::function<int(ILogger*, const ArgumentMap&)> run;
};

// Runs the program with the process's command line; the exit code of main.
int runDeckProgram(const DeckProgram& program, int argc, char** argv);

} // namespace plm::drv::abq
