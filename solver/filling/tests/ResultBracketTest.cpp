// The result bracket and the shared loop of the filling solvers, seen from a writer that records
// every call: order of the brackets, output control, forced and error-dump frames, the fill-time
// step, failing writers, and the messages of a run.
#include "FillingTestSupport.h"

#include <brtm/fem/drv/IResultWriter.h>
#include <brtm/results/ResultFields.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

namespace {

using namespace fillingtest;
using namespace brtm::fem::drv;

// Records what the filling solvers send to a result writer and compares the calls, frames and log
// texts with the expected ones. A test builds a strip model, attaches writers that log into a
// Record, sets any failure they should simulate, and then runs the solver. The Record belongs to
// the test and is only referenced by the writer, so it must live through the run. Frames keep
// their values by result name, so the data can be checked apart from the order of the calls.
struct Frame {
    double time;
    std::size_t index;
    std::map<std::string, std::vector<double>> values; // component 0 of each result
};

struct Record {
    std::vector<std::string> calls;
    std::vector<Frame> frames;
};

// Simulated failures change only the returned value: the call is logged first in each case, so a
// test can tell a refused call from one that was never made. writeField needs an earlier
// beginFrame for the frame it fills and an earlier beginResult for the name it files the values
// under.
class RecordingWriter final : public IResultWriter {
public:
    RecordingWriter(Record& record, int mask, std::uint64_t frequency)
        : record_(record), mask_(mask), frequency_(frequency) {}
    bool opens = true, closes = true, framesSucceed = true;
    std::string failureText; // what failure() tells

