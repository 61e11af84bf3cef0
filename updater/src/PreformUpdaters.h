// The preform card updaters of the main deck: SHELLPREFORM and SOLIDPREFORM lines with the
// thickness, fibre volume fraction and permeabilities of their POROUS rows. The importer writes
// one row per accepted data line, in deck order, so the n-th accepted line of an ELSET name (over
// all its cards) gets the n-th row of that name.
#pragma once

#include "CardUpdaters.h"

#include <map>
#include <string>

namespace plm::drv::rtm {

class PreformUpdater : public abq::CardUpdater {
public:
    // values: the items of an accepted line, and the columns of the query.
    PreformUpdater(const abq::UpdaterContext& context, const char* keyword, const char* cardName,
                   const char* sql, size_t values);

    const char* keyword() const override { return keyword_; }
    void begin(const abq::IOption& option) override;
    void data(const abq::IOption& option) override;
    void end() override;

private:
    // Positions the query at the first row of the name that no line has taken yet.
    void startRows(const char* elset);
    // The data line with the values of the line's row.
    std::string dataLine(const abq::IOption& option, size_t count);

    const char* keyword_;
    const char* cardName_;
    size_t values_;
    abq::Lookup porous_;
    // The card line, written before each data line.
    std::string cardLine_;
    bool lineWritten_ = false;
    bool started_ = false;
    std::map<std::string, size_t> rowsTaken_;
};

class ShellPreformUpdater : public PreformUpdater {
public:
    explicit ShellPreformUpdater(const abq::UpdaterContext& context);
};

class SolidPreformUpdater : public PreformUpdater {
public:
    explicit SolidPreformUpdater(const abq::UpdaterContext& context);
};

} // namespace plm::drv::rtm
