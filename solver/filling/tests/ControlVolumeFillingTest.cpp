// The control-volume solver against closed forms: one-dimensional filling of a strip (each column
// fills at phi mu h^2 i (i + 1) / (2 K dP)) and radial injection into an annulus; then the
// solver's single-iteration rules.
#include "FillingTestSupport.h"

#include <brtm/fem/BoundaryConditions.h>
#include <brtm/fem/IDataField.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace fillingtest;
using brtm::fem::cv::ControlVolumeRtmSolver;

// Checks the filling solver by building small models with the support helpers and comparing the
// step's fields and the recorded log with values worked out by hand. Some tests run the whole of
// initialise and solve. Others take one iteration apart: computeFlowRates, computeTimeStep,
// setting the step's time, then updateFillFactors with the same time step. The solver is made only
// after the step has its inlets and stop criteria.
constexpr double kPorosity = 0.5; // the test sections' fibre volume fraction is 0.5

double fillTime(const Model& model, std::size_t node) {
    return model.step->value("fillTime", node, 0);
}

// `name` becomes the suffix of the generated test's name.
struct StripCase {
    StripKind kind;
    const char* name;
};

class StripFilling : public testing::TestWithParam<StripCase> {};

TEST_P(StripFilling, EachColumnFillsAtTheOneDimensionalTime) {
    const Material m;
    const int columns = 12;
    const double h = 0.01;
    Model model = strip(GetParam().kind, columns, h, m);
    ControlVolumeRtmSolver* solver = model.makeSolver();
    ASSERT_TRUE(solver->initialise());
    ASSERT_TRUE(solver->solve());
    // The fields belong to the step, so they can still be read after the solver has been
    // finalised.
    solver->finalise();

    const double dP = m.inletPressure - m.vacuum;
    // The time to fill the first column. With the front at column i, the pressure falls over a
    // distance of i * h, so that column takes i units, and column 3 is full after 1 + 2 + 3 = 6.
    const double unit = kPorosity * m.viscosity * h * h / (m.permeability * dP);
    // Keeps every time step far above the solver's 1e-9 s floor, which would otherwise distort the
    // fill times.
    ASSERT_GE(unit, 1e-2);
    for (std::size_t n = 0; n < model.mesh->nodeCount(); ++n) {
        // The column comes from the coordinate, so the check does not depend on how shell and
        // solid meshes number their nodes.
        const int i = static_cast<int>(std::lround(model.mesh->node(n)->x() / h));
        // Nodes of the last column own only half a cell. Column 12 therefore takes 6 units in
        // place of 12, after the 66 of the eleven before it: 72, which is 12 * 12 / 2.
        const double expected = i == columns ? unit * columns * columns / 2.0 : unit * i * (i + 1) / 2.0;
        if (i == 0)
            EXPECT_EQ(fillTime(model, n), 0.0);
        else
            EXPECT_NEAR(fillTime(model, n), expected, 1e-6 * expected) << "node " << n << ", column " << i;
    }
    const double length = columns * h;
    // The same 72 units, written with the full length of the strip: the step's time must stop at
    // the moment the last column is full.
    EXPECT_NEAR(model.step->value("time", 0, 0),
                kPorosity * m.viscosity * length * length / (2 * m.permeability * dP),
                1e-6 * unit * columns * columns);
    EXPECT_TRUE(model.project->solver().contains(0, "Domain completely filled. Stopping solver."));
}

INSTANTIATE_TEST_SUITE_P(Elements, StripFilling,
                         testing::Values(StripCase{StripKind::Quad, "Quad4"},
                                         StripCase{StripKind::Hexa, "Hexa8"}),
                         [](const auto& info) { return std::string(info.param.name); });

double radialFillTime(int radial, int around) {
    const Material m;
    Model model = quarterAnnulus(radial, around, 0.01, 0.1, m, false);
    ControlVolumeRtmSolver* solver = model.makeSolver();
    // EXPECT is used because ASSERT returns without a value, which a function returning double
    // does not allow.
    EXPECT_TRUE(solver->initialise());
    EXPECT_TRUE(solver->solve());
    return model.step->value("time", 0, 0);
}

