// The start-up banner of fillSolver.
#pragma once

#include <iosfwd>

namespace brtm {

extern const char* const solverVersion; // "0.6.0"
extern const char* const solverBuild;   // eight hexadecimal digits

void printBanner(std::ostream& out);

} // namespace brtm