    bool shouldWrite(std::size_t iteration, double, double) override {
        // A frequency of 0 declines every iteration and also keeps the modulo from dividing by
        // zero. Any other frequency accepts iteration 0.
        return frequency_ != 0 && iteration % frequency_ == 0;
    }
    // The comma operator logs the call, drops its true, and returns the flag.
    bool open() override { return call("open"), opens; }
    bool close() override { return call("close"), closes; }
    bool beginStep(const IResultStep* step) override {
        return call("beginStep " + std::to_string(step->id()) + " '" + step->name() + "' " +
                    step->description());
    }
    bool endStep() override { return call("endStep"); }
    bool beginFrame(const IResultFrame* frame, std::size_t index) override {
        // A stream prints 0.5 as "0.5", where std::to_string would give "0.500000"; the expected
        // texts use the short form.
        std::ostringstream text;
        text << "beginFrame " << index << " " << frame->time();
        // The frame is stored even if the call then reports failure, because the solver may still
        // send fields and writeField appends to the last frame.
        record_.frames.push_back({frame->time(), index, {}});
        return call(text.str()), framesSucceed;
    }
    bool endFrame() override { return call("endFrame"); }
    bool beginResult(const IResult* result) override {
        result_ = result->name();
        return call("beginResult " + result_);
    }
    bool endResult() override { return call("endResult"); }
    bool writeField(const IResultField* field) override {
        // A nodal count of zero marks a field on elements. On the two-cell strip the pressure is
        // logged as 6x1 by nodes and the velocity as 2x3 by elements.
        const std::size_t n = field->nodalCount() ? field->nodalCount() : field->elementCount();
        std::vector<double>& values = record_.frames.back().values[result_];
        for (std::size_t i = 0; i < n; ++i) {
            std::int32_t id = 0;
            // Just component 0 is kept, whatever the component count in the logged text; the
            // entry's id is not recorded.
            values.push_back(field->entry(i, 0, &id));
        }
        return call("field " + std::string(field->name()) + " " + std::to_string(n) + "x" +
                    std::to_string(field->componentCount()));
    }
    bool endField() override { return call("endField"); }
    int resultMask() const override { return mask_; }
    const char* path() const override { return "/results/model.bdk.rec"; }
    std::string failure() const override { return failureText; }

private:
    // Returning true lets an override that cannot fail return the logging call directly.
    bool call(const std::string& text) {
        record_.calls.push_back(text);
        return true;
    }
    Record& record_;
    int mask_;
    std::uint64_t frequency_;
    std::string result_;
};

// The step takes ownership, so the returned pointer is valid only while the step keeps the writer.
// Tests use it to set the failure flags before the run.
RecordingWriter* addWriter(Model& model, Record& record, int mask, std::uint64_t frequency) {
    auto writer = std::make_unique<RecordingWriter>(record, mask, frequency);
    RecordingWriter* raw = writer.get();
    model.step->addWriter(std::move(writer));
    return raw;
}

// The outcome of solve is kept before finalise, which also runs after a failed solve. A failed
// initialise is reported as a test failure but does not end the helper.
bool run(Model& model) {
    auto* solver = model.makeSolver();
    EXPECT_TRUE(solver->initialise());
    const bool ok = solver->solve();
    solver->finalise();
    return ok;
}

// Each entry of results is a result name, a bar, and the field name with its size. "Fill
// Times|Fill Time 6x1" becomes "beginResult Fill Times" and "field Fill Time 6x1". The bar is
// needed because the names themselves contain spaces.
std::vector<std::string> frameCalls(const std::string& time, const std::string& index,
                                    const std::vector<std::string>& results) {
    std::vector<std::string> calls{"beginFrame " + index + " " + time};
    for (const std::string& r : results) {
        const auto space = r.find('|');
        calls.push_back("beginResult " + r.substr(0, space));
        calls.push_back("field " + r.substr(space + 1));
        calls.push_back("endField");
        calls.push_back("endResult");
    }
    calls.push_back("endFrame");
    return calls;
}

// Two cells give six nodes and two elements, and each iteration fills one column of nodes. With
// the initial state this makes three transient frames, followed by the separate fill-time step.
TEST(ResultBracket, EveryWriterGetsTheWholeBracketInOrder) {
    Model model = strip(StripKind::Quad, 2, 0.01, Material{});
    Record record;
    addWriter(model, record, 0x1F, 1);
    ASSERT_TRUE(run(model));

    const std::vector<std::string> results{
        "Pore Pressure|Pore Pressure 6x1", "Darcean Velocity|Darcean Velocity 2x3",
        "Fill Factor|Fill Factor 6x1", "Mass Flow Rate|Mass Flow Rate 6x1"};
    std::vector<std::string> expected{"open", "beginStep 1 'STEP 1' Transient Solution"};
    for (const auto& [time, index] : {std::pair{"0", "0"}, {"0.5", "1"}, {"1", "2"}}) {
        const auto frame = frameCalls(time, index, results);
        expected.insert(expected.end(), frame.begin(), frame.end());
    }
    expected.push_back("endStep");
    // The fill times come in a second step bracket with the same id and name; only the description
    // differs. Its single frame starts again at index 0 and time 0.
    expected.push_back("beginStep 1 'STEP 1' Fill Times");
    const auto fill = frameCalls("0", "0", {"Fill Times|Fill Time 6x1"});
    expected.insert(expected.end(), fill.begin(), fill.end());
    expected.push_back("endStep");
    expected.push_back("close");
    EXPECT_EQ(record.calls, expected);

    // Velocities are brought up to date for each frame: the second element carries flow once
    // the pressure has been solved with the first column filled.
    EXPECT_EQ(record.frames[0].values["Darcean Velocity"][1], 0.0);
    EXPECT_GT(record.frames[2].values["Darcean Velocity"][1], 0.0);
    // The closed form of the strip's columns, to the last bits (which the flux sums may round apart).
    const std::vector<double> fillTimes{0, 0.5, 1, 0, 0.5, 1};
    ASSERT_EQ(record.frames[3].values["Fill Times"].size(), fillTimes.size());
    for (std::size_t i = 0; i < fillTimes.size(); ++i)
        EXPECT_NEAR(record.frames[3].values["Fill Times"][i], fillTimes[i], 1e-14) << "node " << i;
}

// The percentage leaves out the inlet column. The middle column holds half of the strip and the
// last a quarter, so filling the middle one gives 0.5 / 0.75 = 66.67%.
TEST(ResultBracket, ARunReportsItsProgressAndEnd) {
    Model model = strip(StripKind::Quad, 2, 0.01, Material{});
    ASSERT_TRUE(run(model));
    EXPECT_EQ(model.project->progress().texts(0),
              (std::vector<std::string>{"Iteration      1. Injection time      0.5 (66.67% filled).",
                                        "Iteration      2. Injection time        1 (100.00% filled)."}));
    EXPECT_EQ(model.project->solver().texts(0),
              (std::vector<std::string>{
                  "Domain completely filled. Stopping solver.",
                  "Simulation successfully completed at iteration 2. Total injection time is 1."}));
    EXPECT_TRUE(model.project->solver().texts(2).empty());
}

// Both writers watch the same run. The one with frequency 1 gets iterations 0 to 4, while the one
// with frequency 0 still gets the initial and the final frame, because these do not depend on
// shouldWrite.
TEST(ResultBracket, WithoutOutputControlOnlyTheFirstAndTheStoppingFramesAreWritten) {
    Model model = strip(StripKind::Quad, 4, 0.01, Material{});
    Record every, none;
    addWriter(model, every, 0x8, 1);
    addWriter(model, none, 0x8, 0);
    ASSERT_TRUE(run(model));
    ASSERT_EQ(every.frames.size(), 5u);
    ASSERT_EQ(none.frames.size(), 2u);
    EXPECT_EQ(none.frames[0].index, 0u);
    EXPECT_EQ(none.frames[1].index, 4u);
    EXPECT_EQ(none.frames[1].values["Fill Factor"], std::vector<double>(10, 1.0));
    // The ten nodes lie in two rows of five, so the initially filled nodes 0 and 5 are the inlet
    // column.
    EXPECT_EQ(none.frames[0].values["Fill Factor"], (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
}

TEST(ResultBracket, AStepWithoutWritersRunsToItsEnd) {
    Model model = strip(StripKind::Quad, 3, 0.01, Material{});
    EXPECT_TRUE(run(model));
    // With three cells per row, node 3 ends the first row at the far side from the inlet, so it is
    // among the last to fill.
    EXPECT_EQ(model.step->value("fillFactor", 3, 0), 1.0);
}

TEST(ResultBracket, AStepThatBreaksOffDumpsTheLastGoodPressureAtMinusItsTime) {
    // The viscosity turns negative while the second column fills: the time steps end at the
    // table's breakpoints (1.5 units, then the 1e-9 s floor), and the pressure solve after them
    // fails.
    Material m;
    const double unit = 0.5;
    Model model = strip(StripKind::Quad, 4, 0.01, m);
    // The new step replaces the one made by strip, so the inlet has to be added again. The writer
    // also has to be attached after this, or it would go with the old step.
    model.step = makeStep(model.mesh.get(), m, {{0.0, 0.1}, {1.5 * unit, 0.1}, {1.5 * unit + 1e-9, -0.1}});
    addInlet(*model.step, {0, 5}, m.inletPressure);
    Record record;
    addWriter(model, record, 0x19, 1);
    EXPECT_FALSE(run(model));

    // Iteration 1 ends at 0.5, iteration 2 at the breakpoint 0.75, and iteration 3 only 1e-9
    // later. The pressure solve of iteration 4 then meets the negative viscosity and fails.
    ASSERT_EQ(record.frames.size(), 6u) << "iterations 0 to 3, the dump and the fill times";
    EXPECT_NEAR(record.frames[2].time, 1.5 * unit, 1e-12);
    const Frame& dump = record.frames[4];
    EXPECT_EQ(dump.index, 4u);
    // The negative time marks an error dump. The tolerance of 1e-12 is fine enough to tell 0.75 +
    // 1e-9 from 0.75, so the last tiny step must be included.
    EXPECT_NEAR(dump.time, -1.5 * unit - 1e-9, 1e-12);
    // The dump must repeat the pressure of frame 3, the last successful solve. The next check
    // rules out that it merely fell back to the initial pressure.
    EXPECT_EQ(dump.values.at("Pore Pressure"), record.frames[3].values.at("Pore Pressure"));
    EXPECT_NE(dump.values.at("Pore Pressure"), record.frames[0].values.at("Pore Pressure"));
    // Even a broken-off run still writes the fill times and closes its writer.
    EXPECT_EQ(record.frames[5].time, 0.0);
    EXPECT_EQ(record.calls.back(), "close");

    EXPECT_EQ(model.project->solver().texts(2),
              (std::vector<std::string>{
                  "An error occurred while solving the pressure field. Solver is dumping "
                  "solution at iteration 4 on file and exiting.",
                  "Simulation interruped at iteration 4. Injection time at interruption is 0.75."}));
}

// Three writers fail in different places: at open, at each frame, and at close. None of them may
// hold up the others or the solver, so the run still covers iterations 0 to 2.
TEST(ResultBracket, FailingWritersAreReportedAndTheStepGoesOn) {
    Model model = strip(StripKind::Quad, 2, 0.01, Material{});
    Record unopened, unsaved, unclosed;
    RecordingWriter* refused = addWriter(model, unopened, 0x1, 1);
    refused->opens = false;
    refused->failureText = "Permission denied";
    addWriter(model, unsaved, 0x1, 1)->framesSucceed = false;
    RecordingWriter* full = addWriter(model, unclosed, 0x1, 1);
    full->closes = false;
    full->failureText = "No space left on device";
    EXPECT_FALSE(run(model)) << "results that are not on disk fail the step";
    EXPECT_EQ(unopened.frames.size(), 3u) << "the writer is driven all the same";
    EXPECT_EQ(unclosed.frames.size(), 3u) << "the step runs to its end";
    // Only the refused frames are listed here, once per iteration. The open and close failures are
    // expected on the progress log with the path and the writer's own failure text.
    EXPECT_EQ(model.project->solver().texts(2),
              (std::vector<std::string>{
                  "An error occurred saving the solution at iteration 0. Solver will continue iteration, but "
                  "solution file might be corrupted.",
                  "An error occurred saving the solution at iteration 1. Solver will continue iteration, but "
                  "solution file might be corrupted.",
                  "An error occurred saving the solution at iteration 2. Solver will continue iteration, but "
                  "solution file might be corrupted."}));
    // The files' own failures reach the console as well.
    EXPECT_EQ(
        model.project->progress().texts(2),
        (std::vector<std::string>{
            "Unable to open the result file '/results/model.bdk.rec': Permission denied. Results of step "
            "'Fill' will not be saved in it.",
            "An error occurred writing the result file '/results/model.bdk.rec': No space left on "
            "device. The file might be incomplete or corrupted."}));
}

// This isolates the frame failure from the test above: with open and close succeeding, a refused
// frame alone leaves the run successful.
TEST(ResultBracket, AFrameThatAWriterRefusesDoesNotFailTheStep) {
    Model model = strip(StripKind::Quad, 2, 0.01, Material{});
    Record unsaved;
    addWriter(model, unsaved, 0x1, 1)->framesSucceed = false;
    EXPECT_TRUE(run(model)) << "its file was opened and closed whole";
}

// Stopping on a criterion counts as success, although the six-cell strip is not yet full.
TEST(ResultBracket, AStopCriterionEndsTheStepWithItsReason) {
    Model model = strip(StripKind::Quad, 6, 0.01, Material{});
    model.step->addTerminator(std::make_unique<brtm::fem::cv::MaxIteration>(2));
    Record record;
    // A frequency of 5 accepts iteration 0 but not iteration 2, so the second frame can only come
    // from the forced output at the stop.
    addWriter(model, record, 0x8, 5);
    EXPECT_TRUE(run(model));
    ASSERT_EQ(record.frames.size(), 2u);
    EXPECT_EQ(record.frames[1].index, 2u);
    EXPECT_TRUE(
        model.project->solver().contains(0, "Reached maximum number of iterations. Stopping solver."));
}

} // namespace
