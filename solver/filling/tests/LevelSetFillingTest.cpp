// The level-set solver against closed forms: one-dimensional filling of a triangle strip (front at
// sqrt(2 K dP t / (phi mu)), also under a rising viscosity), radial injection into a quarter
// annulus and the filled pore volume against the injected volume; then the frames of its loop and
// the rules of one iteration.
#include "FilledVolume.h"
#include "FillingTestSupport.h"

#include <brtm/fem/IDataField.h>
#include <brtm/fem/cv/LevelSetRtmSolver.h>
#include <brtm/results/ResultFields.h>
#include <brtm/results/ResultModel.h>
#include <brtm/results/ResultWriter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <sstream>

namespace {

using namespace fillingtest;
using brtm::fem::cv::LevelSetRtmSolver;
namespace drv = brtm::fem::drv;

constexpr double kPorosity = 0.5; // the test sections' fibre volume fraction is 0.5

// What a writer was given at one frame: component 0 of each result, by result name.
struct Frame {
    std::string step;
    double time;
    std::size_t index;
    std::vector<std::string> results;
    std::map<std::string, std::vector<double>> values;

    const std::vector<double>& levelSet() const { return values.at("Flow Front Level Set"); }
};

// Keeps its frames in memory, with the output control of the result writers.
class FrameRecorder final : public drv::ResultWriter {
public:
    FrameRecorder(std::vector<Frame>& frames, int mask, std::uint64_t frequency)
        : ResultWriter("/memory/model.bdk.rec", mask, frequency, 0.0, 0.0), frames_(frames) {}
    bool open() override { return true; }
    bool close() override { return true; }
    bool beginStep(const drv::IResultStep* step) override {
        step_ = step->description();
        return true;
    }
    bool endStep() override { return true; }
    bool beginFrame(const drv::IResultFrame* frame, std::size_t index) override {
        countFrame();
        frames_.push_back({step_, frame->time(), index, {}, {}});
        return true;
    }
    bool endFrame() override { return true; }
    bool beginResult(const drv::IResult* result) override {
        frames_.back().results.push_back(result->name());
        return true;
    }
    bool endResult() override { return true; }
    bool writeField(const drv::IResultField* field) override {
        std::vector<double>& values = frames_.back().values[frames_.back().results.back()];
        const std::size_t n = field->nodalCount() ? field->nodalCount() : field->elementCount();
        for (std::size_t i = 0; i < n; ++i)
            values.push_back(field->value(i, 0));
        return true;
    }
    bool endField() override { return true; }

private:
    std::vector<Frame>& frames_;
    std::string step_;
};

constexpr int kLevelSetAndPressure = 0x21;

void record(Model& model, std::vector<Frame>& frames, int mask = kLevelSetAndPressure,
            std::uint64_t frequency = 1) {
    model.step->addWriter(std::make_unique<FrameRecorder>(frames, mask, frequency));
}

LevelSetRtmSolver* makeSolver(Model& model) {
    auto solver = std::make_unique<LevelSetRtmSolver>(model.project.get(), model.step.get());
    auto* raw = solver.get();
    model.step->setSolver(std::move(solver));
    return raw;
}

// The solve, with the lines it writes to the standard output stream.
struct Solved {
    bool ok;
    std::string console;
};

Solved solve(LevelSetRtmSolver& solver) {
    testing::internal::CaptureStdout();
    const bool ok = solver.solve();
    return {ok, testing::internal::GetCapturedStdout()};
}

// Where the linear interpolation of phi along nodes ordered by distance first crosses 0.
double frontAlong(const std::vector<std::pair<double, double>>& distanceAndPhi) {
    for (std::size_t k = 1; k < distanceAndPhi.size(); ++k) {
        const auto [d0, p0] = distanceAndPhi[k - 1];
        const auto [d1, p1] = distanceAndPhi[k];
        if (p0 <= 0.0 && p1 > 0.0)
            return d0 + (d1 - d0) * (-p0) / (p1 - p0);
    }
    return distanceAndPhi.back().second <= 0.0 ? distanceAndPhi.back().first : distanceAndPhi.front().first;
}

// -- Closed forms --

// The pressure sees the filled region up to the last filled node, so its front lies up to one
// node spacing h ahead of the level set's: the front speed is c / x_p with x_f <= x_p <= x_f + h
// (c = K dP / (phi mu)), and the front stays within h behind the exact one. The explicit step
// adds about a quarter of h: the front moves in jumps of that size when a node fills, and the last
// node of the strip fills late. The seeds start one node spacing ahead of the inlet, so the
// reduced fill time lies between (L^2 - h^2) / (2c) and (L + 1.25 h)^2 / (2c).
struct StripCase {
    const char* name;
    brtm::fem::AmplitudeTable viscosity;
    // t -> the integral of mu0 / mu from 0 to t, for x^2 = 2 (K dP / (phi mu0)) of it
    double (*reducedTime)(double);
};

constexpr double kViscosity = 0.1;

const StripCase stripCases[] = {
    {"constant viscosity", {{0.0, kViscosity}}, [](double t) { return t; }},
    // mu = mu0 (1 + t / 2500): the integral is 2500 ln(1 + t / 2500)
    {"rising viscosity",
     {{0.0, kViscosity}, {10000.0, 5 * kViscosity}},
     [](double t) { return 2500.0 * std::log1p(t / 2500.0); }},
};

TEST(LevelSetFilling, StripFrontFollowsTheSquareRootLaw) {
    for (const StripCase& c : stripCases) {
        SCOPED_TRACE(c.name);
        const Material m;
        const int columns = 40;
        const double h = 0.025, length = columns * h;
        Model model = strip(StripKind::Tria, columns, h, m);
        model.step = makeStep(model.mesh.get(), m, c.viscosity);
        std::vector<int> inlet{0, columns + 1};
        addInlet(*model.step, inlet, m.inletPressure);
        std::vector<Frame> frames;
        record(model, frames);
        LevelSetRtmSolver* solver = makeSolver(model);
        ASSERT_TRUE(solver->initialise());
        ASSERT_TRUE(solve(*solver).ok);

        const double rate = 2 * m.permeability * (m.inletPressure - m.vacuum) / (kPorosity * kViscosity);
        ASSERT_GT(frames.size(), 2u * columns);
        for (const Frame& f : frames) {
            std::vector<std::pair<double, double>> row;
            for (std::size_t n = 0; n <= static_cast<std::size_t>(columns); ++n)
                row.emplace_back(model.mesh->node(n)->x(), f.levelSet()[n]);
            EXPECT_NEAR(frontAlong(row), std::sqrt(rate * c.reducedTime(f.time)), 1.25 * h)
                << "iteration " << f.index << ", time " << f.time;
        }
        const double reduced = c.reducedTime(model.step->value("time", 0, 0));
        EXPECT_GE(reduced, (length * length - h * h) / rate);
        EXPECT_LE(reduced, (length + 1.25 * h) * (length + 1.25 * h) / rate);
        EXPECT_TRUE(model.project->solver().contains(0, "Domain completely filled. Stopping solver."));
    }
}

struct RadialRun {
    Model model;
    std::vector<Frame> frames;
    double fillTime;
};

constexpr double kInner = 0.01, kOuter = 0.1;

void runRadial(int radial, int around, RadialRun& run) {
    run.model = quarterAnnulus(radial, around, kInner, kOuter, Material{}, true);
    record(run.model, run.frames);
    LevelSetRtmSolver* solver = makeSolver(run.model);
    ASSERT_TRUE(solver->initialise());
    ASSERT_TRUE(solve(*solver).ok);
    run.fillTime = run.model.step->value("time", 0, 0);
}

// t(r_f) = phi mu / (4 K dP) (2 r_f^2 ln(r_f / r0) - r_f^2 + r0^2)
double radialTime(double rf) {
    const Material m;
    return kPorosity * m.viscosity / (4 * m.permeability * (m.inletPressure - m.vacuum)) *
           (2 * rf * rf * std::log(rf / kInner) - rf * rf + kInner * kInner);
}

// The front lags by up to a node spacing, as on the strip, and the graded cells grow with r: the
// fill time comes within a few per cent at 24 cells and closer with every refinement, and the
// front stays round.
TEST(LevelSetFilling, RadialFrontIsRoundAndConvergesToTheRadialSolution) {
    double previousError = INFINITY;
    for (const int n : {12, 24}) {
        SCOPED_TRACE(n);
        RadialRun run;
        runRadial(n, 2 * n / 3, run);
        const double error = std::fabs(run.fillTime - radialTime(kOuter)) / radialTime(kOuter);
        EXPECT_LT(error, 0.75 * previousError);
        previousError = error;

        const int around = 2 * n / 3;
        for (const Frame& f : run.frames) {
            double lo = INFINITY, hi = 0.0;
            for (int j = 0; j <= around; ++j) {
                std::vector<std::pair<double, double>> ray;
                for (int i = 0; i <= n; ++i) {
                    const auto node = static_cast<std::size_t>(j * (n + 1) + i);
                    const auto& p = *run.model.mesh->node(node);
                    ray.emplace_back(std::hypot(p.x(), p.y()), f.levelSet()[node]);
                }
                lo = std::min(lo, frontAlong(ray));
                hi = std::max(hi, frontAlong(ray));
            }
            // Within one cell of the graded mesh.
            EXPECT_LT(hi - lo, hi * std::log(kOuter / kInner) / n) << "iteration " << f.index;
        }
    }
    EXPECT_LT(previousError, 0.05);
}

// The flux out of the inlet nodes, (K p)_i summed, over each time step against the growth of the
// pore volume where phi <= 0. A level set does not conserve volume exactly; it comes within the
// lag of the front, 2 % on this mesh.
TEST(LevelSetFilling, FilledVolumeIsTheInjectedVolume) {
    const int radial = 48, around = 32;
    RadialRun run;
    runRadial(radial, around, run);
    const brtm::mesh::IMesh& mesh = *run.model.mesh;
    const brtm::mtr::Sparse<double>& k =
        static_cast<LevelSetRtmSolver*>(run.model.step->solver())->pressureSolver()->matrix();
    const double initial = filledVolume(mesh, run.frames[0].levelSet());
    const double total = filledVolume(mesh, std::vector<double>(mesh.nodeCount(), -1.0)) - initial;
    double injected = 0.0;
    for (std::size_t n = 1; n < run.frames.size(); ++n) {
        const auto flux = k.multiply(run.frames[n - 1].values.at("Pore Pressure").data());
        for (int j = 0; j <= around; ++j)
            injected += flux[static_cast<std::size_t>(j * (radial + 1))] *
                        (run.frames[n].time - run.frames[n - 1].time);
        const double filled = filledVolume(mesh, run.frames[n].levelSet()) - initial;
        if (injected > 0.05 * total) {
            EXPECT_NEAR(filled / injected, 1.0, 0.08) << "iteration " << run.frames[n].index;
        }
    }
    EXPECT_NEAR(injected / total, 1.0, 0.02);
}

// -- Frames of the loop --

Model smallStrip(int columns = 6, const Material& m = Material{}) {
    return strip(StripKind::Tria, columns, 0.01, m);
}

TEST(LevelSetFilling, WritesNoFrameBeforeTheStart) {
    Model model = smallStrip();
    std::vector<Frame> everyIteration, forcedOnly;
    record(model, everyIteration, 0x2D, 1);
    record(model, forcedOnly, 0x2D, 0);
    LevelSetRtmSolver* solver = makeSolver(model);
    ASSERT_TRUE(solver->initialise());
    ASSERT_TRUE(solve(*solver).ok);

    // The state at iteration 0 is offered like any other, not forced: a writer that only takes
    // forced frames gets the last one alone.
    ASSERT_EQ(forcedOnly.size(), 1u);
    const double end = model.step->value("time", 0, 0);
    EXPECT_EQ(forcedOnly[0].time, end);
    ASSERT_FALSE(everyIteration.empty());
    EXPECT_EQ(everyIteration.front().index, 0u);
    EXPECT_EQ(everyIteration.front().time, 0.0);
    EXPECT_EQ(everyIteration.back().index, forcedOnly[0].index);
    EXPECT_EQ(everyIteration.size(), forcedOnly[0].index + 1);
    EXPECT_EQ(everyIteration.front().results,
              (std::vector<std::string>{"Pore Pressure", "Darcean Velocity", "Fill Factor",
                                        "Flow Front Level Set"}));

    const std::vector<std::string> progress = model.project->progress().texts(0);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front().rfind("Iteration      0. Injection time        0 (", 0), 0u)
        << progress.front();
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "Simulation successfully completed at iteration %zu. Total injection "
                  "time is %g.",
                  forcedOnly[0].index, end);
    EXPECT_TRUE(model.project->solver().contains(0, expected));
}

