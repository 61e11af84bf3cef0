// INCLUDE: where the copy of an included deck goes, the rewritten card, and the nested writer.
#include "UpdateInclude.h"
#include "CardWriting.h"
#include "DeckOutput.h"
#include "SqlWriters.h"
#include "UpdateRun.h"
#include "UpdaterPaths.h"

#include <deck/IOption.h>
#include <deck/LineReaders.h>
#include <deck/ParseInclude.h>
#include <krSystem/NoCase.h>

#include <brtm/PathHelpers.h>
#include <krLogger/krLogger.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>

namespace plm::drv::abq {

namespace {
constexpr int kLastSuffix = 999;

// True when the relative path, followed segment by segment, climbs above the directory it
// starts from ("../a", "sub/../../a").
bool climbsOut(std::string_view path) {
    long depth = 0;
    bool out = false;
    forEachPiece(path, '/', [&](std::string_view segment) {
        if (segment == "..")
            out = out || --depth < 0;
        else if (segment != ".")
            ++depth;
    });
    return out;
}

bool namesAFile(const std::string& fileName) {
    return !fileName.empty() && fileName != "." && fileName != "..";
}

std::string realPath(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// True when the directory, links resolved, lies in the root's tree. A directory that does not
// exist can take no file, so it is no way out.
bool insideTree(const std::string& directory, const std::string& root) {
    const std::string real = realPath(directory);
    const std::string realRoot = realPath(root);
    if (real.empty() || realRoot.empty())
        return true;
    return real == realRoot || real.starts_with(realRoot == "/" ? realRoot : realRoot + "/");
}

// The nearest directory of the path that exists: where making the path's directories would begin.
std::string existingAncestor(std::string directory) {
    while (!fileExists(directory)) {
        std::string parent = brtm::directoryOf(directory);
        if (parent.empty() || parent == directory)
            break;
        directory = std::move(parent);
    }
    return directory;
}

// The files the INCLUDE cards of a deck name, each joined to the deck's directory; none when the
// deck cannot be read.
std::set<std::string> includesOfDeck(const std::string& deckPath) {
    std::set<std::string> files;
    std::ifstream deck(deckPath, std::ios::binary);
    const std::string directory = brtm::directoryOf(brtm::cleanPath(deckPath));
    std::string line, card;
    while (std::getline(deck, line)) {
        card.clear();
        for (const char c : line)
            if (c != ' ' && c != '\t' && c != '\r')
                card.push_back(c);
        std::string keyword;
        if (!isCardLine(card))
            continue;
        cardKeyword(card, keyword);
        const size_t comma = card.find(',');
        if (keyword != "INCLUDE" || comma == std::string::npos)
            continue;
        forEachPiece(std::string_view(card).substr(comma + 1), ',', [&](std::string_view parameter) {
            const size_t equals = parameter.find('=');
            if (equals == std::string_view::npos || !sys::equalsNoCase(parameter.substr(0, equals), "INPUT"))
                return;
            const std::string input = brtm::cleanPath(parameter.substr(equals + 1));
            files.insert(input.starts_with('/') ? input : brtm::cleanJoinPath(directory, input));
        });
    }
    return files;
}

std::string withSuffix(const std::string& path, int number) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "~%03d", number);
    return path + suffix;
}
} // namespace

UpdateInclude::UpdateInclude(const UpdaterContext& context, std::string inpPath, std::string outPath,
                             std::string sqlPath, std::string cards, IncludeChain* chain)
    : CardUpdater(context), inpPath_(std::move(inpPath)), outPath_(std::move(outPath)),
      sqlPath_(std::move(sqlPath)), cards_(std::move(cards)), chain_(chain) {}

void UpdateInclude::begin(const IOption& option) {
    const char* input = option.parameter("INPUT");
    // Nothing to copy: the card is kept as it stands.
    if (!input) {
        out().line(cardLine(keyword(), option));
        return;
    }
    includeName_ = input;
    copy_ = planCopy(input);
    data(option);
}

void UpdateInclude::data(const IOption&) {
    if (includeName_.empty())
        return;
    out().line("*INCLUDE, INPUT=" + includeName_);
    if (!copy_ || reuse_)
        return;
    context_.run.addRead(readPath_);
    const bool failedBefore = context_.run.failed();
    AbaqusSqlWriter nested(context_.logger, readPath_, sqlPath_, cards_, writePath_, context_.run);
    nested.setIncludeChain(chain_);
    if (nested.write())
        return;
    // A deck that cannot be read is skipped, as the importer skips it; a copy that cannot be
    // written fails the whole update.
    if (!failedBefore && context_.run.failed())
        logger().logAndDispose(newEventFrm(
            2, "An error occurred while writing the output file '%s'. No updated deck is written.",
            writePath_.c_str()));
    else
        logger().logAndDispose(
            newEventFrm(2, "An error occurred while writing the output file '%s'. Skipping this include.",
                        writePath_.c_str()));
}

