// The control-volume solver keeps one pressure factor per step and adds the rows of the nodes that
// fill: along whole fills of distorted meshes of each element kind, with a viscosity that changes
// during the fill and an inlet pressure history, every pressure it solves is the penalty pressure of
// a matrix assembled afresh, and no solve needed a new factorisation.
#include "FillingTestSupport.h"
#include "PenaltyCheck.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace fillingtest;
using brtm::fem::cv::ControlVolumeRtmSolver;

struct FillCase {
    const char* name;
    std::function<std::unique_ptr<brtm::mesh::Mesh>()> make;
};

const double kH = 0.01;

const FillCase kCases[] = {
    {"Tria3",
     [] {
         return testmesh::shellGrid(10, 7, testmesh::distorted(10, 7, 0, kH, 0.25), true,
                                    testmesh::isotropic(1e-10), 0.004);
     }},
    {"Quad4",
     [] {
         return testmesh::shellGrid(10, 7, testmesh::distorted(10, 7, 0, kH, 0.25), false,
                                    {1e-10, 4e-11, 2e-11, 2e-10, 0, 0}, 0.004);
     }},
    {"Tetra4",
     [] {
         return testmesh::solidGrid(5, 4, 3, testmesh::distorted(5, 4, 3, kH, 0.2), true,
                                    testmesh::isotropic(1e-10));
     }},
    {"Hexa8",
     [] {
         return testmesh::solidGrid(6, 4, 3, testmesh::distorted(6, 4, 3, kH, 0.2), false,
                                    testmesh::isotropic(1e-10));
     }},
};

struct Fill {
    Model model;
    PenaltyCheck* check = nullptr;
    bool completed = false;
};

// A fill from the corner x = y = 0 (a node of a shell mesh, an edge of a solid one) with the given
// viscosity and inlet pressure tables.
std::unique_ptr<Fill> fill(const FillCase& c, const brtm::fem::AmplitudeTable& viscosity,
                           const brtm::fem::AmplitudeTable& inletPressure) {
    auto f = std::make_unique<Fill>();
    f->model.mesh = c.make();
    f->model.step = makeStep(f->model.mesh.get(), Material{}, viscosity);
    std::vector<int> gate;
    for (std::size_t i = 0; i < f->model.mesh->nodeCount(); ++i)
        if (f->model.mesh->node(i)->x() == 0.0 && f->model.mesh->node(i)->y() == 0.0)
            gate.push_back(int(i));
    f->model.step->addBoundaryCondition(std::make_unique<brtm::fem::VariableBoundaryCondition>(
        inletPressure, brtm::fem::DegreesOfFreedom(gate)));
    auto check = std::make_unique<PenaltyCheck>();
    f->check = check.get();
    f->model.step->addWriter(std::move(check));
    ControlVolumeRtmSolver* solver = f->model.makeSolver();
    f->check->solver = solver;
    f->completed = solver->initialise() && solver->solve();
    solver->finalise();
    return f;
}

TEST(PressureUpdateFilling, EverySolveOfAWholeFillIsThePenaltyPressure) {
    for (const FillCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The fill time with constant settings places the tables' breakpoints inside the fill.
        const auto plain = fill(c, {{0.0, 0.1}}, {{0.0, 1e5}});
        ASSERT_TRUE(plain->completed);
        const double t = plain->model.step->value("time", 0, 0);
        ASSERT_GT(t, 0.0);

        const auto varying = fill(c, {{0.0, 0.1}, {0.3 * t, 0.1}, {0.6 * t, 0.25}, {1.5 * t, 0.15}},
                                  {{0.0, 1e5}, {0.2 * t, 1.5e5}, {0.5 * t, 0.8e5}, {3.0 * t, 2e5}});
        ASSERT_TRUE(varying->completed);
        EXPECT_TRUE(
            varying->model.project->solver().contains(0, "Domain completely filled. Stopping solver."));
        for (const Fill* f : {plain.get(), varying.get()}) {
            EXPECT_FALSE(f->check->penaltyFailed);
            EXPECT_GE(f->check->comparisons, 10u);
            EXPECT_LT(f->check->largestDeviation, 1e-9);
            // Neither a viscosity change nor a new inlet pressure made the factor anew.
            for (const std::string& text : f->model.project->solver().texts(0))
                EXPECT_EQ(text.find("factoris"), std::string::npos) << text;
        }
    }
}

} // namespace
