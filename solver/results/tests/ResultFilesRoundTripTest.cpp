// The three result files of one control-volume run, read back by readers written from their
// layouts, agree with each other to the precision each file prints: frame by frame, result by
// result, entry by entry, including the fill-time step and the frame of a step that breaks off.
#include "../../filling/tests/FillingTestSupport.h"
#include "NativeFileReader.h"
#include "TextFileReaders.h"

#include <brtm/results/NativeResultWriter.h>
#include <brtm/results/TextResultWriters.h>

#include <testkit/Files.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace fillingtest;
using namespace resultstest;

// The outcome of one simulation: whether solve() succeeded, and the contents of the three files
// already parsed. The ASCII data is grouped by step, while the HyperMesh data is one flat list of
// frames.
struct Run {
    testkit::TempDir dir;
    bool solved = false;
    NativeFile native;
    std::vector<TextStep> ascii;
    std::vector<HmFrame> hm;
};

// A 4 x 2 quad plate filled from its x = 0 edge, every result in all three files at every iteration;
// with a viscosity that turns negative when the given time is passed, the step breaks off there.
std::unique_ptr<Run> runPlate(double breakOffTime = 0) {
    auto run = std::make_unique<Run>();
    const Material m;
    Model model;
    // 4 x 2 elements have 5 x 3 = 15 nodes, numbered along x first; the inlet nodes and the node
    // indices in the tests below depend on this.
    model.mesh = testmesh::shellGrid(4, 2, testmesh::distorted(4, 2, 0, 0.01, 0.2), false,
                                     testmesh::isotropic(m.permeability), 0.004);
    brtm::fem::AmplitudeTable viscosity{{0.0, m.viscosity}};
    // The table holds the normal value up to the break-off time and drops to its negative within
    // 1e-9, which is practically a jump. Solves before that time therefore see the unchanged
    // viscosity.
    if (breakOffTime > 0)
        viscosity = {{0.0, m.viscosity}, {breakOffTime, m.viscosity}, {breakOffTime + 1e-9, -m.viscosity}};
    model.step = makeStep(model.mesh.get(), m, viscosity);
    // The first node of each row of five, which together form the x = 0 edge.
    addInlet(*model.step, {0, 5, 10}, m.inletPressure);
    const std::string deck = run->dir.file("plate.bdk");
    // All three writers get the same mask and a frequency of 1. The comparison needs that, since
    // it pairs frames and results by position.
    model.step->addWriter(std::make_unique<brtm::fem::drv::NativeResultWriter>(deck + ".rtm", 0x1F, 1, 0, 0));
    model.step->addWriter(std::make_unique<brtm::fem::drv::AsciiResWriter>(deck + ".res.txt", 0x1F, 1, 0, 0));
    model.step->addWriter(
        std::make_unique<brtm::fem::drv::HmAsciiResWriter>(deck + ".res.hm", 0x1F, 1, 0, 0));
    auto* solver = model.makeSolver();
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void.
    EXPECT_TRUE(solver->initialise());
    // Stored and not checked here, as the broken-off run is meant to return false.
    run->solved = solver->solve();
    solver->finalise();
    model.step.reset(); // the writers go with their step
    // Reading starts only after the writers are destroyed, so nothing they might still hold back
    // is missed.
    run->native = readNativeFile(deck + ".rtm");
    run->ascii = readAsciiResults(testkit::readFile(deck + ".res.txt"));
    run->hm = readHyperMeshResults(testkit::readFile(deck + ".res.hm"));
    return run;
}

// Allows half a unit of the last printed digit: "1.5" may be off by 0.05, and "1.2346+7" by 0.5 x
// 10^(7-4) = 500. The factor 1 + 1e-9 absorbs rounding in the comparison itself when a value lies
// exactly halfway between two printable ones.
void expectPrinted(const PrintedNumber& printed, double exact, const std::string& where) {
    EXPECT_LE(std::fabs(printed.value() - exact), printed.tolerance() * (1 + 1e-9))
        << where << ": printed " << printed.text << ", stored " << exact;
}

// The relative bound is the worst case of six digits: for 1.00000 half a unit of the last digit is
// 5e-6, and for larger leading digits it is relatively smaller.
void expectSameTime(double printed, float stored, const std::string& where) {
    // "%g" keeps six significant digits.
    EXPECT_NEAR(printed, stored, 5e-6 * std::fabs(stored) + 1e-30) << where;
}

