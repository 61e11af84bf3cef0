// The decks being read at the moment, from the main deck to the innermost INCLUDE, known by device
// and inode, so that no name (a link, a hard link, another spelling of the path) hides a deck that
// is already being read. Such a deck would include itself without end, so it is refused, as is a
// chain deeper than a fixed limit. Reading one file twice in sequence is fine, up to a cap on the
// include files that one import reads: files that include each other twice over would otherwise
// double the reading with every level.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

class ILogger;

namespace plm::drv::abq {

class IncludeChain {
public:
    // Levels of INCLUDE below the main deck.
    static constexpr size_t kMaxDepth = 32;
    // Include files that one import reads at most, every reading of a file counted.
    static constexpr size_t kMaxIncludes = 4096;

    // Adds the deck; false, with a level-2 message naming it, when it is already being read, the
    // chain is full, or the import has read its most include files (that message comes once).
    bool enter(const std::string& deckPath, ILogger* logger);
    void leave();
    size_t depth() const { return decks_.size(); }
    // True once an include was refused for the cap: every later one is skipped unread.
    bool exhausted() const { return exhausted_; }

private:
    struct Deck {
        bool identified; // device and inode known; otherwise the path stands for the file
        dev_t device;
        ino_t inode;
        std::string path;
    };

    std::vector<Deck> decks_;
    size_t includesRead_ = 0;
    bool exhausted_ = false;
};

// Keeps a deck in the chain while it is read.
class IncludeChainEntry {
public:
    IncludeChainEntry(IncludeChain& chain, const std::string& deckPath, ILogger* logger)
        : chain_(chain), entered_(chain.enter(deckPath, logger)) {}
    ~IncludeChainEntry() {
        if (entered_)
            chain_.leave();
    }
    IncludeChainEntry(const IncludeChainEntry&) = delete;
    IncludeChainEntry& operator=(const IncludeChainEntry&) = delete;

    bool entered() const { return entered_; }

private:
    IncludeChain& chain_;
    bool entered_;
};

} // namespace plm::drv::abq
