// fillSolver on a deck whose step asks for SOLVER=LEVELSET: a strip of 3-node shells filled from one
// end through the real importer, the step import, the level-set solver and the writers, against
// the one-dimensional fill time.
#include "../../app/tests/DeckTexts.h"

#include <testkit/Files.h>
#include <testkit/ProgramRun.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace decktest;

// (columns + 1) x 2 nodes, node (i, j) numbered 1 + i + (columns + 1) j; two S3 per square. The
// gate is the x = 0 edge with the given INLETGATE data lines (one pressure, or a time table); extra
// mesh cards go before the sets, extra step cards before the writers.
std::string triangleStripDeck(int columns, double h, const Material& m,
                              const std::string& solver = "LEVELSET", const std::string& gate = "",
                              const std::string& extraMesh = "", const std::string& extraStep = "") {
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
    return text + extraMesh + nodeSet("INLET", {1, columns + 2}) + shellPreform("STRIP", 0.002, m) +
           "*STEP, NAME=Fill, SOLVER=" + solver + "\n*RESIN\n" + number(m.viscosity) +
           "\n*VACUUMPRESSURE\n0\n*INLETGATE, TYPE=PRESSURE, NSET=INLET\n" +
           (gate.empty() ? number(m.inletPressure) + "\n" : gate) + extraStep +
           "*WRITER, TYPE=NATIVE\nALL\n*WRITER, TYPE=ASCII, FREQUENCY=10\nALL\n";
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

// The "Fill Times" field of an ASCII result file: node id -> fill time.
std::map<int, double> fillTimes(const std::string& path) {
    std::map<int, double> times;
    bool inField = false;
    for (const std::string& line : testkit::readLines(path)) {
        if (line == "** FIELD Fill Time") {
            inField = true;
            continue;
        }
        if (!inField || line.rfind("NODE", 0) == 0)
            continue;
        if (line.rfind("**", 0) == 0)
            break;
        const auto comma = line.find(',');
        times[std::stoi(line.substr(0, comma))] = std::stod(line.substr(comma + 1));
    }
    return times;
}

double totalTime(const std::vector<std::string>& log) {
    double time = -1.0;
    for (const std::string& line : log)
        if (const auto at = line.find("Total injection time is "); at != std::string::npos)
            time = std::stod(line.substr(at + 24));
    return time;
}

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

// The 1-D fill time along the strip with the gate pressure p(t): x^2 = 2 K / (phi mu) * the integral
// of p. The level set's seeds start one spacing from the gate, and its front lags up to about one
// spacing behind (bounds as above); the control volume fills each node when its cell is full.
struct HistoryCase {
    const char* name;
    const char* gate;
    // The integral of p from 0 to t, and its inverse.
    double (*pressureTime)(double);
    double (*timeOfPressureTime)(double);
};

const HistoryCase historyCases[] = {
    // From the vacuum at t = 0, rising to 1 bar at 10 s: both solvers once stood still at t = 0.
    {"ramp from the vacuum", "0, 0\n10, 100000\n",
     [](double t) { return t < 10 ? 5e3 * t * t : 1e5 * (t - 5); },
     [](double q) { return q < 5e5 ? std::sqrt(q / 5e3) : q / 1e5 + 5; }},
    // 1,000 Pa at t = 0 rising to 1 bar at 10 s: a first step sized at 1,000 Pa once ran to 50 s.
    {"ramp from 1000 Pa", "0, 1000\n10, 100000\n",
     [](double t) { return t < 10 ? 1e3 * t + 4950 * t * t : 505000 + 1e5 * (t - 10); },
     [](double q) {
         return q < 505000 ? (-1e3 + std::sqrt(1e6 + 4 * 4950 * q)) / (2 * 4950) : (q - 505000) / 1e5 + 10;
     }},
};

TEST(LevelSetDeck, BothSolversFollowAnInletPressureHistory) {
    const Material m;
    const int columns = 20;
    const double h = 0.01, length = columns * h;
    const double rate = 2 * m.permeability / ((1 - m.volumeFraction) * m.viscosity);
    for (const HistoryCase& c : historyCases)
        for (const char* solver : {"LEVELSET", "CONTROLVOLUME"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + solver);
            testkit::TempDir dir;
            const auto [result, log] =
                runDeck(dir, "history.bdk", triangleStripDeck(columns, h, m, solver, c.gate));
            ASSERT_EQ(result.exitCode, 0) << result.err;
            EXPECT_TRUE(logHas(log, "Domain completely filled. Stopping solver."));
            const double time = totalTime(log);
            if (std::string(solver) == "LEVELSET") {
                EXPECT_GE(time, c.timeOfPressureTime((length * length - h * h) / rate));
                EXPECT_LE(time, c.timeOfPressureTime((length + 1.25 * h) * (length + 1.25 * h) / rate));
            } else {
                EXPECT_NEAR(time, c.timeOfPressureTime(length * length / rate), 0.01 * time);
            }
            const std::map<int, double> times = fillTimes(dir.path() + "/history.bdk.res.txt");
            ASSERT_EQ(times.size(), 2u * (columns + 1));
            for (const int i : {10, 15, 20}) {
                const double x = i * h;
                EXPECT_NEAR(times.at(1 + i), c.timeOfPressureTime(x * x / rate), 0.1 * times.at(1 + i))
                    << "x = " << x;
            }
        }
}

// Two triangles that no gate reaches, beside the strip: the strip fills at the speed it has
// without them (the island's singular block once stopped the extension everywhere, and the strip
// took four times as long), then the step breaks off, since the island cannot fill, instead of
// reporting a fill.
TEST(LevelSetDeck, AnIslandThatNoGateReachesKeepsTheStripAtItsSpeed) {
    const Material m;
    const int columns = 20;
    const double h = 0.01;
    const std::string island = "*NODE\n101, 0, 0.05, 0\n102, 0.01, 0.05, 0\n103, 0.01, 0.06, 0\n"
                               "104, 0, 0.06, 0\n*ELEMENT, TYPE=S3, ELSET=STRIP\n101, 101, 102, 103\n"
                               "102, 101, 103, 104\n";
    testkit::TempDir dir;
    const auto [alone, aloneLog] = runDeck(dir, "alone.bdk", triangleStripDeck(columns, h, m));
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    const auto [result, log] =
        runDeck(dir, "island.bdk", triangleStripDeck(columns, h, m, "LEVELSET", "", island));
    EXPECT_EQ(result.exitCode, 252) << result.err;
    EXPECT_FALSE(logHas(log, "Domain completely filled. Stopping solver."));
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.find("An error occurred computing Time Step for the next iteration.") !=
               std::string::npos;
    }));
    const std::map<int, double> expected = fillTimes(dir.path() + "/alone.bdk.res.txt");
    const std::map<int, double> times = fillTimes(dir.path() + "/island.bdk.res.txt");
    ASSERT_EQ(expected.size(), 2u * (columns + 1));
    ASSERT_EQ(times.size(), expected.size() + 4);
    for (const auto& [id, t] : expected)
        EXPECT_NEAR(times.at(id), t, 1e-6 * totalTime(aloneLog)) << "node " << id;
    for (const int id : {101, 102, 103, 104})
        EXPECT_EQ(times.at(id), 0.0) << "node " << id;
}