TEST(RadialFilling, TotalFillTimeConvergesToTheRadialSolution) {
    const Material m;
    const double r0 = 0.01, r = 0.1, dP = m.inletPressure - m.vacuum;
    // Time for a front driven by a constant pressure difference to travel from radius r0 to r,
    // where the pressure behind it falls with the logarithm of the radius.
    const double exact = kPorosity * m.viscosity / (4 * m.permeability * dP) *
                         (2 * r * r * std::log(r / r0) - r * r + r0 * r0);
    // An infinite start lets the coarsest mesh pass its comparison whatever its error is. Each
    // later mesh has to more than halve the error of the one before.
    double previousError = INFINITY;
    for (const int n : {8, 16, 32}) {
        const double error = std::fabs(radialFillTime(n, n) - exact) / exact;
        EXPECT_LT(error, 0.5 * previousError) << n << " cells each way";
        previousError = error;
    }
    EXPECT_LT(previousError, 0.02);
}

// -- The rules of one iteration --

TEST(ControlVolumeSolver, InitialFrameHasOnlyTheInletFilled) {
    Model model = strip(StripKind::Quad, 4, 0.01, Material{});
    ControlVolumeRtmSolver* solver = model.makeSolver();
    ASSERT_TRUE(solver->initialise());
    for (std::size_t n = 0; n < model.mesh->nodeCount(); ++n)
        EXPECT_EQ(model.step->value("fillFactor", n, 0), model.mesh->node(n)->x() == 0.0 ? 1.0 : 0.0);
    // The fraction counts nodes, not volume: 2 inlet nodes of 10. By volume the inlet column would
    // make up only an eighth of the strip.
    EXPECT_EQ(solver->filledFraction(), 2.0 / 10.0);
}

TEST(ControlVolumeSolver, OneTimeStepFillsExactlyTheFastestNodes) {
    Model model = strip(StripKind::Quad, 4, 0.01, Material{});
    ControlVolumeRtmSolver* solver = model.makeSolver();
    ASSERT_TRUE(solver->initialise());
    // The time step is derived from the flow rates, so these have to be computed first.
    solver->computeFlowRates();
    const double dt = solver->computeTimeStep();
    ASSERT_TRUE(std::isfinite(dt));
    model.step->setValue("time", dt, 0, 0);
    solver->updateFillFactors(dt);
    for (std::size_t n = 0; n < model.mesh->nodeCount(); ++n) {
        const double x = model.mesh->node(n)->x();
        // 0.015 lies halfway between columns 1 and 2. The comparison with 1.0 is exact: a node
        // that limits the step must end up full, not short of it by rounding.
        EXPECT_EQ(model.step->value("fillFactor", n, 0), x < 0.015 ? 1.0 : 0.0) << "node " << n;
        // Only column 1 gets a fill time. The inlet was full from the start and keeps 0, as do the
        // nodes not reached.
        EXPECT_EQ(model.step->value("fillTime", n, 0), x > 0.0 && x < 0.015 ? dt : 0.0);
        EXPECT_EQ(solver->dualMesh()->isBuilt(model.mesh->node(n)), false) << "filled or not reached yet";
    }
}

TEST(ControlVolumeSolver, ThresholdSnapsANodeToFilled) {
    for (const double threshold : {1.0, 0.9}) {
        Material m;
        m.threshold = threshold;
        Model model = strip(StripKind::Quad, 4, 0.01, m);
        ControlVolumeRtmSolver* solver = model.makeSolver();
        ASSERT_TRUE(solver->initialise());
        solver->computeFlowRates();
        const double dt = solver->computeTimeStep();
        // Stopping at 95% of the step leaves column 1 at 0.95, which is below a threshold of 1.0
        // but above one of 0.9.
        model.step->setValue("time", 0.95 * dt, 0, 0);
        solver->updateFillFactors(0.95 * dt);
        const double expected = threshold == 1.0 ? 0.95 : 1.0;
        EXPECT_NEAR(model.step->value("fillFactor", 1, 0), expected, 1e-12) << "threshold " << threshold;
        // A fill time is recorded only once the node counts as filled.
        EXPECT_EQ(model.step->value("fillTime", 1, 0), threshold == 1.0 ? 0.0 : 0.95 * dt);
        // A partly filled node adds nothing to the fraction: 2 of 10 nodes without the snap, 4 of
        // 10 with it.
        EXPECT_DOUBLE_EQ(solver->filledFraction(), threshold == 1.0 ? 0.2 : 0.4);
    }
}

