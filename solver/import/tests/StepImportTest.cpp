// The step import on STEP rows written by hand over the plate: names, solvers, writers, stop
// criteria, viscosity and inlet gates, and the rows it refuses with their messages.
#include "ImportTestSupport.h"

#include <brtm/fem/BoundaryConditions.h>
#include <brtm/fem/IDataField.h>
#include <brtm/fem/IRtmStep.h>
#include <brtm/fem/ITerminator.h>
#include <brtm/fem/cv/ControlVolumeRtmSolver.h>
#include <brtm/fem/cv/LevelSetRtmSolver.h>
#include <brtm/fem/drv/IResultWriter.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace importtest;
using brtm::fem::cv::IRtmStep;

// Runs hand-written STEP rows through the import and checks both the steps built and the log left
// behind. A fixture test replaces the plate's step rows, imports once, then reads the result
// through small helpers that collect a step's writers, stop criteria and gates. Log level 1 holds
// the warnings, which leave the import successful; level 2 holds the errors that go with a
// refusal. The refusals form a table run by a plain test, which makes a separate import for each
// entry instead of sharing the fixture's project.
class StepImport : public ImportFixture {
protected:
    // The plate with the step rows replaced by these (each "STEP, 'OPTION', VALUE_REAL, VALUE_TEXT,
    // DEPENDENCY, DEPENDENCY_REAL"); step 1 is named Fill unless the rows name it.
    bool importRows(std::vector<std::string> rows) {
        writePlate(db);
        db.sql("DELETE FROM STEP");
        // The match is on literal text: a naming row spaced differently, such as "1,'L'", is not
        // recognised and gets a second naming row beside it.
        if (std::none_of(rows.begin(), rows.end(),
                         [](const std::string& row) { return row.starts_with("1, 'L'"); }))
            rows.insert(rows.begin(), "1, 'L', NULL, 'Fill', NULL, NULL");
        // The row strings leave out the table's first column, so NULL is put in front to fill it.
        // Rows go in by vector order, which matters where a test expects the first of two rows to
        // win.
        for (const std::string& row : rows)
            db.sql("INSERT INTO STEP VALUES (NULL, " + row + ")");
        return import();
    }
    // i is a position from 0 and must belong to an imported step, because the pointer is
    // dereferenced before the cast. A step of another type makes the reference cast throw
    // std::bad_cast, which fails the test.
    IRtmStep& step(size_t i) { return dynamic_cast<IRtmStep&>(*project.step(i)); }
    std::vector<brtm::fem::drv::IResultWriter*> writers(size_t i) {
        std::vector<brtm::fem::drv::IResultWriter*> out;
        step(i).writers(out);
        return out;
    }
    std::vector<brtm::fem::cv::ITerminator*> criteria(size_t i) {
        std::vector<brtm::fem::cv::ITerminator*> out;
        step(i).terminators(out);
        return out;
    }
    std::vector<brtm::fem::IBoundaryCondition*> gates(size_t i) {
        std::vector<brtm::fem::IBoundaryCondition*> out;
        step(i).boundaryConditions(out);
        return out;
    }
};

// These three rows plus a name give a step that imports without warnings. Without the viscosity or
// the gate the step is refused; without the writer it imports but logs a warning. NULL in both
// dependency columns makes a value constant.
const std::string kViscosity = "1, 'R', 0.1, NULL, NULL, NULL";
const std::string kGate = "1, 'P', 200000, 'GATE', NULL, NULL";
const std::string kWriter = "1, 'W', 25, 'NATIVE', NULL, NULL";

