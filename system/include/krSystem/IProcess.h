// A child process started from an application and a command-line text. The text is split into argv
// the way a Windows program reads its command line back, and the program is executed directly: no
// shell ever sees the text. The child runs in a process group of its own that ends with the process
// object (the Windows kill-on-close job): destroying the object kills the whole group and reaps the
// child. The child also dies with this process (parent-death signal). A process object is used by
// one thread at a time.
#pragma once

#include <krSystem/Export.h>

#include <cstdint>

enum ProcessStatus : int32_t { PROCESS_NOT_STARTED = 0, PROCESS_RUNNING = 1, PROCESS_ENDED = 5 };

class KR_SYSTEM_API IProcess {
public:
    // Kills the child's process group and reaps the child.
    virtual ~IProcess();
    // A ProcessStatus: 5 once the child has ended or when a start failed.
    virtual int32_t status() = 0;
    // 0 until a successful start.
    virtual uint32_t processId() = 0;
    // False when started before, or when the program cannot be executed (status 5, process id 0; the
    // object stays valid and start may be called again).
    virtual bool start() = 0;
    // Kills the child, waits up to 1 s until it is gone, and returns the status.
    virtual int32_t kill() = 0;
    // True when the child was never started or has ended within the time (negative: no limit).
    virtual bool wait(int32_t timeoutMs) = 0;
    virtual bool setWorkingDirectory(const char* directory) = 0;
    // Names are compared with regard to case (PATH and Path are two variables). False once started,
    // for a null name or value, and for a name that is empty or contains '='.
    virtual bool setEnvironmentVariable(const char* name, const char* value) = 0;
    virtual void clearEnvironment() = 0;
    // An isolated child gets only the variables set on the process; otherwise, when any variable is
    // set, it gets the parent's environment with the variables set on the process in place.
    virtual bool setIsolatedEnvironment(bool isolated) = 0;
    // Linux has no consoles: the flag is kept and the child shares this process's standard output.
    virtual bool setNewConsole(bool newConsole) = 0;
    // The child's exit code as a shell reports it (0..255, or 128 + the signal that ended it);
    // -1 while it runs or when it never started.
    virtual int32_t exitCode() = 0;
};

// A new process object, not started, owned by the caller. A null or empty text means none; without
// an application the first word of the command line names the program (searched in PATH when it
// holds no '/'). Never null.
extern "C" KR_SYSTEM_API IProcess* krCreateProcess(const char* application, const char* commandLine);
