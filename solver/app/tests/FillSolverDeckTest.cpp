// fillSolver from deck to result files, as a user runs it: the real importer (or a misbehaving
// stand-in below a temporary install root), the log and status files, the exit codes, and the fill
// times of the native result file read back through resultHost.
#include "DeckTexts.h"

#include <testkit/Files.h>
#include <testkit/ProgramRun.h>
#include <testkit/RefusedChannelDirectory.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <map>
#include <numbers>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace decktest;

const std::string kSolver = testkit::buildPath("bin/fillSolver");

// "ERROR  " and the like, as the log file writes the level after the time stamp.
std::string logEntry(int level, const std::string& text) {
    // The tags are padded to seven characters and two blanks follow. DeckRun::logged compares
    // whole entries, so this spacing has to match the log exactly.
    const char* tag = level == 0 ? "INFO   " : level == 1 ? "WARNING" : "ERROR  ";
    return std::string(tag) + "  " + text;
}

// One finished run and the means to query what it left on disk. The queries read the files anew at
// each call, so the directory has to outlive them; that is why the run holds its own TempDir,
// which stays unused when the caller names another directory.
struct DeckRun {
    testkit::TempDir ownDir;
    std::string dir;
    std::string deck;
    testkit::RunResult result;

    // The suffix goes after the full deck name, extension included, as Project does it:
    // "strip.bdk" and ".rtm" give "strip.bdk.rtm".
    std::string file(const std::string& suffix) const { return dir + "/" + deck + suffix; }
    // The log's entries without their time stamps.
    std::vector<std::string> log() const {
        std::vector<std::string> entries;
        // The first 21 characters of a line are the time stamp and its separator. A line of 21
        // characters or fewer is kept whole, so that substr is never asked to start past its end.
        for (const std::string& line : testkit::readLines(file(".log")))
            entries.push_back(line.size() > 21 ? line.substr(21) : line);
        return entries;
    }
    // Matches a whole entry, level and trailing blanks included, so an expected text has to end
    // exactly as the solver writes it.
    bool logged(int level, const std::string& text) const {
        const auto entries = log();
        return std::find(entries.begin(), entries.end(), logEntry(level, text)) != entries.end();
    }
    // Unlike logged, this looks for a part of a line and ignores the level, so the start of a
    // message is enough.
    bool statusHas(const std::string& text) const {
        for (const std::string& line : testkit::readLines(file(".sta")))
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Looks for the extension rather than a full name. In a directory shared by two runs it sees
    // the databases of both, so it tells something only once both have ended.
    bool leftTemporaryDatabase() const {
        for (const std::string& name : testkit::listDirectory(dir))
            if (name.ends_with(".bd~"))
                return true;
        return false;
    }
    // Node user id -> fill time, from the "Fill Times" step of the native result file.
    std::map<int, double> fillTimes(int step = 1) const {
        // Seventeen significant digits carry a double through text without loss, so the tolerances
        // of the tests measure the solver and not the printing.
        const auto values = testkit::runProgram(
            testkit::buildPath("bin/resultHost"),
            {"--digits", "17", "values", file(".rtm"), "STEP " + std::to_string(step) + " - Fill Times"});
        // An ASSERT needs a function that returns void, so a failure is only recorded here and the
        // reading goes on with whatever was printed.
        EXPECT_EQ(values.exitCode, 0) << values.err;
        std::map<int, double> times;
        std::istringstream lines(values.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line[0] == '#')
                continue;
            std::vector<std::string> fields;
            std::istringstream cells(line);
            for (std::string cell; std::getline(cells, cell, ',');)
                fields.push_back(cell);
            // The first of the six fields is the node id and the last its fill time. Rows with
            // another number of fields are passed over without an error, which is why callers
            // check the size of the map or its largest time.
            if (fields.size() == 6)
                times[std::stoi(fields[0])] = std::stod(fields[5]);
        }
        return times;
    }
};

struct RunSettings {
    std::map<std::string, std::string> env;
    std::string dir; // empty: a directory of the run's own
};

