// The process object behind krCreateProcess.
#pragma once

#include <krSystem/IProcess.h>

#include "FileDescriptor.h"

#include <map>
#include <string>
#include <sys/types.h>

class krProcess : public virtual IProcess {
public:
    krProcess(const char* application, const char* commandLine);
    ~krProcess() override;

    int32_t status() override;
    uint32_t processId() override;
    bool start() override;
    int32_t kill() override;
    bool wait(int32_t timeoutMs) override;
    bool setWorkingDirectory(const char* directory) override;
    bool setEnvironmentVariable(const char* name, const char* value) override;
    void clearEnvironment() override;
    bool setIsolatedEnvironment(bool isolated) override;
    bool setNewConsole(bool newConsole) override;
    int32_t exitCode() override;

private:
    bool started() const { return processId_ != 0; }
    // True once the child has ended (within the time); keeps its exit code. Never reaps it.
    bool observeEnd(int32_t timeoutMs);

    pid_t processId_ = 0;
    int32_t status_ = PROCESS_NOT_STARTED;
    std::string application_;
    std::string commandLine_;
    std::string workingDirectory_;
    bool isolated_ = false;
    bool newConsole_ = false;
    sys::FileDescriptor pidfd_;
    int32_t exitCode_ = -1;
    // Compared with regard to case: Linux environment names are.
    std::map<std::string, std::string> variables_;
};
