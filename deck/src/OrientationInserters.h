// ORIENTATION cards, of the main deck (plm::drv::rtm) and of included decks (plm::drv::abq): one
// SYSTEMS row of type 'R' per accepted card, keyed by the systems id of its NAME=. A1..A3 is the
// origin c, B and C two more points: a and b as given (SYSTEM=ZRECTANGULAR), or c + n and a + n with
// n = (a - c) x (b - c) (RECTANGULAR). Line 1 holds a, b and, with exactly 9 items, c.
#pragma once

#include "Inserter.h"

#include <array>
#include <cstdint>

namespace plm::drv::abq {

// A, B and C, in the column order A1..C3.
using SystemPoints = std::array<double, 9>;
SystemPoints systemPoints(const IOption& option, bool zRectangular);

// Included decks: a second data line carries the additional rotation, which must be 0.
class OrientationInserter : public Inserter {
public:
    OrientationInserter(ILogger* logger, Database& db, NameRegistry* registry);

    const char* keyword() const override { return "ORIENTATION"; }
    void begin(const IOption& option) override;
    void data(const IOption& option) override;
    void end() override;

private:
    bool accepts(const IOption& option, const char* name) const;

    Statement insert_;
    int32_t systemId_ = 0;
    bool zRectangular_ = false;
};

} // namespace plm::drv::abq

namespace plm::drv::rtm {

// The main deck: one data line; a second one is ignored with a warning.
class OrientationInserter : public abq::Inserter {
public:
    OrientationInserter(ILogger* logger, abq::Database& db, abq::NameRegistry* registry);

    const char* keyword() const override { return "ORIENTATION"; }
    void begin(const abq::IOption& option) override;
    void data(const abq::IOption& option) override;
    void end() override;

private:
    bool accepts(const abq::IOption& option, const char* name) const;

    abq::Statement insert_;
    int32_t systemId_ = 0;
    bool zRectangular_ = false;
};

} // namespace plm::drv::rtm
