// A program run as a child process and timed from outside: wall time, peak memory (wait4) and exit
// status, and the median of several runs; for the benchmarks that time whole programs.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct ChildRun {
    double seconds;
    long peakKiB;
    // The exit code; -1 when the child did not exit.
    int status;
};

// Runs the words (the first looked up on PATH when it holds no '/') in the directory, standard input
// from the file (or /dev/null), output discarded, one thread for anything that would start more
// (OMP_NUM_THREADS=1).
ChildRun runChild(const std::string& directory, const std::vector<std::string>& argv,
                  const std::string& input = "");

// The median run of several, by time.
ChildRun medianRun(std::vector<ChildRun> runs);

// The directory of this program.
std::string programDirectory();

} // namespace bench