TEST(ControlVolumeSolver, TimeStepBelowTheFloorAdvancesByTheFloor) {
    Material m;
    m.permeability = 1.0; // the first column would fill in 5e-11 s
    Model model = strip(StripKind::Quad, 3, 0.01, m);
    // One iteration is enough to see the floor. The criterion also makes solve return true
    // although the strip is not full.
    model.step->addTerminator(std::make_unique<brtm::fem::cv::MaxIteration>(1));
    ControlVolumeRtmSolver* solver = model.makeSolver();
    ASSERT_TRUE(solver->initialise());
    ASSERT_TRUE(solver->solve());
    EXPECT_EQ(model.step->value("time", 0, 0), 1e-9);
    // The floor is twenty times the 5e-11 s needed, yet the fill factor stops at 1.
    EXPECT_EQ(model.step->value("fillFactor", 1, 0), 1.0);
}

TEST(ControlVolumeSolver, OutflowGivesNoFlowRateAndBreaksOffTheStep) {
    Material m;
    m.vacuum = 2e5; // above the inlet pressure: resin would flow back
    Model model = strip(StripKind::Quad, 3, 0.01, m);
    ControlVolumeRtmSolver* solver = model.makeSolver();
    ASSERT_TRUE(solver->initialise());
    solver->computeFlowRates();
    // The reversed flow is cut to zero rather than stored as negative rates. With no node filling
    // there is no time step to take, hence the NaN.
    for (std::size_t n = 0; n < model.mesh->nodeCount(); ++n)
        EXPECT_EQ(model.step->value("flowRate", n, 0), 0.0);
    EXPECT_TRUE(std::isnan(solver->computeTimeStep()));

    // solve breaks off before the first time step, so the fill factors are unchanged and the
    // logged injection time is still 0.
    EXPECT_FALSE(solver->solve());
    EXPECT_EQ(model.step->value("fillFactor", 1, 0), 0.0);
    EXPECT_TRUE(model.project->solver().contains(2, "An error occurred computing Time Step for the next "
                                                    "iteration. This may be due to unfeasible material "
                                                    "properties or badly defined meshes. Solver is dumping "
                                                    "solution at iteration 1 in file and exiting."));
    EXPECT_TRUE(model.project->solver().contains(
        2, "Simulation interruped at iteration 1. Injection time at interruption is 0."));
}

TEST(ControlVolumeSolver, VelocityIsZeroWhereNoNodeIsFilled) {
    Model model = strip(StripKind::Quad, 3, 0.01, Material{});
    ControlVolumeRtmSolver* solver = model.makeSolver();
    ASSERT_TRUE(solver->initialise());
    ASSERT_TRUE(solver->computeVelocities());
    const Material m;
    // Darcy's law over one cell: column 1 is not filled yet, so the whole pressure falls within
    // the first element. The vacuum is left out, so the formula relies on its default being 0.
    const double expected = m.permeability / m.viscosity * m.inletPressure / 0.01;
    EXPECT_NEAR(model.step->value("velocity", 0, 0), expected, 1e-9 * expected) << "the element at the inlet";
    for (std::size_t e = 1; e < model.mesh->elementCount(); ++e)
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(model.step->value("velocity", e, k), 0.0) << "element " << e;
}

TEST(ControlVolumeSolver, ParallelVelocitiesAreTheSerialOnes) {
    // Enough elements for the parallel loop; the inlet is the left edge, the rest still at vacuum.
    const Material m;
    Model model;
    // 64 by 40 cells give 2560 elements and rows of 65 nodes, so the left edge consists of the
    // nodes 0, 65, 130 and so on.
    model.mesh = testmesh::shellGrid(64, 40, testmesh::distorted(64, 40, 0, 0.01, 0.2), false,
                                     testmesh::isotropic(m.permeability));
    model.step = makeStep(model.mesh.get(), m);
    std::vector<int> inlet;
    for (int j = 0; j <= 40; ++j)
        inlet.push_back(j * 65);
    addInlet(*model.step, inlet, m.inletPressure);
    ControlVolumeRtmSolver* solver = model.makeSolver();
    ASSERT_TRUE(solver->initialise());
    ASSERT_TRUE(solver->computeVelocities());
    std::size_t moving = 0;
    for (std::size_t e = 0; e < model.mesh->elementCount(); ++e) {
        // Elements are numbered row by row, 64 to a row.
        const bool atInlet = e % 64 == 0;
        arma::vec v;
        solver->pressureSolver()->elementVelocity(*model.mesh->element(e), v);
        // Exact equality is intended: each element is computed on its own, so the split over
        // threads may not change a single bit.
        for (std::size_t k = 0; k < 3; ++k)
            ASSERT_EQ(model.step->value("velocity", e, k), atInlet ? v(k) : 0.0) << "element " << e;
        moving += atInlet && v(0) > 0 ? 1 : 0;
    }
    // One moving element in each of the 40 rows, which also guards against a comparison of nothing
    // but zeros.
    EXPECT_EQ(moving, 40u);
}