// A viscosity that cannot be read after the start makes the second pressure solve fail: the step
// breaks off with one more frame at minus the injection time, showing the last good pressure.
TEST(LevelSetFilling, BrokenOffStepDumpsAFrameAtMinusTheInjectionTime) {
    Material m;
    Model model = smallStrip();
    model.step =
        makeStep(model.mesh.get(), m, {{0.0, m.viscosity}, {1e-6, m.viscosity}, {50.0, std::nan("")}});
    addInlet(*model.step, {0, 7}, m.inletPressure);
    std::vector<Frame> frames;
    record(model, frames);
    LevelSetRtmSolver* solver = makeSolver(model);
    ASSERT_TRUE(solver->initialise());
    EXPECT_FALSE(solve(*solver).ok);

    ASSERT_EQ(frames.size(), 2u);
    const double time = model.step->value("time", 0, 0);
    EXPECT_GT(time, 0.0);
    EXPECT_EQ(frames[0].time, 0.0);
    EXPECT_EQ(frames[1].index, 1u);
    EXPECT_EQ(frames[1].time, -time);
    EXPECT_EQ(frames[1].values.at("Pore Pressure"), frames[0].values.at("Pore Pressure"));
    char interrupted[128];
    std::snprintf(interrupted, sizeof interrupted,
                  "Simulation interruped at iteration 1. Injection time at interruption is %g.", time);
    EXPECT_EQ(
        model.project->solver().texts(2),
        (std::vector<std::string>{"An error occurred while solving the pressure field. Solver is dumping "
                                  "solution at iteration 1 on file and exiting.",
                                  interrupted}));
}