// 'Fill' and 'FILL' count as the same name, so names are compared without regard to case. The
// first step keeps its name and the later one becomes STEP-2, with a warning instead of a refusal.
TEST_F(StepImport, GivesARepeatedNameTheStepNumber) {
    ASSERT_TRUE(importRows({"1, 'L', NULL, 'Fill', NULL, NULL", kViscosity, kGate, kWriter,
                            "2, 'L', NULL, 'FILL', NULL, NULL", "2, 'R', 0.2, NULL, NULL, NULL",
                            "2, 'P', 100000, 'GATE', NULL, NULL", "2, 'W', 25, 'NATIVE', NULL, NULL"}));
    ASSERT_EQ(project.stepCount(), 2u);
    EXPECT_STREQ(step(0).name(), "Fill");
    EXPECT_STREQ(step(1).name(), "STEP-2");
    // Ids are the step numbers of the rows and start at 1, while step() takes a position from 0.
    EXPECT_EQ(step(1).id(), 2);
    // 0.2 comes from the second step's own row; 0.1 here would mean that the rows of the two steps
    // were mixed.
    EXPECT_EQ(step(1).value("viscosity", 0, 0), 0.2);
    EXPECT_TRUE(
        log().contains(1, "No user defined or duplicated NAME found for STEP definition number 2. Ordinal "
                          "step number will be used to refer to the step."));
}

TEST_F(StepImport, BuildsTheStepWithItsFieldsAndControlVolumeSolver) {
    ASSERT_TRUE(importRows({"1, 'S', NULL, 'controlvolume', NULL, NULL", "1, 'V', 1000, NULL, NULL, NULL",
                            "1, 'H', 0.9, NULL, NULL, NULL", kViscosity, kGate, kWriter}));
    EXPECT_TRUE(dynamic_cast<brtm::fem::cv::ControlVolumeRtmSolver*>(step(0).solver()));
    EXPECT_EQ(step(0).value("vacuum", 0, 0), 1000.0);
    EXPECT_EQ(step(0).value("threshold", 0, 0), 0.9);
    EXPECT_EQ(step(0).mesh(), project.mesh());
    // Holds only because kWriter is among the rows: a step without a writer would log a warning
    // here.
    EXPECT_TRUE(log().texts(1).empty());
}

// An unknown solver kind is not an error: the step still imports, and the warning quotes the kind
// as the row spells it.
TEST_F(StepImport, FallsBackToTheControlVolumeSolverForAnUnknownKind) {
    ASSERT_TRUE(importRows({"1, 'S', NULL, 'FOO', NULL, NULL", kViscosity, kGate, kWriter}));
    EXPECT_TRUE(dynamic_cast<brtm::fem::cv::ControlVolumeRtmSolver*>(step(0).solver()));
    EXPECT_TRUE(log().contains(1, "Solver 'FOO' is unknown or not supported within STEP 'Fill'. Default "
                                  "'CONTROLVOLUME' solver will be used instead."));
}

TEST_F(StepImport, BuildsALevelSetStepWhateverTheCaseOfItsKind) {
    ASSERT_TRUE(importRows({"1, 'S', NULL, 'LevelSet', NULL, NULL", kViscosity, kGate, kWriter}));
    EXPECT_TRUE(dynamic_cast<brtm::fem::cv::LevelSetRtmSolver*>(step(0).solver()));
    EXPECT_TRUE(log().texts(1).empty());
}

