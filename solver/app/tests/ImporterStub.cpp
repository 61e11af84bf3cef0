// A stand-in for the deck importer in the tests of the import driver. It writes the database file
// named by its sql= word and then ends as IMPORTER_STUB says: "signal" kills itself mid-run,
// "terminate-parent" sends SIGTERM to the solver that started it and waits to be killed.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    for (int i = 0; i < argc; ++i)
        if (std::strncmp(argv[i], "sql=", 4) == 0)
            std::ofstream(argv[i] + 4) << "the first pages of a model database";
    const char* mode = std::getenv("IMPORTER_STUB");
    const std::string how = mode ? mode : "";
    if (how == "signal")
        std::raise(SIGKILL);
    if (how == "terminate-parent") {
        ::kill(::getppid(), SIGTERM);
        ::sleep(60);
    }
    return 0;
}
