// fillSolver on a deck whose step asks for SOLVER=LEVELSET: a strip of 3-node shells filled from one
// end through the real importer, the step import, the level-set solver and the writers, against
// the one-dimensional fill time.
#include "../../app/tests/DeckTexts.h"

#include <testkit/Files.h>
#include <testkit/ProgramRun.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace decktest;

// (columns + 1) x 2 nodes, node (i, j) numbered 1 + i + (columns + 1) j; two S3 per square.
std::string triangleStripDeck(int columns, double h, const Material& m) {
    std::string text = "** A strip of triangles filled from its x = 0 edge.\n*NODE\n";
    for (int j = 0; j <= 1; ++j)
        for (int i = 0; i <= columns; ++i)
            text += std::to_string(1 + i + (columns + 1) * j) + ", " + number(i * h) + ", " + number(j * h) +
                    ", 0\n";
    text += "*ELEMENT, TYPE=S3, ELSET=STRIP\n";
    const auto node = [columns](int i, int j) { return std::to_string(1 + i + (columns + 1) * j); };
    for (int i = 0; i < columns; ++i) {
        text += std::to_string(2 * i + 1) + ", " + node(i, 0) + ", " + node(i + 1, 0) + ", " +
                node(i + 1, 1) + "\n";
        text +=
            std::to_string(2 * i + 2) + ", " + node(i, 0) + ", " + node(i + 1, 1) + ", " + node(i, 1) + "\n";
    }
    return text + nodeSet("INLET", {1, columns + 2}) + shellPreform("STRIP", 0.002, m) +
           "*STEP, NAME=Fill, SOLVER=LEVELSET\n*RESIN\n" + number(m.viscosity) +
           "\n*VACUUMPRESSURE\n0\n*INLETGATE, TYPE=PRESSURE, NSET=INLET\n" + number(m.inletPressure) +
           "\n*WRITER, TYPE=NATIVE\nALL\n*WRITER, TYPE=ASCII, FREQUENCY=10\nALL\n";
}

bool logHas(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0)
            return true;
    return false;
}

struct DeckRun {
    testkit::RunResult result;
    std::vector<std::string> log;
};

// fillSolver on the deck written into dir under the given name; its result and log lines.
DeckRun runDeck(const testkit::TempDir& dir, const std::string& name, const std::string& deck) {
    testkit::writeFile(dir.path() + "/" + name, deck);
    testkit::RunOptions options;
    options.workingDirectory = dir.path();
    options.unsetEnv = {"BRIO_RTM_PATH"};
    DeckRun run;
    run.result =
        testkit::runProgram(testkit::buildPath("bin/fillSolver"), {"inp=" + name, "cpus=2"}, options);
    run.log = testkit::readLines(dir.path() + "/" + name + ".log");
    return run;
}

// The strip's bounds of the level-set tests: the reduced fill time between (L^2 - h^2) / (2c) and
// (L + 1.25 h)^2 / (2c).
TEST(LevelSetDeck, FillsAStripOfTrianglesInTheOneDimensionalTime) {
    const Material m;
    const int columns = 20;
    const double h = 0.01, length = columns * h;
    testkit::TempDir dir;
    const auto [result, log] = runDeck(dir, "strip.bdk", triangleStripDeck(columns, h, m));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(logHas(log, "Domain completely filled. Stopping solver."));
    // Nothing per node and iteration on the console.
    EXPECT_EQ(result.out.find("Vx("), std::string::npos);
    double time = -1.0;
    for (const std::string& line : log)
        if (const auto at = line.find("Total injection time is "); at != std::string::npos)
            time = std::stod(line.substr(at + 24));
    const double rate = 2 * m.permeability * m.inletPressure / ((1 - m.volumeFraction) * m.viscosity);
    EXPECT_GE(time, (length * length - h * h) / rate);
    EXPECT_LE(time, (length + 1.25 * h) * (length + 1.25 * h) / rate);

    const auto explore =
        testkit::runProgram(testkit::buildPath("bin/resultHost"), {"explore", dir.path() + "/strip.bdk.rtm"});
    ASSERT_EQ(explore.exitCode, 0) << explore.err;
    for (const char* result :
         {"STEP 1 - Flow Front Level Set", "STEP 1 - Fill Factor", "STEP 1 - Fill Times"})
        EXPECT_NE(explore.out.find(result), std::string::npos) << result << "\n" << explore.out;
    const std::string ascii = testkit::readFile(dir.path() + "/strip.bdk.res.txt");
    EXPECT_NE(ascii.find("** RESULT TABLE: Flow Front Level Set"), std::string::npos);
}

// With the inlet below the vacuum no resin enters; the front, which moves at the flow's speed
// whatever its direction, must not fill the strip and report success.
TEST(LevelSetDeck, RefusesToFillFromAnInletBelowTheVacuum) {
    Material m;
    m.inletPressure = -1e3;
    testkit::TempDir dir;
    const auto [result, log] = runDeck(dir, "suck.bdk", triangleStripDeck(10, 0.01, m));
    EXPECT_EQ(result.exitCode, 252);
    EXPECT_TRUE(logHas(log,
                       "An error occurred computing Time Step for the next iteration. This may be due to "
                       "unfeasible material properties or badly defined meshes. Solver is dumping "
                       "solution at iteration 0 in file and exiting."));
    EXPECT_FALSE(logHas(log, "Domain completely filled. Stopping solver."));
}

} // namespace
