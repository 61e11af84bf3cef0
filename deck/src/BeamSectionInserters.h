// BEAMSECTION and BEAMGENERALSECTION: one BEAM_SECTION row keyed by the sections id of the card's
// ELSET= in its model. A profile section (RECT, BOX, CIRC, PIPE, I, L) takes its dimensions from
// line 1 and its material from MATERIAL=; a general section makes a material of its own,
// "PL_MATBEAM_<sections id>", with an ISOTROPIC row of E and G (line 3), POISSON= and DENSITY=.
#pragma once

#include "Inserter.h"

#include <array>
#include <cstdint>

namespace plm::drv::abq {

class BeamSectionInserter : public Inserter {
public:
    BeamSectionInserter(ILogger* logger, Database& db, NameRegistry* registry);

    const char* keyword() const override { return "BEAMSECTION"; }
    void begin(const IOption& option) override;
    void data(const IOption& option) override;
    void end() override;

    static constexpr size_t kProfiles = 6;

private:
    std::array<Statement, kProfiles> inserts_;
    // The chosen profile, or none.
    size_t profile_ = kProfiles;
    int32_t sectionId_ = 0;
    int32_t materialId_ = 0;
};

class BeamGeneralSectionInserter : public Inserter {
public:
    BeamGeneralSectionInserter(ILogger* logger, Database& db, NameRegistry* registry);

    const char* keyword() const override { return "BEAMGENERALSECTION"; }
    void begin(const IOption& option) override;
    void data(const IOption& option) override;
    void end() override {}

private:
    Statement section_, material_;
    int32_t modelId_ = -1;
};

} // namespace plm::drv::abq