struct StandStillCase {
    const char* name;
    double inletPressure;
    bool withInlet;
};

// With no flow at the front (inlet at the vacuum pressure) or no filled region at all, no front
// edge gives a time step: the step breaks off at once instead of advancing by the largest double
// for ever.
TEST(LevelSetFilling, FrontWithoutFlowBreaksOffTheStep) {
    for (const StandStillCase& c :
         {StandStillCase{"inlet at vacuum", 0.0, true}, StandStillCase{"no inlet", 1e5, false}}) {
        SCOPED_TRACE(c.name);
        const Material m;
        Model model = smallStrip();
        model.step = makeStep(model.mesh.get(), m);
        if (c.withInlet)
            addInlet(*model.step, {0, 7}, c.inletPressure);
        std::vector<Frame> frames;
        record(model, frames);
        LevelSetRtmSolver* solver = makeSolver(model);
        ASSERT_TRUE(solver->initialise());
        EXPECT_FALSE(solve(*solver).ok);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_TRUE(std::signbit(frames[1].time)) << "minus the injection time 0";
        EXPECT_TRUE(model.project->solver().contains(
            2,
            "An error occurred computing Time Step for the next iteration. This may be due to unfeasible "
            "material properties or badly defined meshes. Solver is dumping solution at iteration 0 in file "
            "and exiting."));
        EXPECT_TRUE(model.project->solver().contains(
            2, "Simulation interruped at iteration 0. Injection time at interruption is 0."));
    }
}