// Five rows give three writers: 'NATIVE' and 'native' name one file and are merged, 'XLS' is
// dropped, and 'ASCII' and 'HYPERMESH' get one each. The writers keep the order in which their
// rows first appear.
TEST_F(StepImport, MakesOneWriterPerFileWithItsOutputControl) {
    ASSERT_TRUE(importRows({kViscosity, kGate, "1, 'W', 1, 'NATIVE', 'FREQUENCY', 5",
                            "1, 'W', 8, 'native', NULL, NULL", "1, 'W', 63, 'ASCII', NULL, NULL",
                            "1, 'W', 25, 'XLS', NULL, NULL", "1, 'W', 25, 'HYPERMESH', 'FREQUENCY', -3"}));
    const auto w = writers(0);
    // An assertion, not an expectation, so that a wrong count ends the test before w[2] is read
    // out of range.
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(std::string(w[0]->path()), dir.file("model.bdk") + ".rtm");
    // The merged mask is the bitwise or of the two rows: 1 | 8 = 9.
    EXPECT_EQ(w[0]->resultMask(), 9) << "the masks of both native rows";
    EXPECT_TRUE(w[0]->shouldWrite(5, 0.0, 0.0));
    // The second native row has no trigger and alone would write at each iteration. False at
    // iteration 3 therefore shows that merging kept FREQUENCY 5 and did not loosen it.
    EXPECT_FALSE(w[0]->shouldWrite(3, 0.0, 0.0)) << "the first row's trigger";
    EXPECT_EQ(std::string(w[1]->path()), dir.file("model.bdk") + ".res.txt");
    EXPECT_TRUE(w[1]->shouldWrite(3, 0.0, 0.0)) << "no trigger: every iteration";
    EXPECT_EQ(std::string(w[2]->path()), dir.file("model.bdk") + ".res.hm");
    // Iteration 3 is the telling one: 3 is divisible by -3, so a plain remainder test on the
    // frequency would write a frame here.
    EXPECT_FALSE(w[2]->shouldWrite(3, 0.0, 0.0)) << "a negative frequency writes no periodic frames";
    EXPECT_EQ(
        log().texts(1),
        (std::vector<std::string>{
            "Two or more writers within STEP 'Fill' write to '" + dir.file("model.bdk") +
                ".rtm'. They are merged into one, with the results of all and the output control of the "
                "first.",
            "Writer 'XLS' of STEP 'Fill' is unknown and has been ignored.",
            "Output FREQUENCY -3 of writer 'HYPERMESH' within STEP 'Fill' is out of range. Frames are "
            "written only when the step stops."}));
}

// A missing writer does not stop the import, unlike a missing viscosity or gate.
TEST_F(StepImport, WarnsAboutAStepWithoutWriters) {
    ASSERT_TRUE(importRows({kViscosity, kGate}));
    EXPECT_TRUE(writers(0).empty());
    EXPECT_TRUE(log().contains(1,
                               "No writer defined for STEP 1. No solution results will not be saved for this "
                               "step."));
}

// Six 'T' rows give three criteria, behind the full-fill criterion that the step has without a
// row. The count of -1, node 99 and the kind 'Pressure' are dropped with a warning each, and the
// remaining criteria keep their row order.
TEST_F(StepImport, AddsStopCriteriaAfterTheFullFillAndDropsTheUnusable) {
    ASSERT_TRUE(importRows({kViscosity, kGate, kWriter, "1, 'T', 100, 'MaxIteration', NULL, NULL",
                            "1, 'T', -1, 'MAXITERATION', NULL, NULL", "1, 'T', 5, 'NodeFilled', NULL, NULL",
                            "1, 'T', 99, 'NodeFilled', NULL, NULL", "1, 'T', 60, 'ElapsedTime', NULL, NULL",
                            "1, 'T', 1, 'Pressure', NULL, NULL"}));
    const auto c = criteria(0);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_STREQ(c[0]->reason(), "Domain completely filled");
    EXPECT_STREQ(c[1]->reason(), "Reached maximum number of iterations");
    // The limit is inclusive: with 100 in the row, iteration 99 goes on and iteration 100 stops.
    // The elapsed time below likewise stops at exactly 60.
    EXPECT_FALSE(c[1]->check(99, 0.0, nullptr));
    EXPECT_TRUE(c[1]->check(100, 0.0, nullptr));
    EXPECT_STREQ(c[2]->reason(), "Target node completely saturated");
    EXPECT_STREQ(c[3]->reason(), "Reached target injection time");
    EXPECT_TRUE(c[3]->check(0, 60.0, nullptr));
    // The messages quote the kind as written in the row. 'MAXITERATION' fails on its count and not
    // as an unknown kind, which shows that kinds match in either case.
    EXPECT_EQ(log().texts(1),
              (std::vector<std::string>{
                  "Stop criterion 'MAXITERATION' (-1) within STEP 'Fill' has been ignored: "
                  "the iteration count must not be negative.",
                  "Stop criterion 'NodeFilled' (99) within STEP 'Fill' has been ignored: the "
                  "node is not part of the model.",
                  "Stop criterion 'Pressure' (1) within STEP 'Fill' has been ignored: the kind "
                  "is unknown."}));
}

