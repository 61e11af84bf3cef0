// The importer child process. It is started directly (never through a shell with the text
// interpolated) with a command line of key=value words; its events come back over the remote log
// channel while the solver polls it. Its exit status is read: a signal fails the import whatever
// file it left, since that file may be cut short.
#include "ModelDatabase.h"
#include <brtm/mesh/drv/InterruptCleanup.h>

#include <brtm/PathHelpers.h>
#include <brtm/mesh/drv/RemoteSqlProcess.h>

#include <deck/RemoteLogger.h>

#include <krLogger/krLogger.h>
#include <krSystem/IProcess.h>

#include <cstdio>
#include <iostream>

namespace brtm::mesh::drv {

namespace {

constexpr int32_t kChannelBufferSize = 8192;
constexpr int32_t kPollMs = 500;
// The importer has ended when the channel is drained: this only bounds a peer that never closes.
constexpr int kDrainMs = 2000;

// The command line carries paths as words; a double quote in a path cannot be carried (quotes are
// dropped from paths when they are cleaned), so such a path would name another file.
bool canBeCarried(const std::string& path) {
    return path.find('"') == std::string::npos;
}

} // namespace

RemoteSqlProcess::RemoteSqlProcess(ILogger* logger, std::string importerPath, std::string deckPath,
                                   std::string databasePath)
    : logger_(logger), importerPath_(std::move(importerPath)), deckPath_(std::move(deckPath)),
      databasePath_(std::move(databasePath)) {}

RemoteSqlProcess::~RemoteSqlProcess() = default;

std::unique_ptr<TemporaryFile> RemoteSqlProcess::takeDatabaseFile() {
    return std::move(databaseFile_);
}

bool RemoteSqlProcess::run() {
    for (const std::string* path : {&deckPath_, &databasePath_, &importerPath_})
        if (!canBeCarried(*path)) {
            logger_->logAndDispose(newEventFrm(2,
                                               "Unable to import model '%s'. The path '%s' contains a double "
                                               "quote, which cannot be passed to the deck importer.",
                                               deckPath_.c_str(), path->c_str()));
            return false;
        }
    if (!pathExists(cleanPath(deckPath_))) {
        logger_->logAndDispose(newEventFrm(2, "Unable to locate or read from file '%s'", deckPath_.c_str()));
        return false;
    }
    if (pathExists(databasePath_)) {
        logger_->logAndDispose(
            newEventFrm(2,
                        "Unable to import model '%s'. It seems locked by another driver "
                        "instance. If you are sure nobody is attempting to load the model try "
                        "deleting file '%s'.",
                        deckPath_.c_str(), databasePath_.c_str()));
        return false;
    }
    databaseFile_ = std::make_unique<TemporaryFile>(databasePath_);
    if (!judge(startAndWait()))
        return false;
    if (!pathExists(databasePath_) && !judge(runInShell(importerPath_)))
        return false;
    return pathExists(databasePath_);
}

bool RemoteSqlProcess::judge(const Ending& ending) {
    if (ending.bySignal()) {
        logger_->logAndDispose(
            newEventFrm(2,
                        "The deck importer '%s' was ended by signal %d before it completed "
                        "the model database.",
                        importerPath_.c_str(), ending.exitCode - 128));
        return false;
    }
    if (ending.exitCode > 0)
        logger_->logAndDispose(newEventFrm(1, "The deck importer '%s' ended with exit code %d.",
                                           importerPath_.c_str(), ending.exitCode));
    return true;
}

void RemoteSqlProcess::buildArguments(std::string& text) const {
    text += "inp=";
    text += quoteIfBlank(deckPath_);
    text += " sql=";
    text += quoteIfBlank(databasePath_);
    text += " cards=";
    text += cards_;
    text += " silent";
}

std::unique_ptr<RemoteLogger> RemoteSqlProcess::openLogChannel(std::string& text) {
    const std::string name = remoteLogChannelName();
    text += " cnn=" + name + ":" + std::to_string(kChannelBufferSize);
    return std::make_unique<RemoteLogger>(logger_, name, kChannelBufferSize);
}

RemoteSqlProcess::Ending RemoteSqlProcess::startAndWait() {
    std::string commandLine;
    buildArguments(commandLine);
    std::unique_ptr<RemoteLogger> logChannel = openLogChannel(commandLine);
    const Ending ending = runChild(importerPath_.c_str(), commandLine, logChannel.get());
    releaseLogger(logChannel.get());
    return ending;
}

RemoteSqlProcess::Ending RemoteSqlProcess::runInShell(const std::string& importerPath) {
    logger_->logAndDispose(newEventFrm(
        1, "Unable to run '%s' as detached. Running from a standard shell instead. ", importerPath.c_str()));
    // The shell only executes its arguments: "$0" and "$@" keep every word literal.
    std::string commandLine = "sh -c \"exec \\\"$0\\\" \\\"$@\\\"\" " + quoteIfBlank(importerPath) + " ";
    buildArguments(commandLine);
    return runChild("/bin/sh", commandLine, nullptr);
}

RemoteSqlProcess::Ending RemoteSqlProcess::runChild(const char* application, const std::string& commandLine,
                                                    RemoteLogger* logChannel) {
    std::unique_ptr<IProcess> process(krCreateProcess(application, commandLine.c_str()));
    // The child shares our standard output.
    std::cout.flush();
    std::fflush(stdout);
    Ending ending;
    if (process->start()) {
        const WatchedChild watched(static_cast<pid_t>(process->processId()));
        while (!process->wait(kPollMs) && process->status() != PROCESS_ENDED) {
        }
        ending.exitCode = process->exitCode();
    }
    if (logChannel)
        logChannel->finish(kDrainMs);
    return ending;
}

} // namespace brtm::mesh::drv