TEST(LevelSetFilling, AMouldOfInletsOnlyIsCompleteAtOnce) {
    const Material m;
    Model model = smallStrip(1);
    model.step = makeStep(model.mesh.get(), m);
    addInlet(*model.step, {0, 1, 2, 3}, m.inletPressure);
    std::vector<Frame> frames;
    record(model, frames, 0x28);
    LevelSetRtmSolver* solver = makeSolver(model);
    ASSERT_TRUE(solver->initialise());
    EXPECT_TRUE(solve(*solver).ok);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].values.at("Fill Factor"), std::vector<double>(4, 1.0));
    EXPECT_TRUE(model.project->solver().contains(
        0, "Simulation successfully completed at iteration 0. Total injection time is 0."));
}

TEST(LevelSetFilling, TimeStepBelowTheFloorAdvancesByTheFloor) {
    Material m;
    m.permeability = 1.0;
    Model model = smallStrip(3, m);
    model.step->addTerminator(std::make_unique<brtm::fem::cv::MaxIteration>(1));
    LevelSetRtmSolver* solver = makeSolver(model);
    ASSERT_TRUE(solver->initialise());
    ASSERT_TRUE(solve(*solver).ok);
    EXPECT_EQ(model.step->value("time", 0, 0), 1e-9);
    EXPECT_EQ(model.step->value("deltaTime", 0, 0), 1e-9);
}