// Fills the database itself because the extra node set must exist before the import, and
// importRows would write the plate and import in one go. GATE gets a pressure history over time,
// FAR two constants and a flow rate.
TEST_F(StepImport, MakesUniformAndHistoryGates) {
    writePlate(db);
    db.set("NSET", 3, {3, 6});
    db.name('P', 3, "FAR");
    db.sql("DELETE FROM STEP");
    db.sql("INSERT INTO STEP VALUES (NULL, 1, 'L', NULL, 'Fill', NULL, NULL), (NULL, 1, 'R', 0.1, NULL, "
           "NULL, NULL), (NULL, 1, 'P', 1e5, 'GATE', 'T', 0),"
           "(NULL, 1, 'P', 3e5, 'GATE', 'T', 10), (NULL, 1, 'P', 1e5, 'FAR', NULL, NULL),"
           "(NULL, 1, 'P', 2e5, 'FAR', NULL, NULL), (NULL, 1, 'F', 1e-6, 'FAR', NULL, NULL)");
    ASSERT_TRUE(import());
    const auto g = gates(0);
    ASSERT_EQ(g.size(), 2u);
    // In byte order of the set names: FAR, then GATE.
    const auto* far = dynamic_cast<const brtm::fem::UniformBoundaryCondition*>(g[0]);
    ASSERT_TRUE(far);
    EXPECT_EQ(far->value(0), 2e5) << "the last constant";
    // The set holds nodes 3 and 6, but the gate reports positions counted from 0, hence 2 and 5.
    EXPECT_EQ(far->id(0), 2);
    EXPECT_EQ(far->id(1), 5);
    auto* gate = dynamic_cast<brtm::fem::VariableBoundaryCondition*>(g[1]);
    ASSERT_TRUE(gate);
    EXPECT_EQ(gate->value(0), 1e5);
    // The history runs from 1e5 at time 0 to 3e5 at time 10 and is interpolated linearly: at 5 it
    // gives 1e5 + 0.5 * 2e5 = 2e5. Before setTime the gate gives the value at time 0.
    gate->setTime(5.0);
    EXPECT_EQ(gate->value(0), 2e5);
    EXPECT_EQ(
        log().texts(1),
        (std::vector<std::string>{
            "Set 'FAR' has been used to set two or more inlet pressures within STEP 'Fill'.Last provided "
            "value will superseed previous ones.",
            "Flow rate inlet gates are not supported. The FLOWRATE gate of set 'FAR' within STEP 'Fill' is "
            "ignored.",
            "No writer defined for STEP 1. No solution results will not be saved for this step."}));
}

// One refused import: what labels a failure, rows replace the plate's step rows, and errors must
// match the whole level 2 log, so an extra message fails the case too.
struct Refused {
    const char* what;
    std::vector<std::string> rows;
    std::vector<std::string> errors; // level 2, in order
};

// Closes the error list of each refused case, after the messages that give the cause.
const std::string kFailed = "Failed to import solution step.";