// The quarter annulus 0.01 m <= r <= 0.1 m meshed by gmsh (fixtures/quarter-annulus.geo, 2,213
// nodes), gate on the inner arc: the radial fill time phi mu / (4 K dP) (2 R^2 ln(R / r0) - R^2 +
// r0^2) = 45.19 s within 3 %, and every node filled once, between the start and the end.
TEST(LevelSetDeck, FillsAGmshQuarterAnnulusInTheRadialTime) {
    std::string deck =
        testkit::readFile(testkit::sourcePath("solver/filling/tests/fixtures/quarter-annulus.bdk"));
    ASSERT_FALSE(deck.empty());
    deck += "*WRITER, TYPE=ASCII, FREQUENCY=0\nT\n";
    testkit::TempDir dir;
    const auto [result, log] = runDeck(dir, "annulus.bdk", deck);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(logHas(log, "Domain completely filled. Stopping solver."));
    const double exact = 0.5 * 0.1 / (4 * 1e-10 * 1e5) * (2 * 0.01 * std::log(10.0) - 0.01 + 1e-4);
    EXPECT_NEAR(totalTime(log), exact, 0.03 * exact);
    const std::map<int, double> times = fillTimes(dir.path() + "/annulus.bdk.res.txt");
    ASSERT_EQ(times.size(), 2213u);
    std::size_t atStart = 0;
    for (const auto& [id, t] : times) {
        EXPECT_GE(t, 0.0) << "node " << id;
        EXPECT_LE(t, totalTime(log)) << "node " << id;
        atStart += t == 0.0;
    }
    // The gate and its neighbours only.
    EXPECT_LT(atStart, 100u);
}

} // namespace