// Each node's fill time is when its level set reached 0, interpolated within the step: 0 for the
// inlet and its neighbours, then t(x) = phi mu x^2 / (2 K dP) along the strip, within 10 % beyond
// a fifth of its length.
TEST(LevelSetFilling, FillTimesFollowTheSquareRootLaw) {
    const Material m;
    const int columns = 80;
    const double h = 0.0125, length = columns * h;
    Model model = strip(StripKind::Tria, columns, h, m);
    std::vector<Frame> frames;
    record(model, frames, 0x10);
    LevelSetRtmSolver* solver = makeSolver(model);
    ASSERT_TRUE(solver->initialise());
    ASSERT_TRUE(solve(*solver).ok);
    ASSERT_EQ(frames.back().step, "Fill Times");
    const std::vector<double>& times = frames.back().values.at("Fill Times");
    ASSERT_EQ(times.size(), model.mesh->nodeCount());
    const double rate = 2 * m.permeability * (m.inletPressure - m.vacuum) / (kPorosity * m.viscosity);
    const double end = model.step->value("time", 0, 0);
    for (std::size_t n = 0; n < model.mesh->nodeCount(); ++n) {
        const double x = model.mesh->node(n)->x();
        if (x <= h) {
            EXPECT_EQ(times[n], 0.0) << "node " << n;
            continue;
        }
        EXPECT_GT(times[n], 0.0) << "node " << n;
        EXPECT_LE(times[n], end) << "node " << n;
        if (x >= 0.2 * length) {
            EXPECT_NEAR(times[n], x * x / rate, 0.1 * x * x / rate) << "node " << n << " at x = " << x;
        }
    }
    // Later along the strip, later filled.
    for (std::size_t n = 2; n <= static_cast<std::size_t>(columns); ++n)
        EXPECT_GT(times[n], times[n - 1]) << "node " << n;
}

