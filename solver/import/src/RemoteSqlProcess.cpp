// The importer child process. It is started directly (never through a shell with the text
// interpolated) with a command line of key=value words; its events come back over the remote log
// channel while the solver polls it. Its exit status is read: a signal fails the import whatever
// file it left, since that file may be cut short.
#include "ModelDatabase.h"

#include <brtm/mesh/drv/RemoteSqlProcess.h>

#include <deck/RemoteLogger.h>

#include <krLogger/krLogger.h>
#include <krSystem/IProcess.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <sys/stat.h>

namespace brtm::mesh::drv {

using plm::drv::abq::TemporaryFile;
using plm::drv::abq::WatchedChild;

namespace {

constexpr int32_t kChannelBufferSize = 8192;
constexpr int32_t kPollMs = 500;
// The importer has ended when the channel is drained: this only bounds a peer that never closes.
constexpr int kDrainMs = 2000;

// The child's command line is split the way a Windows program reads its own: blanks and tabs
// separate words, double quotes group them and are dropped, backslashes before a quote escape it.
// A path that holds a double quote is refused rather than carried with escapes.
bool canBeCarried(const std::string& path) {
    return path.find('"') == std::string::npos;
}

// The word that the child's splitter gives back as the text stands: quoted when it holds a blank
// or a tab, or is empty, with the backslashes before the closing quote doubled so that they stay
// backslashes. No character of a Linux file name is dropped or turned into another.
std::string commandLineWord(const std::string& text) {
    if (!text.empty() && text.find_first_of(" \t") == std::string::npos)
        return text;
    const size_t trailing = text.size() - (text.find_last_not_of('\\') + 1);
    return '"' + text + std::string(trailing, '\\') + '"';
}

// The database is complete only when the importer wrote into the empty file made for it.
bool holdsData(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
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
    // The deck as named: on Linux blanks and backslashes are part of a file name.
    if (!pathExists(deckPath_)) {
        logger_->logAndDispose(newEventFrm(2, "Unable to locate or read from file '%s'", deckPath_.c_str()));
        return false;
    }
    if (!createDatabaseFile())
        return false;
    if (!judge(startAndWait()))
        return false;
    if (!holdsData(databasePath_) && !judge(runInShell(importerPath_)))
        return false;
    return holdsData(databasePath_);
}

// The database file is made here, new, empty and never through a link, before the importer runs:
// a file or link planted under its name cannot take the model, and two runs cannot share it.
bool RemoteSqlProcess::createDatabaseFile() {
    TemporaryFile::Creation outcome;
    int error = 0;
    databaseFile_ = TemporaryFile::create(databasePath_, outcome, error);
    switch (outcome) {
    case TemporaryFile::Creation::created:
        return true;
    case TemporaryFile::Creation::exists:
        logger_->logAndDispose(
            newEventFrm(2,
                        "Unable to import model '%s'. It seems locked by another driver "
                        "instance. If you are sure nobody is attempting to load the model try "
                        "deleting file '%s'.",
                        deckPath_.c_str(), databasePath_.c_str()));
        return false;
    case TemporaryFile::Creation::link:
        logger_->logAndDispose(newEventFrm(2,
                                           "Unable to import model '%s'. The file '%s' is a symbolic link: "
                                           "the model database is never written through a link. Delete "
                                           "the link and run again.",
                                           deckPath_.c_str(), databasePath_.c_str()));
        return false;
    case TemporaryFile::Creation::failed:
        break;
    }
    logger_->logAndDispose(newEventFrm(2, "Unable to import model '%s'. The file '%s' cannot be created: %s.",
                                       deckPath_.c_str(), databasePath_.c_str(), std::strerror(error)));
    return false;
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
    text += commandLineWord(deckPath_);
    text += " sql=";
    text += commandLineWord(databasePath_);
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
    // Released before it is deleted, also when the run unwinds.
    struct Release {
        RemoteLogger* logger;
        ~Release() { releaseLogger(logger); }
    } release{logChannel.get()};
    return runChild(importerPath_.c_str(), commandLine, logChannel.get());
}

RemoteSqlProcess::Ending RemoteSqlProcess::runInShell(const std::string& importerPath) {
    logger_->logAndDispose(newEventFrm(
        1, "Unable to run '%s' as detached. Running from a standard shell instead. ", importerPath.c_str()));
    // The shell only executes its arguments: "$0" and "$@" keep every word literal.
    std::string commandLine = "sh -c \"exec \\\"$0\\\" \\\"$@\\\"\" " + commandLineWord(importerPath) + " ";
    buildArguments(commandLine);
    return runChild("/bin/sh", commandLine, nullptr);
}

RemoteSqlProcess::Ending RemoteSqlProcess::runChild(const char* application, const std::string& commandLine,
                                                    RemoteLogger* logChannel) {
    std::unique_ptr<IProcess> process(krCreateProcess(application, commandLine.c_str()));
    if (!process)
        throw std::bad_alloc(); // the factory's only failure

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