// Writes the deck into the working directory and runs the solver on it by its bare name, so the
// messages quote "half.bdk" and not a temporary path. It checks nothing itself: the exit code and
// the files are left to the caller.
std::unique_ptr<DeckRun> runDeck(const std::string& deck, const std::string& text,
                                 const RunSettings& settings = {}) {
    auto run = std::make_unique<DeckRun>();
    run->dir = settings.dir.empty() ? run->ownDir.path() : settings.dir;
    run->deck = deck;
    testkit::writeFile(run->dir + "/" + deck, text);
    testkit::RunOptions options;
    options.workingDirectory = run->dir;
    options.setEnv = settings.env;
    // A BRIO_RTM_PATH inherited from the developer's shell would send the solver to another
    // installation. Without the variable it takes the directory two levels above its own
    // executable, which here is the build tree.
    if (!settings.env.contains("BRIO_RTM_PATH"))
        options.unsetEnv = {"BRIO_RTM_PATH"};
    // The "cpus=2" word also takes the solver through its restart with the thread settings, unless
    // the environment already holds them.
    run->result = testkit::runProgram(kSolver, {"inp=" + deck, "cpus=2"}, options);
    return run;
}

// -- Closed forms through the deck --

std::string quadStripDeck(int columns, double h, const Material& m) {
    // The x = 0 edge has node (0, 0), numbered 1, and node (0, 1), numbered 1 + (columns + 1).
    // With 12 columns these are 1 and 14.
    std::vector<int> inlet{1, columns + 2};
    return "** A strip of shells filled from its x = 0 edge.\n" +
           shellGrid(
               columns, 1,
               [h](int i, int j) {
                   return Point{i * h, j * h, 0.0};
               },
               "STRIP") +
           nodeSet("INLET", inlet) + shellPreform("STRIP", 0.002, m) + step("Fill", "INLET", m);
}

std::string hexaStripDeck(int columns, double h, const Material& m) {
    std::vector<int> inlet;
    // In hexaStrip the four edges along x are numbered by j + 2k, which runs from 0 to 3; k here
    // is that combined index. With 12 columns the inlet nodes are 1, 14, 27 and 40.
    for (int k = 0; k < 4; ++k)
        inlet.push_back(1 + (columns + 1) * k);
    return "** A row of cubes filled from its x = 0 face.\n" + hexaStrip(columns, h, "STRIP") +
           nodeSet("INLET", inlet) + solidPreform("STRIP", m) + step("Fill", "INLET", m);
}

// The parameter chooses the element: true for the row of cubes, false for the strip of shells.
// Both have to give the same times, as the flow is one-dimensional in each.
class StripThroughTheDeck : public testing::TestWithParam<bool> {};

