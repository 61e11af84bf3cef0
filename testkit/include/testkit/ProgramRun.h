// Runs a real program of the build tree the way a user would and returns what it did.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

struct RunOptions {
    std::string workingDirectory;              // empty: the test's own
    std::map<std::string, std::string> setEnv; // added to (or replacing in) the environment
    std::vector<std::string> unsetEnv;
    int timeoutSeconds = 120; // the program is killed after this
};

struct RunResult {
    int exitCode = -1; // as the shell sees it: 0..255, or 128 + signal number
    std::string out;   // standard output
    std::string err;   // standard error
    bool timedOut = false;
};

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// Path of a file in the build tree, which is laid out as the install tree ("bin/fillSolver").
std::string buildPath(const std::string& relative);
std::string sourcePath(const std::string& relative);

} // namespace testkit
