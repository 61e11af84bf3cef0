// INSTANCE: one INSTANCES row per card with NAME= and PART=: the models id of the part, and from the
// data lines the translation and the rotated local x and y axes. The cards up to ENDINSTANCE take
// the part's models id as their model.
#pragma once

#include "DenseMatrix.h"
#include "Inserter.h"

#include <array>
#include <optional>

namespace plm::drv::abq {

// Translation (OX, OY, OZ), image of the x axis (NXX, NXY, NXZ), image of the y axis (NYX, NYY, NYZ).
using InstanceTransform = std::array<double, 9>;

// Line 1: the translation t (3 items). A second line of exactly two lines: the axis points a
// (items 1-3) and b (items 4-6) and the angle in radians (item 7); with one line, more than two, or
// a second line of fewer than 7 items, no rotation. None when line 1 holds fewer than 3 items.
std::optional<InstanceTransform> instanceTransform(const IOption& option);

// The rotation by theta about the unit vector of b - a, right-handed.
mtr::Full instanceRotation(const std::array<double, 3>& a, const std::array<double, 3>& b, double theta);

class InstanceInserter : public Inserter {
public:
    InstanceInserter(ILogger* logger, Database& db, NameRegistry* registry);

    const char* keyword() const override { return "INSTANCE"; }
    void begin(const IOption&) override {}
    void data(const IOption& option) override;
    void end() override {}

private:
    Statement insert_;
};

} // namespace plm::drv::abq
