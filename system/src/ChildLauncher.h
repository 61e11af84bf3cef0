// Starting a child program: fork and exec from one thread that lives as long as the process. The
// parent-death signal is bound to the thread that forked, not to the process, so a child started
// from a short-lived thread would otherwise die with that thread.
#pragma once

#include "FileDescriptor.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sys {

struct LaunchRequest {
    std::string program;                                 // the path handed to execve
    std::vector<std::string> arguments;                  // argv, argv[0] included
    std::optional<std::vector<std::string>> environment; // "name=value" entries; none: inherited
    std::string workingDirectory;                        // empty: this process's
};

struct LaunchedChild {
    pid_t pid = 0;        // 0 when the start failed
    FileDescriptor pidfd; // watches the child's end without reaping it
    int error = 0;        // errno of the failed step
};

// The child is the leader of a new process group, gets SIGKILL when this process dies, inherits only
// the standard descriptors, and has default signal handling. A failing exec (or chdir) reaches the
// parent through a close-on-exec pipe, so the call fails at once and the child is already reaped.
LaunchedChild launchChild(const LaunchRequest& request);

} // namespace sys
