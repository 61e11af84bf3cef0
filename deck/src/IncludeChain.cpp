// The guard against decks that include themselves, directly or through other decks.
#include <deck/IncludeChain.h>

#include <krLogger/krLogger.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

namespace plm::drv::abq {

namespace {
std::string realPathOf(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : path;
}
} // namespace

bool IncludeChain::enter(const std::string& deckPath, ILogger* logger) {
    std::string real = realPathOf(deckPath);
    if (std::find(realPaths_.begin(), realPaths_.end(), real) != realPaths_.end()) {
        if (logger)
            logger->logAndDispose(
                newEventFrm(2, "The include file '%s' is already being read: a deck cannot include itself. ",
                            deckPath.c_str()));
        return false;
    }
    // The main deck is not an include: it may hold kMaxDepth levels below it.
    if (realPaths_.size() > kMaxDepth) {
        if (logger)
            logger->logAndDispose(newEventFrm(2,
                                              "The include file '%s' is nested more than %zu levels deep. ",
                                              deckPath.c_str(), kMaxDepth));
        return false;
    }
    realPaths_.push_back(std::move(real));
    return true;
}

void IncludeChain::leave() {
    if (!realPaths_.empty())
        realPaths_.pop_back();
}

} // namespace plm::drv::abq