// On a 6 x 6 plate of triangles gated at a corner, and on a distorted grid gated along one edge,
// the filled region only grows: no node that was filled turns dry (and is held at the vacuum) in a
// later frame, the gate stays filled and the filled fraction never falls.
TEST(LevelSetFilling, FilledRegionNeverShrinks) {
    const Material m;
    struct PlateCase {
        const char* name;
        int nx, ny;
        testmesh::Placement place;
        bool edgeGate;
    };
    const PlateCase cases[] = {
        {"6 x 6 plate, corner gate", 6, 6, testmesh::regular(0.01, 0.01, 0), false},
        {"distorted 16 x 12, edge gate", 16, 12, testmesh::distorted(16, 12, 0, 0.01, 0.3), true}};
    for (const PlateCase& c : cases) {
        SCOPED_TRACE(c.name);
        Model model;
        model.mesh = testmesh::shellGrid(c.nx, c.ny, c.place, true, testmesh::isotropic(m.permeability));
        model.step = makeStep(model.mesh.get(), m);
        std::vector<int> inlet{0};
        if (c.edgeGate)
            for (int j = 1; j <= c.ny; ++j)
                inlet.push_back(j * (c.nx + 1));
        addInlet(*model.step, inlet, m.inletPressure);
        std::vector<Frame> frames;
        record(model, frames, 0x28);
        LevelSetRtmSolver* solver = makeSolver(model);
        ASSERT_TRUE(solver->initialise());
        ASSERT_TRUE(solve(*solver).ok);
        ASSERT_GT(frames.size(), 3u);
        for (std::size_t f = 1; f < frames.size(); ++f) {
            const std::vector<double>& now = frames[f].values.at("Fill Factor");
            const std::vector<double>& before = frames[f - 1].values.at("Fill Factor");
            for (std::size_t n = 0; n < now.size(); ++n)
                EXPECT_GE(now[n], before[n]) << "node " << n << ", iteration " << frames[f].index;
            for (const int i : inlet)
                EXPECT_LE(frames[f].levelSet()[static_cast<std::size_t>(i)], 0.0) << "gate node " << i;
        }
        const std::vector<std::string> progress = model.project->progress().texts(0);
        double last = -1.0;
        for (const std::string& line : progress) {
            const double filled = std::stod(line.substr(line.find('(') + 1));
            EXPECT_GE(filled, last) << line;
            last = filled;
        }
        EXPECT_EQ(last, 100.0);
    }
}

// 1,000 Pa at t = 0 rising to 1 bar at 10 s: no time step of either solver crosses the ramp's end
// (a first step sized at 1,000 Pa once ran to 50 s), and within the ramp no step lets the gate
// pressure grow by more than a quarter.
TEST(LevelSetFilling, NoTimeStepCrossesABreakpointOfTheInletHistory) {
    for (const bool levelSet : {true, false}) {
        SCOPED_TRACE(levelSet ? "level set" : "control volume");
        const Material m;
        Model model = strip(StripKind::Tria, 20, 0.01, m);
        model.step = makeStep(model.mesh.get(), m);
        model.step->addBoundaryCondition(std::make_unique<brtm::fem::VariableBoundaryCondition>(
            brtm::fem::AmplitudeTable{{0.0, 1e3}, {10.0, 1e5}}, brtm::fem::DegreesOfFreedom({0, 21})));
        std::vector<Frame> frames;
        record(model, frames, 0x1);
        if (levelSet)
            ASSERT_TRUE(makeSolver(model)->initialise());
        else
            ASSERT_TRUE(model.makeSolver()->initialise());
        testing::internal::CaptureStdout();
        ASSERT_TRUE(model.step->solver()->solve());
        testing::internal::GetCapturedStdout();
        bool atTen = false;
        for (std::size_t f = 1; f < frames.size() && frames[f].step == "Transient Solution"; ++f) {
            const double t0 = frames[f - 1].time, t1 = frames[f].time;
            EXPECT_FALSE(t0 < 10.0 - 1e-9 && t1 > 10.0 + 1e-9) << t0 << " to " << t1;
            atTen = atTen || std::fabs(t1 - 10.0) < 1e-9;
            if (t1 <= 10.0) {
                EXPECT_LE(1e3 + 9.9e3 * t1, 1.25 * (1e3 + 9.9e3 * t0) + 1e-6) << t0 << " to " << t1;
            }
        }
        EXPECT_TRUE(atTen);
    }
}

// -- One iteration --

// A 4 x 3 grid of unit squares split along (i, j)-(i + 1, j + 1); node (i, j) has index 5 j + i.
Model grid(std::vector<int> inlet) {
    const Material m;
    Model model;
    model.mesh =
        testmesh::shellGrid(4, 3, testmesh::regular(1, 1, 0), true, testmesh::isotropic(m.permeability));
    model.step = makeStep(model.mesh.get(), m);
    if (!inlet.empty())
        addInlet(*model.step, std::move(inlet), m.inletPressure);
    return model;
}

