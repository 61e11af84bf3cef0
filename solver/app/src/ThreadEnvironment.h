// The thread count of a run and the environment that carries it to the OpenMP runtime and to
// OpenBLAS. Both read their settings once, when they start, and they start as the program is
// loaded, before main: the limit on every team (CHOLMOD's included), the wait policy of idle
// workers and the BLAS pool size can only be given in the environment the program starts with.
#pragma once

#include <cstddef>

namespace brtm {

// The value of a "cpus" word: a whole positive decimal number within int; 0 for anything else.
int parseThreadCount(const char* text);

// One variable of the thread environment; a default (overwrite false) yields to the user's own.
struct ThreadSetting {
    const char* name;
    char value[16];
    bool overwrite;
};

constexpr std::size_t kThreadSettingCount = 5;

// The settings for the words of a command line. With a valid "cpus=N" (the first "cpus" word
// counts, its value is all the text after its first '='), N becomes the thread count and the limit
// of every OpenMP team and the OpenBLAS pool size. Always, as defaults: idle OpenMP workers sleep
// instead of spinning (OMP_WAIT_POLICY=PASSIVE) and idle OpenBLAS workers go to sleep at once.
// Returns how many settings were written.
std::size_t threadSettings(int argc, const char* const* argv, ThreadSetting (&out)[kThreadSettingCount]);

// True when the environment (a null-terminated array of NAME=value) lacks a setting: a variable
// to overwrite that is missing or different, or a default that is missing.
bool lacksThreadSettings(const char* const* envp, const ThreadSetting* settings, std::size_t count);

// Starts the program again (the file of /proc/self/exe, the same arguments) in the environment
// with the settings applied. Returns only when that fails; the run then goes on with the runtimes'
// defaults. Allocates with malloc only, so that it can run before the C++ runtime is set up.
void restartWithThreadSettings(char** argv, char** envp, const ThreadSetting* settings, std::size_t count);

} // namespace brtm
