// Seven lines of 71 columns with the title, the version and the build identifier.
#include "Banner.h"

#include <ostream>
#include <string>

namespace brtm {

const char* const solverVersion = "0.6.0";
const char* const solverBuild = KR_BUILD_ID;

void printBanner(std::ostream& out) {
    const std::string border(71, '#');
    const std::string empty = "#" + std::string(69, ' ') + "#";
    out << border << '\n'
        << empty << '\n'
        << "#           PELMAR RTM - ADVANCED RTM SIMULATION SOFTWARE             #\n"
        << "#                           VERSION " << solverVersion << std::string(29, ' ') << "#\n"
        << "#                           Build " << solverBuild << std::string(28, ' ') << "#\n"
        << empty << '\n'
        << border << "\n\n";
    out.flush();
}

} // namespace brtm
