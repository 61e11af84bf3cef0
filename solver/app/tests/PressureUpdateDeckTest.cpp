// A deck read by the real importer, as fillSolver reads it, with two steps whose resin viscosity
// follows a time table and whose inlet pressure follows a history: in both steps every pressure
// that the control-volume solver solves by updating its factor is the penalty pressure of a matrix
// assembled afresh.
#include "../../filling/tests/PenaltyCheck.h"
#include "DeckTexts.h"

#include <brtm/fem/RtmStep.h>
#include <brtm/fem/cv/ControlVolumeRtmSolver.h>
#include <brtm/mesh/drv/RemoteSqlProcess.h>
#include <brtm/mesh/drv/SqlMeshDriver.h>

#include <testkit/Files.h>
#include <testkit/ProgramRun.h>
#include <testkit/StandInProject.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace decktest;

// 12 x 9 shells, their inner nodes moved, the gate at the corner node 1.
std::string plateDeck() {
    const double h = 0.01;
    const int nx = 12, ny = 9;
    std::string deck = "** A distorted plate filled from a corner, twice.\n" +
                       shellGrid(
                           nx, ny,
                           [&](int i, int j) {
                               const bool inner = i > 0 && i < nx && j > 0 && j < ny;
                               const double dx = inner ? 0.25 * h * std::sin(1.7 * i + 2.3 * j) : 0.0;
                               const double dy = inner ? 0.25 * h * std::cos(0.9 * i - 1.3 * j) : 0.0;
                               return Point{i * h + dx, j * h + dy, 0.0};
                           },
                           "PLATE") +
                       nodeSet("GATE", {1}) + shellPreform("PLATE", 0.004);
    // The first step fills at about 1 bar and 0.1 Pa s in some 40 s.
    deck += "*STEP, NAME=Thickening, SOLVER=CONTROLVOLUME\n*RESIN\n0, 0.1\n10, 0.1\n25, 0.3\n60, 0.2\n"
            "*VACUUMPRESSURE\n0\n*INLETGATE, TYPE=PRESSURE, NSET=GATE\n0, 1e5\n5, 2e5\n30, 1.5e5\n";
    deck += "*STEP, NAME=Refill, SOLVER=CONTROLVOLUME\n*RESIN\n0, 0.2\n20, 0.05\n"
            "*VACUUMPRESSURE\n2e4\n*INLETGATE, TYPE=PRESSURE, NSET=GATE\n0, 3e5\n8, 1e5\n100, 1e5\n";
    return deck;
}

TEST(PressureUpdateDeck, TwoStepsWithTablesSolveThePenaltyPressure) {
    testkit::TempDir dir;
    const std::string deck = dir.file("plate.bdk"), database = dir.file("plate.bdk.bd~");
    testkit::writeFile(deck, plateDeck());
    testkit::TestProject project;
    std::unique_ptr<plm::drv::abq::TemporaryFile> databaseFile;
    {
        brtm::mesh::drv::RemoteSqlImporter importer(
            &project.solver(), testkit::buildPath("libs/linux64/deckImporter"), deck, database);
        ASSERT_TRUE(importer.run());
        databaseFile = importer.takeDatabaseFile();
    }
    ASSERT_TRUE(brtm::mesh::drv::SqlMeshDriver(&project, deck, database).import());
    ASSERT_EQ(project.stepCount(), 2u);
    for (std::size_t i = 0; i < project.stepCount(); ++i) {
        auto& step = dynamic_cast<brtm::fem::cv::RtmStep&>(*project.step(i));
        SCOPED_TRACE(step.name());
        auto* solver = dynamic_cast<brtm::fem::cv::ControlVolumeRtmSolver*>(step.solver());
        ASSERT_NE(solver, nullptr);
        auto check = std::make_unique<fillingtest::PenaltyCheck>();
        fillingtest::PenaltyCheck& penalty = *check;
        penalty.solver = solver;
        step.addWriter(std::move(check));
        ASSERT_TRUE(solver->initialise());
        ASSERT_TRUE(solver->solve());
        solver->finalise();
        EXPECT_FALSE(penalty.penaltyFailed);
        EXPECT_GE(penalty.comparisons, 20u);
        EXPECT_LT(penalty.largestDeviation, 1e-9);
        // Both tables change well before the end of the fill.
        EXPECT_GT(step.value("time", 0, 0), 60.0);
    }
    const std::vector<std::string> info = project.solver().texts(0);
    EXPECT_EQ(std::count(info.begin(), info.end(), "Domain completely filled. Stopping solver."), 2);
    for (const std::string& text : project.solver().texts(0))
        EXPECT_EQ(text.find("factoris"), std::string::npos) << text;
}

} // namespace
