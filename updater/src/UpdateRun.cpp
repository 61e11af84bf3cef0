// The files of one update and the final commit of its outputs.
#include "UpdateRun.h"
#include "UpdaterPaths.h"

#include <brtm/PathHelpers.h>
#include <deck/InterruptCleanup.h>
#include <krLogger/krLogger.h>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace plm::drv::abq {

namespace {
// The same text for every spelling of a target: its directory resolved, then its file name.
std::string targetKey(const std::string& path) {
    // The name itself is not resolved: a link at the target is replaced by the output, so the
    // link's own place is what counts.
    std::string directory = brtm::directoryOf(path);
    // realpath fails on an empty text, so the root stands in. The key then starts with two
    // slashes, which does no harm because keys are only compared with each other.
    if (directory.empty())
        directory = "/";
    // realpath allocates the text with malloc, hence std::free. It gives null for a directory that
    // does not exist, and the key then uses the spelling it was given.
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(directory.c_str(), nullptr),
                                                           &std::free);
    return (real ? std::string(real.get()) : directory) + "/" + brtm::fileNamePart(path);
}
} // namespace

UpdateRun::~UpdateRun() {
    // The outputs go first: rmdir leaves a directory that still holds the file of an uncommitted
    // output.
    outputs_.clear();
    removeMadeDirectories();
}

bool UpdateRun::openDatabase(const std::string& path) {
    if (database_.open(path, logger_))
        return true;
    logger_->logAndDispose(newEventFrm(2, "Cannot open SQL database '%s'. ", path.c_str()));
    return false;
}

bool UpdateRun::makeDirectories(const std::string& directory) {
    // Held to the end of the method, so that it spans both the making and the noting of the
    // directories.
    const SignalsHeld held;
    std::vector<std::string> made;
    // The qualifier is needed because the member of the same name hides the free function.
    const bool madeAny = abq::makeDirectories(directory, &made);
    for (const std::string& path : made)
        madeDirectories_.push_back(std::make_unique<WatchedDirectory>(path));
    return madeAny;
}

void UpdateRun::removeMadeDirectories() {
    // A parent is made before its child, so going from the back empties "out/a" out of "out"
    // before "out" is tried. rmdir refuses a directory with entries, which keeps those that hold
    // committed decks. A second call finds the list empty.
    while (!madeDirectories_.empty()) {
        ::rmdir(madeDirectories_.back()->path().c_str());
        madeDirectories_.pop_back();
    }
}

bool UpdateRun::identify(const std::string& path, FileId& id) {
    // stat follows links, so a file has one id under all its spellings, symbolic links and hard
    // links.
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0)
        return false;
    id = {status.st_dev, status.st_ino};
    return true;
}

void UpdateRun::addRead(const std::string& path) {
    FileId id{};
    if (identify(path, id) && std::find(reads_.begin(), reads_.end(), id) == reads_.end())
        reads_.push_back(id);
}

bool UpdateRun::isRead(const std::string& path) const {
    FileId id{};
    return identify(path, id) && std::find(reads_.begin(), reads_.end(), id) != reads_.end();
}

DeckOutput* UpdateRun::openOutput(const std::string& target, const std::string& sourcePath) {
    if (isRead(target)) {
        logger_->logAndDispose(
            newEventFrm(2, "The file '%s' is read by this update and cannot be written. ", target.c_str()));
        return nullptr;
    }
    auto deck = std::make_unique<DeckOutput>(target);
    if (!deck->open()) {
        logger_->logAndDispose(newEventFrm(2, "Cannot create the output file '%s': %s. ", target.c_str(),
                                           deck->error().c_str()));
        return nullptr;
    }
    if (deck->replacesLink())
        logger_->logAndDispose(newEventFrm(1,
                                           "The output file '%s' is a symbolic link: the written deck "
                                           "replaces the link, the file it points to is not changed.",
                                           target.c_str()));
    Output output{std::move(deck), targetKey(target), false, {}, false};
    // Without an identified source the output can never be claimed as sameSource.
    output.hasSource = identify(sourcePath, output.source);
    outputs_.push_back(std::move(output));
    // The pointer stays valid when outputs_ grows or loses other entries, since the vector moves
    // only the owning unique_ptr.
    return outputs_.back().deck.get();
}

void UpdateRun::closeOutput(DeckOutput& deck, bool finished) {
    const auto found = std::find_if(outputs_.begin(), outputs_.end(),
                                    [&](const Output& output) { return output.deck.get() == &deck; });
    if (found == outputs_.end())
        return;
    // A finished output stays in the list, so claimOf goes on reporting its place as taken.
    if (finished) {
        found->finished = true;
        return;
    }
    outputs_.erase(found);
}

// The result points into outputs_ and holds only until that vector next changes.
const UpdateRun::Output* UpdateRun::outputAt(const std::string& path) const {
    const std::string key = targetKey(path);
    const auto found = std::find_if(outputs_.begin(), outputs_.end(),
                                    [&](const Output& output) { return output.key == key; });
    return found == outputs_.end() ? nullptr : &*found;
}

UpdateRun::Claim UpdateRun::claimOf(const std::string& path, const std::string& sourcePath) const {
    const Output* output = outputAt(path);
    if (!output)
        return Claim::none;
    FileId source{};
    // An unfinished output counts as other even for the same source, so a deck that is still being
    // written is not offered for reuse.
    if (output->finished && output->hasSource && identify(sourcePath, source) && source == output->source)
        return Claim::sameSource;
    return Claim::other;
}

bool UpdateRun::commitAll() {
    // A deck read after an output's place was chosen may be the file it would replace: then no
    // output is put in place.
    bool replacesRead = false;
    // Every conflict is reported before the commit is given up, not just the first.
    for (const Output& output : outputs_)
        if (isRead(output.deck->target())) {
            logger_->logAndDispose(newEventFrm(2,
                                               "The file '%s' is read by this update and cannot be written. ",
                                               output.deck->target().c_str()));
            replacesRead = true;
        }
    bool committed = !replacesRead;
    // The included decks before the decks that include them: a deck in place has its copies.
    for (auto output = outputs_.rbegin(); committed && output != outputs_.rend(); ++output) {
        DeckOutput& deck = *output->deck;
        // The first failure ends the loop. Decks committed before it stay in place; the clear
        // below drops the remaining ones.
        if (!deck.commit()) {
            logger_->logAndDispose(newEventFrm(2, "Cannot write the output file '%s': %s. ",
                                               deck.target().c_str(), deck.error().c_str()));
            committed = false;
        }
    }
    outputs_.clear();
    if (!committed)
        failed_ = true;
    return committed;
}

void UpdateRun::discardAll() {
    outputs_.clear();
}

} // namespace plm::drv::abq