TEST(ControlVolumeSolver, AMouldOfInletsOnlyIsCompleteAtOnce) {
    Model model = strip(StripKind::Quad, 1, 0.01, Material{});
    model.step.reset();
    model.step = makeStep(model.mesh.get(), Material{});
    // A strip of one cell has four nodes, and all of them are inlets, so nothing is left to fill.
    addInlet(*model.step, {0, 1, 2, 3}, 1e5);
    ControlVolumeRtmSolver* solver = model.makeSolver();
    ASSERT_TRUE(solver->initialise());
    EXPECT_TRUE(solver->solve());
    EXPECT_TRUE(model.project->solver().contains(0, "Domain completely filled. Stopping solver."));
    EXPECT_TRUE(model.project->solver().contains(
        0, "Simulation successfully completed at iteration 1. Total injection time is 0."));
}

TEST(ControlVolumeSolver, ViscosityChangeKeepsThePressureAndFollowsTheVelocity) {
    // The viscosity doubles while the first column fills; each time step takes the viscosity at
    // its start and ends at the table's breakpoints, so the first column fills half at mu and half
    // at 2 mu, and the later columns take twice as long.
    Material m;
    // The unit is taken at the starting viscosity of 0.1.
    const double unit = kPorosity * m.viscosity * 1e-4 / (m.permeability * m.inletPressure);
    Model model = strip(StripKind::Quad, 4, 0.01, m);
    // The table holds one value per time, so the jump is written as a ramp 1e-9 s long. The new
    // step also replaces the one made by strip, inlet included, which is why the inlet is added
    // again.
    model.step = makeStep(model.mesh.get(), m, {{0.0, 0.1}, {0.5 * unit, 0.1}, {0.5 * unit + 1e-9, 0.2}});
    addInlet(*model.step, {0, 5}, m.inletPressure);
    ControlVolumeRtmSolver* solver = model.makeSolver();
    ASSERT_TRUE(solver->initialise());
    ASSERT_TRUE(solver->solve());
    // Column 1 at 0.5 + 1 unit; column 2 then takes 4 units at 2 mu, column 3 six more.
    EXPECT_NEAR(model.step->value("fillTime", 1, 0), 1.5 * unit, 1e-6 * unit);
    EXPECT_NEAR(model.step->value("fillTime", 2, 0), 5.5 * unit, 1e-6 * unit);
    EXPECT_NEAR(model.step->value("fillTime", 3, 0), 11.5 * unit, 1e-6 * unit);
}

TEST(ControlVolumeSolver, InletPressureHistoryDrivesEverySolveAfterTheStart) {
    // 1 bar at time 0, 2 bar from 1e-12 s on: the first time step ends at that breakpoint (or
    // rather at the 1e-9 s floor), every later one runs at 2 bar, which fills a column in half
    // the time.
    Model constant = strip(StripKind::Quad, 4, 0.01, Material{});
    ASSERT_TRUE(constant.makeSolver()->initialise());
    ASSERT_TRUE(constant.step->solver()->solve());

    Model history = strip(StripKind::Quad, 4, 0.01, Material{});
    // A fresh step is needed: the one from strip already carries a constant inlet, which would act
    // alongside the history.
    history.step = makeStep(history.mesh.get(), Material{});
    history.step->addBoundaryCondition(std::make_unique<brtm::fem::VariableBoundaryCondition>(
        brtm::fem::AmplitudeTable{{0.0, 1e5}, {1e-12, 2e5}}, brtm::fem::DegreesOfFreedom({0, 5})));
    ASSERT_TRUE(history.makeSolver()->initialise());
    ASSERT_TRUE(history.step->solver()->solve());

    // The floor step at 1 bar fills half of what 1e-9 s at 2 bar would: 0.5e-9 s later.
    const double first = fillTime(constant, 1);
    // Nodes 1 to 4 are one row along the strip, one for each column. Twice the pressure halves
    // every fill time, also that of the half-size last column, so the delay from the first step is
    // the same for all four.
    for (std::size_t node = 1; node <= 4; ++node)
        EXPECT_NEAR(fillTime(history, node), fillTime(constant, node) / 2.0 + 0.5e-9, 1e-9 * first)
            << "node " << node;
}

} // namespace
