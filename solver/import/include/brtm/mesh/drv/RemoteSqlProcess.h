// One run of the deck importer as a child process: the checks before it, its command line, the
// remote log channel served while it runs, the fall-back through the command shell and the test of
// success. The database file is made empty beforehand (new, never through a link); success is that
// the importer wrote into it (unless a signal ended the importer).
#pragma once

#include <deck/InterruptCleanup.h>

#include <memory>
#include <string>

class ILogger;
class RemoteLogger;

namespace brtm::mesh::drv {

class RemoteSqlProcess {
public:
    // The logger is not owned; the card list is always "ALL".
    RemoteSqlProcess(ILogger* logger, std::string importerPath, std::string deckPath,
                     std::string databasePath);
    virtual ~RemoteSqlProcess();

    // True when the importer filled the database and was not ended by a signal.
    bool run();
    // Once run has made the database file, it is this run's: the returned object removes it when it
    // goes (and on the signals of deck/InterruptCleanup.h before that). Null before.
    std::unique_ptr<plm::drv::abq::TemporaryFile> takeDatabaseFile();

    // Appends "inp=deck sql=database cards=ALL silent". Each path is carried as it stands, quoted
    // when it holds a blank or a tab.
    void buildArguments(std::string& text) const;
    // Appends " cnn=name:8192" and returns the remote logger, already listening on that channel.
    std::unique_ptr<RemoteLogger> openLogChannel(std::string& text);

    // How the importer ended: -1 when it never ran, else the status as a shell reports it.
    struct Ending {
        int exitCode = -1;
        bool bySignal() const { return exitCode > 128 && exitCode < 128 + 65; }
    };
    Ending startAndWait();
    // The importer through "/bin/sh -c 'exec "$0" "$@"'" with the argument words, no channel part.
    Ending runInShell(const std::string& importerPath);

private:
    // Makes the empty database file; false, after its message, when a file or link is in the way.
    bool createDatabaseFile();
    // A level 1 message for a failing exit, level 2 for a signal; false for a signal.
    bool judge(const Ending& ending);
    Ending runChild(const char* application, const std::string& commandLine, RemoteLogger* logChannel);

    ILogger* logger_;
    std::string importerPath_;
    std::string deckPath_;
    std::string databasePath_;
    std::string cards_ = "ALL";
    std::unique_ptr<plm::drv::abq::TemporaryFile> databaseFile_;
};

// The process class the import driver uses.
class RemoteSqlImporter final : public RemoteSqlProcess {
public:
    using RemoteSqlProcess::RemoteSqlProcess;
};

} // namespace brtm::mesh::drv
