// fillSolver: simulates the filling of an RTM mould described by a BDK deck.
// Exit codes: 0 success, -1 start-up, -2 deck import, -3 model checks, -4 a step failed.
#include "Banner.h"
#include "Project.h"

#include <sqlite3.h>

#include <iostream>

int main(int argc, char** argv) {
    // Database names are file names, never URIs.
    sqlite3_config(SQLITE_CONFIG_URI, 0);
    brtm::printBanner(std::cout);
    brtm::Project project(argc, argv);
    if (!project.init(std::cout))
        return -1;
    if (!project.loadInputDeck())
        return -2;
    const bool volumesOk = project.checkElementVolumes();
    const bool preformsOk = project.checkPreformUsage();
    if (!volumesOk || !preformsOk)
        return -3;
    if (!project.run())
        return -4;
    return 0;
}