// Must stay below kViscosity, kGate, kWriter and kFailed: the table copies these strings during
// start-up, which initialises them in order of definition. The rows name no step, so the messages
// say STEP-1. One bad gate refuses the step even beside a good one, but "No inlet gate" is then
// not logged.
const Refused kRefused[] = {
    {"two constant viscosities",
     {kViscosity, "1, 'R', 0.2, NULL, NULL, NULL", kGate},
     {"Wrong viscosity definition STEP 'STEP-1'. Either more viscosity values have been provided at the same "
      "time "
      "instant or a constant viscosity has multiple value definition. Please check viscosity entry data",
      kFailed}},
    {"viscosity of 0",
     {"1, 'R', 0, NULL, NULL, NULL", kGate},
     {"An error occurred creating STEP 'STEP-1'. One or more provided resin viscosity values are not "
      "properly "
      "defined or out of range (viscosity>0).",
      kFailed}},
    {"no viscosity",
     {kGate, kWriter},
     {"An error occurred creating STEP 'STEP-1'. No resin viscosity has been defined for the step.",
      kFailed}},
    {"saturation threshold of 0",
     {"1, 'H', 0, NULL, NULL, NULL", kViscosity, kGate},
     {"An error occurred creating STEP 'STEP-1'. The saturation threshold 0 is out of the range (0,1].",
      kFailed}},
    {"saturation threshold above 1",
     {"1, 'H', 1.5, NULL, NULL, NULL", kViscosity, kGate},
     {"An error occurred creating STEP 'STEP-1'. The saturation threshold 1.5 is out of the range (0,1].",
      kFailed}},
    {"pressure depending on something else than time",
     {kViscosity, "1, 'P', 200000, 'GATE', 'X', 3"},
     {"Unable to process inlet pressure for set 'GATE' within STEP 'STEP-1'", kFailed}},
    {"two pressures at one time",
     {kViscosity, "1, 'P', 1e5, 'GATE', 'T', 0", "1, 'P', 2e5, 'GATE', 'T', 0"},
     {"Set 'GATE' has a time dependent pressure history within STEP 'STEP-1' but two or more values have "
      "been "
      "provided for the same time instant. Please check history data.",
      kFailed}},
    {"gate on a missing set",
     {kViscosity, "1, 'P', 200000, 'NOZZLE', NULL, NULL"},
     {"Cannot create inlet gate within STEP 'STEP-1'. Node set 'NOZZLE' is not defined.",
      "An error occurred creating STEP 1. No inlet gate defined in the step.", kFailed}},
    {"gate on a missing set beside a good one",
     {kViscosity, kGate, "1, 'P', 200000, 'NOZZLE', NULL, NULL"},
     {"Cannot create inlet gate within STEP 'STEP-1'. Node set 'NOZZLE' is not defined.", kFailed}},
    {"gate on an element set",
     {kViscosity, "1, 'P', 200000, 'PLATE', NULL, NULL"},
     {"Cannot create inlet gate within STEP 'STEP-1'. Node set 'PLATE' does not contain any node.",
      "An error occurred creating STEP 1. No inlet gate defined in the step.", kFailed}},
    {"gate without a set name",
     {kViscosity, "1, 'P', 200000, NULL, NULL, NULL"},
     {"Cannot create inlet gate within STEP 'STEP-1'. The gate names no node set.", kFailed}},
    {"no gate",
     {kViscosity, kWriter},
     {"An error occurred creating STEP 1. No inlet gate defined in the step.", kFailed}},
    {"no step", {}, {kFailed}},
};

TEST(StepImportRefusals, RefuseStepsThatCannotRun) {
    for (const Refused& c : kRefused) {
        SCOPED_TRACE(c.what);
        // Clearing the table first leaves the case's rows as the only steps; for "no step" this is
        // the sole statement.
        std::vector<std::string> sql{"DELETE FROM STEP"};
        for (const std::string& row : c.rows)
            sql.push_back("INSERT INTO STEP VALUES (NULL, " + row + ")");
        const auto run = importPlate(sql);
        EXPECT_FALSE(run->imported);
        EXPECT_EQ(run->project.solver().texts(2), c.errors);
        EXPECT_TRUE(run->project.mesh()) << "a failed step import leaves the mesh";
        // A refused step must not stay behind half built in the project.
        EXPECT_EQ(run->project.stepCount(), 0u);
    }
}

} // namespace
