// The step loop over steps whose solvers succeed or fail at a chosen stage, and its messages.
#include "Project.h"

#include <brtm/fem/IDataField.h>
#include <brtm/fem/ISolver.h>

#include <testkit/RecordingAppender.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

// The stage at which a scripted solver returns false. A step without a solver is not a value here:
// runLoop takes an empty optional for it.
enum class Fails { Nothing, Initialise, Solve };

// One list shared by all solvers of a run, so the order of calls across steps can be checked as
// well as within one.
struct Calls {
    std::vector<std::string> made;
};

// Records each call before returning its scripted result, so the failing call itself is in the
// list too.
class ScriptedSolver final : public brtm::fem::ISolver {
public:
    ScriptedSolver(std::string name, Fails fails, Calls& calls)
        : name_(std::move(name)), fails_(fails), calls_(calls) {}
    bool initialise() override {
        calls_.made.push_back(name_ + ".initialise");
        return fails_ != Fails::Initialise;
    }
    bool solve() override {
        calls_.made.push_back(name_ + ".solve");
        return fails_ != Fails::Solve;
    }
    void finalise() override { calls_.made.push_back(name_ + ".finalise"); }

private:
    std::string name_;
    Fails fails_;
    // Not owned: the list must outlive the solver, which runLoop ensures by creating the LoopRun
    // before the project.
    Calls& calls_;
};

// Carries only a name and a solver for the loop; the values are NaN and the fields null.
class ScriptedStep final : public brtm::fem::IStep {
public:
    ScriptedStep(std::string name, std::unique_ptr<brtm::fem::ISolver> solver)
        : name_(std::move(name)), solver_(std::move(solver)) {}
    // The same id for every step, so the "step 2 of 3" expected in the messages must come from the
    // step's position.
    int id() const override { return 1; }
    const char* name() const override { return name_.c_str(); }
    // Null for a step made without a solver, which the loop has to report instead of calling it.
    brtm::fem::ISolver* solver() const override { return solver_.get(); }
    double value(const char*, size_t, size_t) const override { return std::nan(""); }
    void setValue(const char*, double, size_t, size_t) override {}
    brtm::fem::IDataField* field(const char*) override { return nullptr; }
    const brtm::fem::IDataField* field(const char*) const override { return nullptr; }
    bool addField(const char*, std::unique_ptr<brtm::fem::IDataField>) override { return false; }

private:
    std::string name_;
    std::unique_ptr<brtm::fem::ISolver> solver_;
};

struct LoopRun {
    Calls calls;
    std::vector<testkit::RecordedEvent> solver, progress;
    bool result;
};

// A recording appender on a library logger, attached once: loggers keep their appenders.
testkit::RecordingAppender& recorder(const char* loggerName) {
    // Static, so the appenders outlive each single test, and a std::map, whose elements keep their
    // address when another logger's recorder is added: the logger holds a plain pointer to the
    // element.
    static std::map<std::string, testkit::RecordingAppender> recorders;
    auto [it, made] = recorders.try_emplace(loggerName);
    if (made)
        getLogger(loggerName)->addAppender(&it->second);
    // Drops the events of earlier runs, so a recorder has to be fetched before the run it is to
    // record.
    it->second.clear();
    return it->second;
}

// Runs the loop over steps named A, B, C ... with the given failures; a null entry has no solver.
std::unique_ptr<LoopRun> runLoop(const std::vector<std::optional<Fails>>& steps) {
    // On the heap because the solvers keep a reference to run->calls: returning the pointer leaves
    // the list where it is.
    auto run = std::make_unique<LoopRun>();
    testkit::RecordingAppender& solverLog = recorder("SOLVER");
    testkit::RecordingAppender& progressLog = recorder("PROGRESS");
    {
        const char* argv[] = {"fillSolver"};
        brtm::Project project(1, argv);
        for (size_t i = 0; i < steps.size(); ++i) {
            const std::string name(1, char('A' + i));
            std::unique_ptr<brtm::fem::ISolver> solver;
            // An empty entry must not be dereferenced; it leaves the solver null.
            if (steps[i])
                solver = std::make_unique<ScriptedSolver>(name, *steps[i], run->calls);
            project.addStep(new ScriptedStep(name, std::move(solver)));
        }
        run->result = project.run();
    }
    // Copied after the project's block has ended, so anything logged while it is destroyed counts
    // as well.
    run->solver = solverLog.events();
    run->progress = progressLog.events();
    return run;
}