// Every file holds the same steps, frames, results and values.
void expectAgreement(const Run& run) {
    // Sizes are asserted before they are used as index bounds. A fatal failure leaves only this
    // function, not the calling test, so the tests call it last.
    ASSERT_EQ(run.ascii.size(), run.native.steps.size());
    // Runs on across steps, because the HyperMesh file does not mark where a step begins.
    std::size_t hmFrame = 0;
    for (std::size_t s = 0; s < run.native.steps.size(); ++s) {
        const NativeStep& step = run.native.steps[s];
        EXPECT_EQ(run.ascii[s].name, step.name);
        ASSERT_EQ(run.ascii[s].frames.size(), step.frames.size()) << step.description;
        for (std::size_t f = 0; f < step.frames.size(); ++f, ++hmFrame) {
            const NativeFrame& frame = step.frames[f];
            const TextFrame& text = run.ascii[s].frames[f];
            ASSERT_LT(hmFrame, run.hm.size());
            const HmFrame& hm = run.hm[hmFrame];
            const std::string where = step.description + " frame " + std::to_string(f);
            expectSameTime(text.time, frame.time, where);
            expectSameTime(hm.time, frame.time, where);
            // The subcase is the iteration plus one. With a frame at every iteration that equals
            // the frame's position in its step, so it starts again at 1 in the fill-time step.
            EXPECT_EQ(hm.subcase, static_cast<int>(f) + 1) << where;
            ASSERT_EQ(text.results.size(), frame.results.size()) << where;
            ASSERT_EQ(hm.results.size(), frame.results.size()) << where;
            for (std::size_t r = 0; r < frame.results.size(); ++r) {
                // The text structures hold one field per result, so the first native field is the
                // one to compare.
                const NativeField& field = frame.results[r].fields.at(0);
                const TextField& table = text.results[r].field;
                const HmFrame::Result& lines = hm.results[r];
                const std::string at = where + ", " + frame.results[r].name;
                EXPECT_EQ(text.results[r].name, frame.results[r].name);
                EXPECT_EQ(lines.name, frame.results[r].name);
                EXPECT_EQ(table.name, field.name);
                EXPECT_EQ(table.components, field.components);
                EXPECT_EQ(table.ids, field.ids) << at;
                EXPECT_EQ(lines.ids, field.ids) << at;
                // Location 1 in the native file means nodes; the other locations appear as element
                // lines.
                EXPECT_EQ(lines.keyword, field.location == 1 ? "NSTRESS" : "ESTRESS");
                ASSERT_EQ(table.rows.size(), field.values.size()) << at;
                ASSERT_EQ(lines.values.size(), field.values.size()) << at;
                for (std::size_t i = 0; i < field.values.size(); ++i) {
                    // HyperMesh lines carry one number per entry, the length of the vector: (3, 4,
                    // 0) is printed as 5. The ASCII table keeps the components, so they are
                    // compared one by one while the squares add up.
                    double squares = 0;
                    for (std::size_t k = 0; k < field.components.size(); ++k) {
                        expectPrinted(table.rows[i].at(k), field.values[i][k],
                                      at + " entry " + std::to_string(i));
                        squares += field.values[i][k] * field.values[i][k];
                    }
                    expectPrinted(lines.values[i], std::sqrt(squares), at + " entry " + std::to_string(i));
                }
            }
        }
    }
    // Catches surplus HyperMesh frames, which the loop alone would pass over.
    EXPECT_EQ(hmFrame, run.hm.size());
}

