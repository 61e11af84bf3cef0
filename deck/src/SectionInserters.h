// SOLIDSECTION and SHELLSECTION: one SOLID row, or one SHELL row (MATERIAL=, thickness from the data
// line), or for a composite shell section (COMPOSITE, no MATERIAL=) one LAMINATE row per ply line
// and a COMPOSITE row after them, all keyed by the sections id of the card's ELSET= in its model.
#pragma once

#include "Inserter.h"

#include <cstdint>

namespace plm::drv::abq {

class SolidSectionInserter : public Inserter {
public:
    SolidSectionInserter(ILogger* logger, Database& db, NameRegistry* registry);

    const char* keyword() const override { return "SOLIDSECTION"; }
    void begin(const IOption& option) override;
    void data(const IOption& option) override;
    void end() override;

private:
    Statement insert_;
    bool solidRow_ = false;
};

class ShellSectionInserter : public Inserter {
public:
    ShellSectionInserter(ILogger* logger, Database& db, NameRegistry* registry);

    const char* keyword() const override { return "SHELLSECTION"; }
    void begin(const IOption& option) override;
    void data(const IOption& option) override;
    void end() override;

private:
    enum class DataStep { none, shellRow, plies };

    void insertShell(const IOption& option);
    void insertPlies(const IOption& option);
    void insertComposite();

    Statement shell_, composite_, laminate_, thicknessSum_;
    DataStep step_ = DataStep::none;
    int32_t modelId_ = -1;
    int32_t compositeId_ = 0;
    double offsetFactor_ = 0.0;
    bool compositePending_ = false;
};

} // namespace plm::drv::abq