// The inlet (1, 1) shares its triangles with (0, 0), (1, 0), (0, 1), (2, 1), (1, 2) and (2, 2).
TEST(LevelSetIteration, InitialLevelSetIsTheDistanceToTheInletsNeighbours) {
    Model model = grid({6});
    LevelSetRtmSolver* solver = makeSolver(model);
    ASSERT_TRUE(solver->initialise());
    solver->initialiseLevelSet();
    const std::pair<int, double> expected[] = {{6, -1.0},
                                               {0, 0.0},
                                               {1, 0.0},
                                               {5, 0.0},
                                               {7, 0.0},
                                               {11, 0.0},
                                               {12, 0.0},
                                               {2, 1.0},
                                               {3, std::sqrt(2.0)},
                                               {4, std::sqrt(5.0)},
                                               {19, std::sqrt(5.0)},
                                               {15, std::sqrt(2.0)}};
    for (const auto& [node, phi] : expected)
        EXPECT_DOUBLE_EQ(model.step->value("levelSet", static_cast<std::size_t>(node), 0), phi)
            << "node " << node;
    const auto free = solver->activeDegreesOfFreedom();
    EXPECT_EQ(std::vector<int>(free->ids(), free->ids() + free->size()),
              (std::vector<int>{0, 1, 5, 7, 11, 12}));
}

TEST(LevelSetIteration, WithoutInletEveryNodeStartsAtTheRootOfTheLargestDouble) {
    Model model = grid({});
    LevelSetRtmSolver* solver = makeSolver(model);
    ASSERT_TRUE(solver->initialise());
    solver->initialiseLevelSet();
    for (std::size_t n = 0; n < model.mesh->nodeCount(); ++n)
        EXPECT_EQ(model.step->value("levelSet", n, 0), std::sqrt(std::numeric_limits<double>::max()));
    EXPECT_NEAR(std::sqrt(std::numeric_limits<double>::max()), 1.34e154, 0.01e154);
    EXPECT_EQ(solver->activeDegreesOfFreedom()->size(), 0u);
}