TEST(ResultFiles, ACompleteRunAgreesInAllThreeFiles) {
    const auto run = runPlate();
    ASSERT_TRUE(run->solved);
    ASSERT_EQ(run->native.steps.size(), 2u);
    const NativeStep& transient = run->native.steps[0];
    EXPECT_EQ(transient.description, "Transient Solution");
    EXPECT_EQ(run->native.steps[1].description, "Fill Times");
    // Also guards the access to frames[1] further down.
    ASSERT_GE(transient.frames.size(), 3u);
    const std::vector<std::string> names{"Pore Pressure", "Darcean Velocity", "Fill Factor",
                                         "Mass Flow Rate"};
    for (const NativeFrame& frame : transient.frames) {
        // The names are checked in order, which justifies picking the fill factor as results[2]
        // below.
        ASSERT_EQ(frame.results.size(), names.size());
        for (std::size_t r = 0; r < names.size(); ++r)
            EXPECT_EQ(frame.results[r].name, names[r]);
        EXPECT_GE(frame.time, 0.0f);
    }
    // The last frame is the full mould; the fill times rise away from the inlet.
    EXPECT_EQ(transient.frames.back().results[2].fields[0].values,
              std::vector<std::vector<double>>(15, {1.0}));
    const auto& fillTimes = run->native.steps[1].frames.at(0).results.at(0).fields.at(0);
    EXPECT_EQ(fillTimes.name, "Fill Time");
    // Node 0 lies on the inlet edge and is filled from the start. Nodes 2 and 4 are in the same
    // row, midway and at the far end, so the front reaches 4 later.
    EXPECT_EQ(fillTimes.values[0][0], 0.0);
    EXPECT_GT(fillTimes.values[4][0], fillTimes.values[2][0]);
    // The first 17 characters are the result name without its blank, an empty column and the step
    // id; the time after them depends on the run.
    EXPECT_EQ(run->ascii[0].frames[1].results[0].tableLine.substr(0, 17), "PorePressure, ,1,");
    expectAgreement(*run);
}

TEST(ResultFiles, TheFrameOfABrokenOffStepHasANegativeTimeInAllThreeFiles) {
    // At 0.4 the viscosity turns negative while the plate is still filling, so solve() must fail
    // after some good frames.
    const auto run = runPlate(0.4);
    EXPECT_FALSE(run->solved);
    const NativeStep& transient = run->native.steps.at(0);
    const NativeFrame& dump = transient.frames.back();
    // The negative time tells this dump from a regular frame, and the text files must show the
    // same sign.
    EXPECT_LT(dump.time, 0.0f);
    EXPECT_LT(run->ascii[0].frames.back().time, 0.0);
    // The dump carries the pressure of the last good solve, the one of the frame before it.
    const auto& before = transient.frames[transient.frames.size() - 2];
    // Exact equality is right here: both frames store the same solution, so no rounding can come
    // between them.
    EXPECT_EQ(dump.results[0].fields[0].values, before.results[0].fields[0].values);
    expectAgreement(*run);
}

TEST(ResultFiles, AForeignFileInPlaceOfTheNativeOneIsReportedAndLeftAlone) {
    testkit::TempDir dir;
    const std::string path = dir.file("plate.bdk.rtm");
    testkit::writeFile(path, "not a result file");
    Model model = strip(StripKind::Quad, 2, 0.01, Material{});
    model.step->addWriter(std::make_unique<brtm::fem::drv::NativeResultWriter>(path, 0x1, 1, 0, 0));
    auto* solver = model.makeSolver();
    // Initialising succeeds in spite of the foreign file; the refusal shows in the result of
    // solve() and in the progress messages.
    ASSERT_TRUE(solver->initialise());
    EXPECT_FALSE(solver->solve()) << "the step runs to its end and fails: its results are not saved";
    // The message joins the path, the writer's failure() text and the step name, so rewording the
    // reason in the writer breaks this test too.
    EXPECT_TRUE(model.project->progress().contains(
        2, "Unable to open the result file '" + path +
               "': the file exists and holds no native results to continue. Results of step 'Fill' will not "
               "be saved in it."));
    EXPECT_EQ(testkit::readFile(path), "not a result file");
}

TEST(ResultFiles, AFileThatCannotBeWrittenFailsTheStepWithItsReason) {
    if (!testkit::fileExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    Model model = strip(StripKind::Quad, 2, 0.01, Material{});
    // Unlike the foreign file above, this one opens without error. The failure comes from writing,
    // and the message therefore warns of an incomplete file instead of an unopened one.
    model.step->addWriter(std::make_unique<brtm::fem::drv::AsciiResWriter>("/dev/full", 0x1, 1, 0, 0));
    auto* solver = model.makeSolver();
    ASSERT_TRUE(solver->initialise());
    EXPECT_FALSE(solver->solve()) << "the step ran to its end, but its results are not on disk";
    EXPECT_TRUE(
        model.project->progress().contains(2, "An error occurred writing the result file '/dev/full': No "
                                              "space left on device. The file might be incomplete or "
                                              "corrupted."));
}

} // namespace
