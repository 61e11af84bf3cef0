// A stand-in for the deck importer in the tests of the import driver. It writes the database file
// named by its sql= word and then ends as IMPORTER_STUB says: "signal" kills itself mid-run,
// "terminate-parent" sends SIGTERM to the solver that started it and waits to be killed,
// "signal-parent" does the same with the signal numbered by IMPORTER_STUB_SIGNAL;
// "shell-only" writes the file only when it has no cnn= word, as in the run through the shell.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* mode = std::getenv("IMPORTER_STUB");
    const std::string how = mode ? mode : "";
    const char* database = nullptr;
    bool channel = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "sql=", 4) == 0)
            database = argv[i] + 4;
        channel = channel || std::strncmp(argv[i], "cnn=", 4) == 0;
    }
    if (database && !(how == "shell-only" && channel))
        std::ofstream(database) << "the first pages of a model database";
    if (how == "signal")
        std::raise(SIGKILL);
    if (how == "terminate-parent" || how == "signal-parent") {
        const char* number = std::getenv("IMPORTER_STUB_SIGNAL");
        ::kill(::getppid(), how == "signal-parent" && number ? std::atoi(number) : SIGTERM);
        ::sleep(60);
    }
    return 0;
}