// The solved extension and one "Vx(" line per node ahead of the front, each iteration, in a build
// that traces the extension; nothing on the console otherwise.
TEST(LevelSetIteration, WritesOneVelocityLinePerNodeAheadOfTheFrontOnlyWhenTracing) {
    Model model = smallStrip(6);
    model.step->addTerminator(std::make_unique<brtm::fem::cv::MaxIteration>(0));
    LevelSetRtmSolver* solver = makeSolver(model);
    ASSERT_TRUE(solver->initialise());
    const Solved run = solve(*solver);
    ASSERT_TRUE(run.ok);
    // Inlet column 0, seeds column 1: columns 2 to 6 lie ahead.
    std::istringstream lines(run.console);
    std::vector<int> nodes;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Vx(", 0) == 0)
            nodes.push_back(std::stoi(line.substr(3)));
    if (LevelSetRtmSolver::kTraceExtension)
        EXPECT_EQ(nodes, (std::vector<int>{2, 3, 4, 5, 6, 9, 10, 11, 12, 13}));
    else
        EXPECT_EQ(run.console, "");
    // The extended speed is positive and the velocity there points away from the inlet.
    for (const int n : {2, 3, 4, 5, 6, 9, 10, 11, 12, 13})
        EXPECT_GT(model.step->value("nVelocity", static_cast<std::size_t>(n), 0), 0.0) << "node " << n;
}

TEST(LevelSetIteration, ALevelSetAtOrBelowZeroIsFilled) {
    Model model = grid({6});
    LevelSetRtmSolver* solver = makeSolver(model);
    ASSERT_TRUE(solver->initialise());
    for (std::size_t n = 0; n < model.mesh->nodeCount(); ++n)
        model.step->setValue("levelSet", n % 2 ? 0.0 : -0.5, n, 0);
    EXPECT_EQ(solver->filledFraction(), 1.0);
    for (std::size_t n = 0; n < model.mesh->nodeCount(); ++n)
        EXPECT_EQ(model.step->value("fillFactor", n, 0), 1.0);
    model.step->setValue("levelSet", 1e-12, 19, 0);
    // Node (4, 3) belongs to the last square's two triangles.
    EXPECT_DOUBLE_EQ(solver->filledFraction(), 22.0 / 24.0);
    EXPECT_EQ(model.step->value("fillFactor", 19, 0), 0.0);
}

TEST(LevelSetIteration, VelocityIsZeroWhereNoNodeIsFilled) {
    const Material m;
    Model model = smallStrip(4);
    LevelSetRtmSolver* solver = makeSolver(model);
    ASSERT_TRUE(solver->initialise());
    solver->initialiseLevelSet();
    ASSERT_TRUE(solver->computeVelocities());
    // Column 0 joins the inlet to the seeds, still at vacuum; column 1 holds the seeds; nothing
    // beyond has a filled node.
    for (std::size_t e = 0; e < model.mesh->elementCount(); ++e) {
        arma::vec v;
        solver->pressureSolver()->elementVelocity(*model.mesh->element(e), v);
        const std::size_t column = e / 2;
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(model.step->value("velocity", e, k), column < 2 ? v(k) : 0.0) << "element " << e;
    }
    EXPECT_NEAR(model.step->value("velocity", 0, 0), m.permeability / m.viscosity * m.inletPressure / 0.01,
                1e-6);
}

// Enough elements for the parallel loops (velocity extension, velocity result, initial level
// set): each element writes its own row, so one thread and four give the same numbers.
TEST(LevelSetIteration, ParallelLoopsGiveTheSerialResults) {
    const Material m;
    const auto iterate = [&m](int threads, std::vector<double>& nodal, std::vector<double>& elemental) {
        Model model;
        model.mesh = testmesh::shellGrid(60, 40, testmesh::distorted(60, 40, 0, 0.01, 0.2), true,
                                         testmesh::isotropic(m.permeability));
        model.step = makeStep(model.mesh.get(), m);
        std::vector<int> inlet;
        for (int j = 0; j <= 40; ++j)
            inlet.push_back(j * 61);
        addInlet(*model.step, inlet, m.inletPressure);
        LevelSetRtmSolver* solver = makeSolver(model);
        ASSERT_TRUE(solver->initialise());
        brtm::mtr::setThreadCount(threads);
        solver->initialiseLevelSet();
        const auto free = solver->activeDegreesOfFreedom();
        ASSERT_TRUE(solver->pressureSolver()->solvePressure(*free));
        testing::internal::CaptureStdout();
        ASSERT_TRUE(solver->extendVelocities(*free));
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(solver->computeVelocities());
        brtm::mtr::setThreadCount(4);
        for (std::size_t n = 0; n < model.mesh->nodeCount(); ++n)
            for (const char* field : {"levelSet", "nVelocity"})
                nodal.push_back(model.step->value(field, n, 0));
        for (std::size_t e = 0; e < model.mesh->elementCount(); ++e) {
            arma::vec v;
            solver->pressureSolver()->elementVelocity(*model.mesh->element(e), v);
            const double stored = model.step->value("velocity", e, 0);
            ASSERT_TRUE(stored == v(0) || stored == 0.0) << "element " << e;
            elemental.push_back(stored);
        }
    };
    std::vector<double> nodalSerial, elementalSerial, nodalParallel, elementalParallel;
    iterate(1, nodalSerial, elementalSerial);
    iterate(4, nodalParallel, elementalParallel);
    ASSERT_GE(elementalSerial.size(), 2048u);
    EXPECT_EQ(nodalParallel, nodalSerial);
    EXPECT_EQ(elementalParallel, elementalSerial);
    EXPECT_GT(std::count_if(elementalSerial.begin(), elementalSerial.end(), [](double v) { return v > 0.0; }),
              40);
}

} // namespace
