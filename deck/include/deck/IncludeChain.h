// The decks being read at the moment, from the main deck to the innermost INCLUDE, by real path.
// A deck that is already in the chain would include itself without end, so it is refused, as is
// a chain deeper than a fixed limit; reading one file twice in sequence is fine.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class ILogger;

namespace plm::drv::abq {

class IncludeChain {
public:
    // Levels of INCLUDE below the main deck.
    static constexpr size_t kMaxDepth = 32;

    // Adds the deck; false, with a level-2 message naming it, when it is already being read or the
    // chain is full.
    bool enter(const std::string& deckPath, ILogger* logger);
    void leave();
    size_t depth() const { return realPaths_.size(); }

private:
    std::vector<std::string> realPaths_;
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