TEST(StepLoop, NoStepsIsASuccess) {
    const auto run = runLoop({});
    EXPECT_TRUE(run->result);
    EXPECT_EQ(run->progress,
              (std::vector<testkit::RecordedEvent>{
                  {0, "Simulation completed successfully. Check logging file for additional details."}}));
}

TEST(StepLoop, EveryStepIsInitialisedSolvedAndFinalisedInTurn) {
    const auto run = runLoop({Fails::Nothing, Fails::Nothing});
    EXPECT_TRUE(run->result);
    EXPECT_EQ(run->calls.made, (std::vector<std::string>{"A.initialise", "A.solve", "A.finalise",
                                                         "B.initialise", "B.solve", "B.finalise"}));
    // Two events for each of the two steps and one for the whole run: 2 * 2 + 1 = 5, with the
    // closing message at index 4.
    ASSERT_EQ(run->progress.size(), 5u);
    EXPECT_EQ(run->progress[0].text, "Starting solution of Step 'A' (step 1 of 2).");
    EXPECT_EQ(run->progress[1].text,
              "Step 'A' (step 1 of 2) completed successfully. Check logging file for additional details.");
    EXPECT_EQ(run->progress[4].text,
              "Simulation completed successfully. Check logging file for additional details.");
    ASSERT_EQ(run->solver.size(), 2u);
    EXPECT_EQ(run->solver[0], (testkit::RecordedEvent{0, "Step 'A' completed in 0 seconds."}));
}

// Step B fails in one of three ways between two steps that would succeed. The expected calls hold
// neither B.finalise nor any call of C, while A, already done, has been finalised.
TEST(StepLoop, TheFirstFailingStepEndsTheRunUnfinalised) {
    struct Case {
        // Empty means that step B has no solver at all, not that nothing fails.
        std::optional<Fails> failing;
        std::vector<std::string> calls;
        std::string message;
    };
    const Case cases[] = {
        {std::nullopt,
         {"A.initialise", "A.solve", "A.finalise"},
         "An error occurred initialising the Pelmar RTM solver for step 'B'. Step Solver is not defined. "
         "Terminating."},
        {Fails::Initialise,
         {"A.initialise", "A.solve", "A.finalise", "B.initialise"},
         "An error occurred initialising the Pelmar RTM solver for step 'B'. Terminating."},
        {Fails::Solve,
         {"A.initialise", "A.solve", "A.finalise", "B.initialise", "B.solve"},
         "An error occurred running the Pelmar RTM solver for step 'B'. Terminating."},
    };
    for (const auto& c : cases) {
        const auto run = runLoop({Fails::Nothing, c.failing, Fails::Nothing});
        EXPECT_FALSE(run->result);
        EXPECT_EQ(run->calls.made, c.calls);
        // A's completion message, then B's error at level 2. The size check is fatal because index
        // 1 is read next.
        ASSERT_EQ(run->solver.size(), 2u);
        EXPECT_EQ(run->solver[1], (testkit::RecordedEvent{2, c.message}));
        // Being the last progress event, the error also shows that no message of a successful
        // simulation follows it.
        EXPECT_EQ(
            run->progress.back(),
            (testkit::RecordedEvent{2, "One or more errors occurred while solving Step 'B' (step 2 of 3). "
                                       "Check logging file for more details."}));
    }
}

// Leading units that are zero are left out, but later ones stay: 60 gives 1 minutes, 0 seconds,
// and 3599 names no hours. 3725 is 1 * 3600 + 2 * 60 + 5. The unit words stay plural even after a
// 1.
TEST(StepLoop, CompletionTimeIsToldInHoursMinutesAndSeconds) {
    const std::pair<long, const char*> cases[] = {
        {0, "Step 'S' completed in 0 seconds."},
        {59, "Step 'S' completed in 59 seconds."},
        {60, "Step 'S' completed in 1 minutes, 0 seconds."},
        {3599, "Step 'S' completed in 59 minutes, 59 seconds."},
        {3725, "Step 'S' completed in 1 hours, 2 minutes, 5 seconds."},
    };
    for (const auto& [seconds, text] : cases) {
        // The event is built directly from a number of seconds, so long durations need no waiting;
        // the unique_ptr deletes it after each case.
        std::unique_ptr<ILogEvent> event(brtm::stepCompletionEvent("S", seconds));
        EXPECT_STREQ(event->text(), text);
        EXPECT_EQ(event->level(), 0);
    }
}

} // namespace
