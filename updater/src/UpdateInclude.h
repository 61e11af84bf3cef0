// The INCLUDE action of the updater: writes the INCLUDE card with the name of the copy it makes
// and writes that copy, beside the output deck, with a writer of its own. A relative INPUT keeps
// its place relative to the output deck; an absolute one, and a relative one whose place would lie
// outside the output's directory tree, is copied into the output's directory under a free name. No
// copy is ever written outside the output's directory tree, over a deck or database the update
// reads, or over another copy of the update; a copy that the earlier deck at the output's place
// includes is replaced, so that reruns do not pile up copies.
#pragma once

#include "CardUpdaters.h"

#include <optional>
#include <set>
#include <string>

namespace plm::drv::abq {

class IncludeChain;

class UpdateInclude : public CardUpdater {
public:
    UpdateInclude(const UpdaterContext& context, std::string inpPath, std::string outPath,
                  std::string sqlPath, std::string cards, IncludeChain* chain);

    const char* keyword() const override { return "INCLUDE"; }
    // INCLUDE cards have no data lines: begin ends by calling data itself.
    void begin(const IOption& option) override;
    void data(const IOption& option) override;
    void end() override;

private:
    // Fills includeName, readPath and writePath; false when the card is to be copied as read.
    bool planCopy(const char* input);
    bool planAbsolute(const std::string& fileName);
    bool planRelative(const std::string& input, const std::string& fileName);
    // writePath: a free name for the file in the output's directory.
    bool planInOutputDirectory(const std::string& fileName);
    // The first of path~001 ... path~999 (or path itself first) that no file and no copy of this
    // update takes, or that holds a copy the earlier output included; empty when there is none. A
    // copy of the same deck that is already made counts as free, and reuse is set.
    std::string freeName(const std::string& path, bool plainFirst);
    // The earlier deck at the output's place includes the file.
    bool includedEarlier(const std::string& path);
    void refuse(const char* input);

    std::string inpPath_;
    std::string outPath_;
    std::string sqlPath_;
    std::string cards_;
    IncludeChain* chain_;

    // Per card.
    std::string includeName_;
    std::string readPath_;
    std::string writePath_;
    bool copy_ = false;
    bool reuse_ = false;
    // The files the earlier deck at the output's place includes, read when first needed.
    std::optional<std::set<std::string>> earlierIncludes_;
};

} // namespace plm::drv::abq