TEST_P(StripThroughTheDeck, FillsEachColumnAtTheOneDimensionalTime) {
    const bool solid = GetParam();
    const Material m;
    const int columns = 12;
    const double h = 0.01;
    const auto run =
        runDeck("strip.bdk", solid ? hexaStripDeck(columns, h, m) : quadStripDeck(columns, h, m));
    // The checks that follow read the result files, so a failed run stops the test here and shows
    // its console output.
    ASSERT_EQ(run->result.exitCode, 0) << run->result.out;
    for (const char* suffix : {".rtm", ".res.txt", ".res.hm", ".log", ".sta"})
        EXPECT_TRUE(testkit::fileExists(run->file(suffix))) << suffix;
    EXPECT_FALSE(run->leftTemporaryDatabase());
    EXPECT_TRUE(run->logged(0, "Domain completely filled. Stopping solver."));

    // Column i (x = i h) fills at phi mu h^2 i (i + 1) / (2 K dP); the last column, half a cell, at
    // phi mu L^2 / (2 K dP).
    const double porosity = 1.0 - m.volumeFraction;
    // With the default material this is 0.5 * 0.1 * 0.0001 / (1e-10 * 1e5) = 0.5 seconds. Column 1
    // is then due at 0.5, column 2 at 1.5, column 11 at 33 and the last column at 0.5 * 144 / 2 =
    // 36.
    const double unit = porosity * m.viscosity * h * h / (m.permeability * m.inletPressure);
    const auto times = run->fillTimes();
    const int perLayer = columns + 1;
    // Two rows of 13 nodes for the shells make 26, four for the cubes 52. Without this check an
    // empty map would pass the loop below.
    ASSERT_EQ(times.size(), std::size_t(solid ? 4 * perLayer : 2 * perLayer));
    for (const auto& [id, time] : times) {
        // Node ids run along x first in both grids, so the remainder is the column: id 15 gives 14
        // % 13 = 1.
        const int i = (id - 1) % perLayer;
        const double expected = i == columns ? unit * columns * columns / 2.0 : unit * i * (i + 1) / 2.0;
        // Inlet nodes are filled from the start. Their expected time is zero, where a relative
        // tolerance has no width, so the comparison is exact.
        if (i == 0)
            EXPECT_EQ(time, 0.0) << "node " << id;
        else
            EXPECT_NEAR(time, expected, 1e-6 * expected) << "node " << id << ", column " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Elements, StripThroughTheDeck, testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Hexa8" : "Quad4"); });

// A quarter annulus r0 <= r <= R of n x n shells graded in ln r, the inlet on the inner arc.
std::string quarterAnnulusDeck(int n, double r0, double r, const Material& m) {
    // Neighbouring radii have a constant ratio, which makes the cells finer near the inlet, where
    // the pressure changes fastest. i = 0 gives r0 and i = n gives r; for n = 8 and r / r0 = 10
    // the ratio is 10^(1/8), about 1.33. The cast keeps i / n from being an integer division.
    const auto place = [=](int i, int j) {
        const double rho = r0 * std::pow(r / r0, double(i) / n);
        const double theta = 0.5 * std::numbers::pi * j / n;
        return Point{rho * std::cos(theta), rho * std::sin(theta), 0.0};
    };
    std::vector<int> inlet;
    // The inner arc is i = 0 for each j, so its ids are n + 1 apart: 1, 10, ..., 73 for n = 8.
    for (int j = 0; j <= n; ++j)
        inlet.push_back(1 + (n + 1) * j);
    return "** Radial injection into a quarter annulus.\n" + shellGrid(n, n, place, "ANNULUS") +
           nodeSet("INNER", inlet) + shellPreform("ANNULUS", 0.002, m) + step("Fill", "INNER", m);
}

TEST(RadialThroughTheDeck, TotalFillTimeConvergesToTheRadialSolution) {
    const Material m;
    const double r0 = 0.01, r = 0.1;
    // Darcy flow from a constant-pressure inner radius: phi mu / (4 K dP) times (2 R^2 ln(R / r0)
    // - R^2 + r0^2). The numbers here give 1250 * 0.03615, about 45.2 seconds.
    const double exact = (1.0 - m.volumeFraction) * m.viscosity / (4 * m.permeability * m.inletPressure) *
                         (2 * r * r * std::log(r / r0) - r * r + r0 * r0);
    // Infinity lets the coarsest grid pass the comparison, as it has no predecessor to improve on.
    double previousError = INFINITY;
    for (const int n : {8, 16, 32}) {
        const auto run = runDeck("annulus.bdk", quarterAnnulusDeck(n, r0, r, m));
        ASSERT_EQ(run->result.exitCode, 0) << run->result.out;
        // The last node to fill gives the total. If no times were read, total stays 0 and the
        // relative error is 1, which the final bound rejects.
        double total = 0.0;
        for (const auto& [id, time] : run->fillTimes())
            total = std::max(total, time);
        const double error = std::fabs(total - exact) / exact;
        // Each grid has cells half the size of the one before, and the error has to fall to less
        // than half. A solver that converges to a slightly wrong value fails here even if each
        // single error looks small.
        EXPECT_LT(error, 0.5 * previousError) << n << " cells each way";
        previousError = error;
    }
    EXPECT_LT(previousError, 0.02);
}

// -- Model checks, steps and import failures --

TEST(FillSolverDeck, RefusesAnInvertedElementAfterBothModelChecks) {
    const Material m;
    // The second cube has its faces swapped: its volume is negative. UNUSED names no element.
    std::string deck = hexaStripDeck(2, 0.01, m);
    // The first number is the element id, the other eight its nodes: the x = h face of the strip's
    // second cube starts at node 2. The replacement lists the upper four nodes before the lower
    // four, which turns the orientation round. Should hexaStrip number differently, find returns
    // npos and replace throws, so the test cannot run on an intact deck by accident.
    const std::string upright = "2, 2, 3, 6, 5, 8, 9, 12, 11";
    deck.replace(deck.find(upright), upright.size(), "2, 8, 9, 12, 11, 2, 3, 6, 5");
    deck += shellPreform("UNUSED", 0.002, m);
    const auto run = runDeck("inverted.bdk", deck);
    // The parent sees only the low byte of the exit code, so main's -3 arrives as 256 - 3 = 253.
    EXPECT_EQ(run->result.exitCode, 253);
    EXPECT_TRUE(run->logged(2,
                            "There are 1 elements with negative volume. Please check your mesh definition. "
                            "Elements are: 2, "));
    // main runs both model checks before it looks at either result, so this warning has to appear
    // although the volumes alone already fail the run.
    EXPECT_TRUE(run->logged(1, "There are 1 PREFORM definitions with no assigned elements. Please check your "
                               "model carefully."));
    // The steps never started, so there must be no native result file.
    EXPECT_FALSE(testkit::fileExists(run->file(".rtm")));
    EXPECT_FALSE(run->leftTemporaryDatabase());
}

TEST(FillSolverDeck, RefusesAnElementWithoutPreformAtTheImport) {
    const Material m;
    // HALF holds three of the six elements and is the only set given a preform below, so element 4
    // is the first without a section.
    std::string deck = "*ELSET, ELSET=HALF\n1, 2, 3\n";
    deck += shellGrid(
        6, 1,
        [](int i, int j) {
            return Point{i * 0.01, j * 0.01, 0.0};
        },
        "STRIP");
    deck += nodeSet("INLET", {1, 8}) + shellPreform("HALF", 0.002, m) + step("Fill", "INLET", m);
    const auto run = runDeck("half.bdk", deck);
    // -2, the exit code of a failed import, seen as one byte.
    EXPECT_EQ(run->result.exitCode, 254);
    EXPECT_TRUE(run->logged(2, "Element 4 has no section assigned."));
    EXPECT_TRUE(run->logged(2, "Failed to import mesh."));
    EXPECT_TRUE(run->logged(2, "One or more errors occured while importing the input deck 'half.bdk'."));
    EXPECT_FALSE(run->leftTemporaryDatabase());
}

TEST(FillSolverDeck, RunsTwoStepsInTurn) {
    const Material m;
    std::string deck = quadStripDeck(6, 0.01, m);
    deck.replace(deck.find("*STEP, NAME=Fill"), 16, "*STEP, NAME=Start");
    // Only the first step exists in the text at this point, so the terminator goes to "Start" and
    // ends it after three iterations. "Finish" is appended afterwards without one and fills the
    // strip to the end; the two stopping messages below rely on this order.
    deck.insert(deck.find("*WRITER"), "*TERMINATOR, TYPE=MaxIteration\n3\n");
    deck += step("Finish", "INLET", m);
    const auto run = runDeck("two.bdk", deck);
    ASSERT_EQ(run->result.exitCode, 0) << run->result.out;
    EXPECT_TRUE(run->statusHas("Starting solution of Step 'Start' (step 1 of 2)."));
    EXPECT_TRUE(run->statusHas("Step 'Start' (step 1 of 2) completed successfully."));
    EXPECT_TRUE(run->statusHas("Starting solution of Step 'Finish' (step 2 of 2)."));
    EXPECT_TRUE(
        run->statusHas("Simulation completed successfully. Check logging file for additional details."));
    EXPECT_TRUE(run->logged(0, "Reached maximum number of iterations. Stopping solver."));
    EXPECT_TRUE(run->logged(0, "Domain completely filled. Stopping solver."));
    // The second step has to report a time for each of the 2 * 7 nodes, not just for those that
    // "Start" left unfilled.
    EXPECT_EQ(run->fillTimes(2).size(), 14u);
}

TEST(FillSolverDeck, FailsTheImportForAGateOnAMissingSet) {
    const Material m;
    std::string deck = quadStripDeck(4, 0.01, m);
    // The search text includes the gate type because "NSET=INLET" alone occurs earlier, in the
    // card that defines the set. Replacing that one would rename the set instead of the gate's
    // reference to it.
    const std::string gate = "TYPE=PRESSURE, NSET=INLET";
    deck.replace(deck.find(gate), gate.size(), "TYPE=PRESSURE, NSET=NOZZLE");
    const auto run = runDeck("nozzle.bdk", deck);
    EXPECT_EQ(run->result.exitCode, 254);
    EXPECT_TRUE(
        run->logged(2, "Cannot create inlet gate within STEP 'Fill'. Node set 'NOZZLE' is not defined."));
    // The failure is reported at each level on its way up: the gate, the step left without one,
    // the import of the steps and the deck as a whole.
    EXPECT_TRUE(run->logged(2, "An error occurred creating STEP 1. No inlet gate defined in the step."));
    EXPECT_TRUE(run->logged(2, "Failed to import solution step."));
    EXPECT_TRUE(run->logged(2, "One or more errors occured while importing the input deck 'nozzle.bdk'."));
    EXPECT_FALSE(run->leftTemporaryDatabase());
}

// The importer keeps an item that does not read as a number as its text; the solver must not read
// "7a" as 7, "0.01x" as 0.01 or an id past the 32-bit range as a wrapped one. A repeated id is named
// as such, not as a detached node or an element without section.
struct MeshValueCase {
    const char* name;
    const char* line; // in the strip of 4 x 1 shells
    // Takes the place of the line and may hold more than one: the cases of a repeated id keep the
    // good line and add a second one with the same id.
    const char* faulty;
    const char* error;
};

// 2147483648 is one more than the largest 32-bit signed integer. 4294967298 is 2^32 + 2, so a read
// that wrapped would give node 2, which exists, and the deck would be accepted with no sign of the
// mistake.
const MeshValueCase kMeshValueCases[] = {
    {"NodeIdPast32Bits", "2, 0.01, 0, 0\n", "2147483648, 0.01, 0, 0\n",
     "Node id '2147483648' is not an integer the solver can hold."},
    {"NodeIdWithText", "2, 0.01, 0, 0\n", "2a, 0.01, 0, 0\n",
     "Node id '2a' is not an integer the solver can hold."},
    {"CoordinateWithText", "2, 0.01, 0, 0\n", "2, 0.01x, 0, 0\n",
     "Node 2 has a coordinate that is not a number: 0.01x, 0.0, 0.0."},
    {"ElementIdWithText", "1, 1, 2, 7, 6\n", "1b, 1, 2, 7, 6\n",
     "Element id '1b' is not an integer the solver can hold."},
    {"ElementNodeWithText", "1, 1, 2, 7, 6\n", "1, 1, 2x, 7, 6\n",
     "Element 1 refers to node 2x, which is not defined in the input database."},
    {"ElementNodePast32Bits", "1, 1, 2, 7, 6\n", "1, 1, 4294967298, 7, 6\n",
     "Element 1 refers to node 4294967298, which is not defined in the input database."},
    {"NodeIdTwice", "2, 0.01, 0, 0\n", "2, 0.01, 0, 0\n2, 0.5, 0.5, 0\n",
     "Node 2 is defined more than once."},
    {"ElementIdTwice", "1, 1, 2, 7, 6\n", "1, 1, 2, 7, 6\n1, 2, 3, 8, 7\n",
     "Element 1 is defined more than once."},
};

class MeshValuesThroughTheDeck : public testing::TestWithParam<MeshValueCase> {};

TEST_P(MeshValuesThroughTheDeck, RefusesAValueThatIsNoNumberOrOutOfRangeOrRepeated) {
    const MeshValueCase& c = GetParam();
    std::string deck = quadStripDeck(4, 0.01, Material{});
    const std::size_t at = deck.find(c.line);
    // Each line ends in a newline, so it matches to its end. If the deck generator changes its
    // numbering or spacing, the case stops here with a plain failure.
    ASSERT_NE(at, std::string::npos);
    deck.replace(at, std::string(c.line).size(), c.faulty);
    const auto run = runDeck("values.bdk", deck);
    EXPECT_EQ(run->result.exitCode, 254);
    EXPECT_TRUE(run->logged(2, c.error)) << testing::PrintToString(run->log());
    EXPECT_TRUE(run->logged(2, "Failed to import mesh."));
    EXPECT_FALSE(testkit::fileExists(run->file(".rtm")));
}

INSTANTIATE_TEST_SUITE_P(Cases, MeshValuesThroughTheDeck, testing::ValuesIn(kMeshValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FillSolverDeck, RefusesAFifoAsDeckWithoutWaitingForAWriter) {
    testkit::TempDir dir;
    // runDeck is of no use here: it would write a regular file at the deck path, whereas this test
    // needs a pipe that nobody writes to.
    ASSERT_EQ(::mkfifo((dir.path() + "/pipe.bdk").c_str(), 0600), 0);
    testkit::RunOptions options;
    options.workingDirectory = dir.path();
    options.unsetEnv = {"BRIO_RTM_PATH"};
    // A solver that opened the pipe in blocking mode would wait for ever; the limit turns that
    // into a failed test.
    options.timeoutSeconds = 30;
    const auto result = testkit::runProgram(kSolver, {"inp=pipe.bdk"}, options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_NE(result.out.find("Unable to open input file pipe.bdk\n"), std::string::npos) << result.out;
    // The deck check comes before the loggers are set up, so a refused deck leaves no log or
    // status file behind.
    EXPECT_EQ(testkit::listDirectory(dir.path()), std::vector<std::string>{"pipe.bdk"});
}

TEST(FillSolverDeck, HearsTheImportersErrorsOverTheLogChannel) {
    const Material m;
    // The strip itself is complete and the missing include stands in front of it, so a message
    // about the include can only come from the importer, while the run still has a model to solve.
    const auto run = runDeck("include.bdk", "*INCLUDE, INPUT=missing-part.inp\n" + quadStripDeck(4, 0.01, m));
    EXPECT_EQ(run->result.exitCode, 0) << "the importer skips the include and goes on";
    EXPECT_TRUE(run->logged(2, "Cannot open inp file './missing-part.inp'. "));
    EXPECT_TRUE(
        run->logged(2, "An error occured while parsing the include file 'missing-part.inp'. Skipping this "
                       "include."));
}

// A channel directory made ahead of time by another user is refused; the run's log says that the
// importer's messages (here: a skipped include) could not be heard, and why.
TEST(FillSolverDeck, SaysWhenTheImportersMessagesCannotBeHeard) {
    testkit::TempDir runtime;
    const std::string why = testkit::makeRefusedChannelDirectory(runtime.path());
    // The helper returns the reason that the log is expected to quote; an empty one means that the
    // refused directory could not be prepared.
    ASSERT_FALSE(why.empty());
    const auto run =
        runDeck("include.bdk", "*INCLUDE, INPUT=missing-part.inp\n" + quadStripDeck(4, 0.01, Material{}),
                {{{"XDG_RUNTIME_DIR", runtime.path()}}, ""});
    EXPECT_EQ(run->result.exitCode, 0);
    // The channel name has a part that the test does not know, so only the text before and after
    // it is compared, with the reason at the end.
    bool told = false;
    for (const std::string& entry : run->log())
        told = told ||
               (entry.starts_with(logEntry(1, "The messages of the deck importer cannot be received over "
                                              "the log channel 'brSqlDrv_")) &&
                entry.ends_with("': " + why + ". They are missing from this log."));
    EXPECT_TRUE(told) << testing::PrintToString(run->log());
    // The message must be absent: were it heard all the same, the warning above would be untrue.
    EXPECT_FALSE(run->logged(2, "Cannot open inp file './missing-part.inp'. ")) << "not heard";
}

TEST(FillSolverDeck, KeepsTheLogsOfTwoRunsInOneDirectoryApart) {
    const Material m;
    testkit::TempDir shared;
    // Declared outside the threads. Each thread assigns only its own pointer, and the test reads
    // them after both joins, so no lock is needed.
    std::unique_ptr<DeckRun> a, b;
    // The two decks include different missing files, so each importer message names the run it
    // belongs to, and one in the wrong log shows up below.
    std::thread first([&] {
        a = runDeck("a.bdk", "*INCLUDE, INPUT=only-a.inp\n" + quadStripDeck(8, 0.01, m), {{}, shared.path()});
    });
    std::thread second([&] {
        b = runDeck("b.bdk", "*INCLUDE, INPUT=only-b.inp\n" + quadStripDeck(8, 0.01, m), {{}, shared.path()});
    });
    first.join();
    second.join();
    EXPECT_EQ(a->result.exitCode, 0);
    EXPECT_EQ(b->result.exitCode, 0);
    EXPECT_TRUE(a->logged(2, "Cannot open inp file './only-a.inp'. "));
    EXPECT_FALSE(a->logged(2, "Cannot open inp file './only-b.inp'. "));
    EXPECT_TRUE(b->logged(2, "Cannot open inp file './only-b.inp'. "));
    EXPECT_FALSE(b->logged(2, "Cannot open inp file './only-a.inp'. "));
    // One call is enough, since it scans the shared directory and both runs have ended.
    EXPECT_FALSE(a->leftTemporaryDatabase());
}

// -- A missing or misbehaving importer below a temporary install root --

class ImporterBelowInstallRoot : public testing::Test {
protected:
    // The solver quotes this path in its messages, so the tests build their expected texts from
    // it.
    std::string importer() const { return root.path() + "/libs/linux64/deckImporter"; }
    void installStub() {
        std::filesystem::create_directories(root.path() + "/libs/linux64");
        std::filesystem::copy_file(testkit::buildPath("tests/importerStub"), importer());
    }
    // The stub's behaviour is chosen through an environment variable that it gets by way of the
    // solver. As BRIO_RTM_PATH is set here, runDeck leaves it in place and the solver looks below
    // the temporary root.
    std::unique_ptr<DeckRun> run(const std::string& stubMode = "", const std::string& dir = "") {
        RunSettings settings;
        settings.env = {{"BRIO_RTM_PATH", root.path()}, {"IMPORTER_STUB", stubMode}};
        settings.dir = dir;
        return runDeck("model.bdk", quadStripDeck(4, 0.01, Material{}), settings);
    }
    // Google Test makes a new fixture object for each test, so the root starts without an importer
    // and one test's stub is not seen by the next.
    testkit::TempDir root;
};

TEST_F(ImporterBelowInstallRoot, MissingImporterFailsTheImportAfterTheShell) {
    const auto r = run();
    EXPECT_EQ(r->result.exitCode, 254);
    EXPECT_TRUE(r->logged(1, "Unable to run '" + importer() +
                                 "' as detached. Running from a standard shell instead. "));
    // 127 is the status a shell gives for a command it cannot find. It shows that the second
    // attempt, through the shell, was made as well.
    EXPECT_TRUE(r->logged(1, "The deck importer '" + importer() + "' ended with exit code 127."));
    EXPECT_TRUE(r->logged(2, "An error occurred importing the BDK input deck model.bdk."));
    EXPECT_FALSE(r->leftTemporaryDatabase());
}

TEST_F(ImporterBelowInstallRoot, ShellRunGetsEveryPathLiterallyAndNoChannel) {
    installStub();
    // The database path lies below this directory, whose name a shell would otherwise expand and split.
    testkit::TempDir parent;
    // Blanks, a variable, an ampersand, backquotes, a semicolon and a star: each would change the
    // command if the path reached the shell unquoted.
    const std::string dir = parent.path() + "/jobs $HOME & `co`; *";
    std::filesystem::create_directories(dir);
    const auto r = run("shell-only", dir);
    EXPECT_EQ(r->result.exitCode, 254);
    EXPECT_TRUE(r->logged(1, "Unable to run '" + importer() +
                                 "' as detached. Running from a standard shell instead. "));
    // The shell's run wrote the file where it was asked to; it is no model database.
    EXPECT_TRUE(r->logged(2, "No nodes defined in the input database."));
    EXPECT_FALSE(r->leftTemporaryDatabase());
}

TEST_F(ImporterBelowInstallRoot, ImporterKilledMidRunFailsTheImport) {
    installStub();
    const auto r = run("signal");
    EXPECT_EQ(r->result.exitCode, 254);
    EXPECT_TRUE(r->logged(2, "The deck importer '" + importer() +
                                 "' was ended by signal 9 before it completed the model database."));
    // The solver reports the failure twice: first how the importer ended, then which deck could
    // not be imported.
    EXPECT_TRUE(r->logged(2, "An error occurred importing the BDK input deck model.bdk."));
    EXPECT_FALSE(r->leftTemporaryDatabase()) << "the stub wrote it; the solver removed it";
}

TEST_F(ImporterBelowInstallRoot, TerminatedSolverRemovesTheTemporaryDatabase) {
    installStub();
    const auto r = run("terminate-parent");
    // The usual code for a process ended by a signal, 128 plus its number: 143 for SIGTERM.
    EXPECT_EQ(r->result.exitCode, 128 + SIGTERM);
    EXPECT_FALSE(r->result.timedOut) << "the importer was killed with the solver";
    EXPECT_FALSE(r->leftTemporaryDatabase());
}

// -- The example decks of the source tree --

struct Example {
    const char* deck;
    double fillTime; // the total, when a closed form gives it; 0 otherwise
};

TEST(ExampleDecks, RunToTheEnd) {
    // The block fills along its fibres as a one-dimensional channel: phi mu L^2 / (2 Kxx dP) with
    // phi 0.45, mu 0.2, L 0.1, Kxx 2e-10 and dP 2 bar less 0.2 bar of vacuum.
    const Example examples[] = {
        {"plate/plate.bdk", 0.0}, {"stepped-plate/stepped-plate.bdk", 0.0}, {"block/block.bdk", 12.5}};
    for (const Example& example : examples) {
        SCOPED_TRACE(example.deck);
        // Only the file name is kept, so the run works on a copy in its own directory and writes
        // nothing into the source tree.
        const std::string name = std::filesystem::path(example.deck).filename();
        const auto run =
            runDeck(name, testkit::readFile(testkit::sourcePath(std::string("examples/") + example.deck)));
        ASSERT_EQ(run->result.exitCode, 0) << run->result.out;
        for (const char* suffix : {".rtm", ".res.txt", ".res.hm"})
            EXPECT_TRUE(testkit::fileExists(run->file(suffix))) << suffix;
        EXPECT_TRUE(run->statusHas("Simulation completed successfully."));
        double total = 0.0;
        for (const auto& [id, time] : run->fillTimes())
            total = std::max(total, time);
        EXPECT_GT(total, 0.0);
        // For the block the closed form is 0.45 * 0.2 * 0.01 / (2 * 2e-10 * 1.8e5) = 12.5 seconds.
        // The other two decks have none and only need to give a time above zero.
        if (example.fillTime > 0.0) {
            EXPECT_NEAR(total, example.fillTime, 1e-6 * example.fillTime);
        }
    }
}

// The fill times of the example decks as the solver gave them when it factorised the whole pressure
// matrix at every iteration (penalty pins): the number of nodes, the last fill time, the sum of the
// fill times and of their squares, and the iterations.
struct ExampleFill {
    const char* deck;
    std::size_t nodes;
    // The last time alone would miss a change inside the domain. The sum catches a shift of the
    // other nodes, and the squares catch most shifts that cancel in the sum.
    double last, sum, sumOfSquares;
    int iterations;
};

TEST(ExampleDecks, FillAtTheTimesOfTheWholeFactorisation) {
    const ExampleFill examples[] = {
        {"plate/plate.bdk", 441, 58.601010801789613, 13907.276972933843, 577944.60939126054, 65},
        {"stepped-plate/stepped-plate.bdk", 341, 56.250000000000227, 7312.708333333353, 260541.32118055722,
         30},
        {"block/block.bdk", 198, 12.500000000000021, 967.50000000000011, 8344.1250000000164, 10},
    };
    for (const ExampleFill& example : examples) {
        SCOPED_TRACE(example.deck);
        const std::string name = std::filesystem::path(example.deck).filename();
        const auto run =
            runDeck(name, testkit::readFile(testkit::sourcePath(std::string("examples/") + example.deck)));
        ASSERT_EQ(run->result.exitCode, 0) << run->result.out;
        const auto times = run->fillTimes();
        // Stops before the sums are compared, as they mean nothing over a different number of
        // nodes.
        ASSERT_EQ(times.size(), example.nodes);
        double last = 0.0, sum = 0.0, squares = 0.0;
        for (const auto& [id, time] : times) {
            last = std::max(last, time);
            sum += time;
            squares += time * time;
        }
        // The tolerance is relative and leaves room for the rounding of a different order of
        // operations, but not for a change in the method.
        EXPECT_NEAR(last, example.last, 1e-9 * example.last);
        EXPECT_NEAR(sum, example.sum, 1e-9 * example.sum);
        EXPECT_NEAR(squares, example.sumOfSquares, 1e-9 * example.sumOfSquares);
        char completed[128];
        // %g keeps six significant digits, so 58.601010801789613 is expected as "58.601". The
        // iteration count has to match exactly.
        std::snprintf(completed, sizeof completed,
                      "Simulation successfully completed at iteration %d. Total injection time is %g.",
                      example.iterations, example.last);
        EXPECT_TRUE(run->logged(0, completed)) << completed;
    }
}

} // namespace
