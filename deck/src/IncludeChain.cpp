// The guard against decks that include themselves, directly or through other decks, and against
// includes that multiply.
#include <deck/IncludeChain.h>

#include <krLogger/krLogger.h>

#include <algorithm>
#include <sys/stat.h>

namespace plm::drv::abq {

// Adds the deck to those being read and returns true, or refuses it. Only a true return is to be
// paired with leave(), which would otherwise drop the including deck while it is still being read.
bool IncludeChain::enter(const std::string& deckPath, ILogger* logger) {
    struct stat info {};
    // The braces evaluate left to right, so stat has filled info before its fields are copied.
    Deck deck{::stat(deckPath.c_str(), &info) == 0, info.st_dev, info.st_ino, deckPath};
    // Device and inode also match a deck reached through a link or another spelling of its path.
    // If stat failed for either deck, the path texts are compared.
    const bool reading = std::any_of(decks_.begin(), decks_.end(), [&](const Deck& other) {
        return deck.identified && other.identified ? deck.device == other.device && deck.inode == other.inode
                                                   : deck.path == other.path;
    });
    if (reading) {
        if (logger)
            logger->logAndDispose(
                newEventFrm(2, "The include file '%s' is already being read: a deck cannot include itself. ",
                            deckPath.c_str()));
        return false;
    }
    // The main deck is not an include: it may hold kMaxDepth levels below it.
    if (decks_.size() > kMaxDepth) {
        if (logger)
            logger->logAndDispose(newEventFrm(2,
                                              "The include file '%s' is nested more than %zu levels deep. ",
                                              deckPath.c_str(), kMaxDepth));
        return false;
    }
    // The first deck is not counted. leave() does not lower includesRead_, so it limits the total:
    // a deck included twice in succession counts twice. exhausted_ keeps the message to one.
    if (!decks_.empty()) {
        if (includesRead_ >= kMaxIncludes) {
            if (logger && !exhausted_)
                logger->logAndDispose(newEventFrm(2,
                                                  "The include file '%s' is not read: this import has read "
                                                  "%zu include files, the most that one import reads. The "
                                                  "include files after it are skipped. ",
                                                  deckPath.c_str(), kMaxIncludes));
            exhausted_ = true;
            return false;
        }
        ++includesRead_;
    }
    decks_.push_back(std::move(deck));
    return true;
}

void IncludeChain::leave() {
    if (!decks_.empty())
        decks_.pop_back();
}

} // namespace plm::drv::abq
