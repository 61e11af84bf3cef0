// What the writers of one update share: the decks it reads, the model database (one read-only
// connection for all of them), the decks it writes (each committed only at the end), the
// directories it made, and whether anything failed. The writers ask it before they choose where a
// copy goes, so that no copy lands on a file that is read or on another copy.
#pragma once

#include "DeckOutput.h"
#include "ModelDatabase.h"

#include <deck/InterruptCleanup.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

class ILogger;

namespace plm::drv::abq {

class UpdateRun {
public:
    explicit UpdateRun(ILogger* logger) : logger_(logger) {}
    // Removes what is left of the directories it made (see removeMadeDirectories).
    ~UpdateRun();
    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;

    // Opens the model database for every writer of the update; false with a level-2 message.
    bool openDatabase(const std::string& path);
    ModelDatabase& database() { return database_; }

    // Makes the directory chain and notes each directory made; false when none could be made.
    bool makeDirectories(const std::string& directory);
    // Removes every directory the update made that is empty now (the last made first): a failed
    // update leaves none behind, and a copy that was not written leaves no empty directory.
    void removeMadeDirectories();

    // True the first time it is asked with the text in this update.
    bool firstTime(const std::string& text) { return asked_.insert(text).second; }
    // How often it was asked with the text before in this update.
    size_t nextOccurrence(const std::string& text) { return occurrences_[text]++; }
    // How often nextOccurrence was asked with the text so far.
    size_t occurrences(const std::string& text) const {
        const auto found = occurrences_.find(text);
        return found == occurrences_.end() ? 0 : found->second;
    }

    // A file this update reads: it is never replaced.
    void addRead(const std::string& path);
    bool isRead(const std::string& path) const;

    // The output of a target, open for writing; null (with a level-2 message) when it cannot be
    // created or the target is a file this update reads.
    DeckOutput* openOutput(const std::string& target, const std::string& sourcePath);
    // After its writer: a finished output is kept for commitAll, any other one removed.
    void closeOutput(DeckOutput& output, bool finished);

    enum class Claim { none, sameSource, other };
    // Whether an output of this update (open or kept) goes to the path: none, one finished from
    // the same source deck, or another.
    Claim claimOf(const std::string& path, const std::string& sourcePath) const;

    void markFailed() { failed_ = true; }
    bool failed() const { return failed_; }

    // Puts every kept output in place, the included decks first; false (with a level-2 message
    // each) when one could not be.
    bool commitAll();
    void discardAll();

private:
    struct FileId {
        dev_t device;
        ino_t inode;
        bool operator==(const FileId&) const = default;
    };
    struct Output {
        std::unique_ptr<DeckOutput> deck;
        std::string key;
        bool hasSource;
        FileId source;
        bool finished;
    };

    static bool identify(const std::string& path, FileId& id);
    const Output* outputAt(const std::string& path) const;

    ILogger* logger_;
    ModelDatabase database_;
    std::vector<std::unique_ptr<WatchedDirectory>> madeDirectories_;
    std::set<std::string> asked_;
    std::map<std::string, size_t> occurrences_;
    std::vector<FileId> reads_;
    std::vector<Output> outputs_;
    bool failed_ = false;
};

} // namespace plm::drv::abq