void UpdateInclude::end() {
    includeName_.clear();
    readPath_.clear();
    writePath_.clear();
    copy_ = reuse_ = false;
}

bool UpdateInclude::planCopy(const char* input) {
    reuse_ = false;
    readPath_ = includePath(inpPath_, input);
    const std::string clean = brtm::cleanPath(input);
    const std::string fileName = brtm::fileNamePart(clean);
    if (!namesAFile(fileName)) {
        logger().logAndDispose(
            newEventFrm(2, "The include '%s' names no file. No updated deck is written.", input));
        context_.run.markFailed();
        return false;
    }
    return clean.starts_with('/') ? planAbsolute(fileName) : planRelative(clean, fileName);
}

namespace {
std::string outputDirectory(const std::string& outPath) {
    std::string directory = brtm::directoryOf(brtm::cleanPath(outPath));
    return directory.empty() ? "/" : directory;
}
} // namespace

bool UpdateInclude::planAbsolute(const std::string& fileName) {
    if (!planInOutputDirectory(fileName))
        return false;
    logger().logAndDispose(
        newEventFrm(1, "Using an absolute path for include %s. This include will be written in %s.",
                    includeName_.c_str(), writePath_.c_str()));
    includeName_ = brtm::fileNamePart(writePath_);
    return true;
}

bool UpdateInclude::planInOutputDirectory(const std::string& fileName) {
    std::string path = outputDirectory(outPath_);
    brtm::joinRelativePath(path, fileName);
    writePath_ = freeName(path, true);
    if (writePath_.empty()) {
        refuse(includeName_.c_str());
        return false;
    }
    return true;
}

bool UpdateInclude::planRelative(const std::string& input, const std::string& fileName) {
    const std::string root = outputDirectory(outPath_);
    std::string path = root;
    brtm::joinRelativePath(path, input);
    const std::string directory = brtm::directoryOf(brtm::cleanPath(path));
    // Directories are made only inside the output's tree: a link among the existing ones may lead out.
    const bool inside = !climbsOut(input) && insideTree(existingAncestor(directory), root);
    if (inside && !fileExists(directory))
        context_.run.makeDirectories(directory);
    if (!inside || !insideTree(directory, root)) {
        // Its place relative to the output would lie outside the output's tree (a common deck in a
        // sibling directory): the copy goes beside the output deck, as for an absolute INPUT.
        if (!planInOutputDirectory(fileName))
            return false;
        logger().logAndDispose(newEventFrm(1,
                                           "The include %s lies outside the directory of the output file "
                                           "%s. This include will be written in %s.",
                                           includeName_.c_str(), outPath_.c_str(), writePath_.c_str()));
        includeName_ = brtm::fileNamePart(writePath_);
        return true;
    }
    const UpdateRun::Claim claim = context_.run.claimOf(path, readPath_);
    // The copy may not replace the deck it copies, another deck or the database of this update,
    // nor a copy of another deck.
    if (!context_.run.isRead(path) && !sameFile(path, readPath_) && claim != UpdateRun::Claim::other) {
        writePath_ = path;
        reuse_ = claim == UpdateRun::Claim::sameSource;
        return true;
    }
    writePath_ = freeName(path, false);
    if (writePath_.empty()) {
        refuse(includeName_.c_str());
        return false;
    }
    logger().logAndDispose(
        newEventFrm(1,
                    "The include %s cannot be written in %s, which this update reads or writes. "
                    "This include will be written in %s.",
                    includeName_.c_str(), path.c_str(), writePath_.c_str()));
    includeName_ = input + writePath_.substr(path.size());
    return true;
}

std::string UpdateInclude::freeName(const std::string& path, bool plainFirst) {
    reuse_ = false;
    for (int number = plainFirst ? 0 : 1; number <= kLastSuffix; ++number) {
        const std::string candidate = number == 0 ? path : withSuffix(path, number);
        const UpdateRun::Claim claim = context_.run.claimOf(candidate, readPath_);
        if (claim == UpdateRun::Claim::sameSource) {
            reuse_ = true;
            return candidate;
        }
        if (claim != UpdateRun::Claim::none)
            continue;
        // A copy that the earlier deck at the output's place includes was made for it by an
        // earlier update: this update replaces it as it replaces that deck, so reruns pile up no
        // copies.
        if (!fileExists(candidate) || (!context_.run.isRead(candidate) && includedEarlier(candidate)))
            return candidate;
    }
    return {};
}

bool UpdateInclude::includedEarlier(const std::string& path) {
    if (!earlierIncludes_)
        earlierIncludes_ = includesOfDeck(outPath_);
    return earlierIncludes_->contains(brtm::cleanPath(path));
}

void UpdateInclude::refuse(const char* input) {
    logger().logAndDispose(newEventFrm(
        2, "No free name is left for the copy of the include '%s'. No updated deck is written.", input));
    context_.run.markFailed();
}

} // namespace plm::drv::abq
