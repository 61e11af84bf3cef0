// The step loop: initialise, run and finalise the filling solver of each step in turn; the first
// failing step ends the run.
#include "Project.h"

#include <brtm/fem/ISolver.h>

#include <chrono>

namespace brtm {

namespace {
// "Step '%s' completed in ..." with hours and minutes only where they are not zero.
ILogEvent* completionEvent(const char* name, long seconds) {
    // Both counts are truncated totals, so each remainder subtracts the next larger unit. For 3725
    // seconds, minutes is 62 and hours is 1, and the text reads 1 hours, 2 minutes (62 - 60), 5
    // seconds (3725 - 3720).
    const long minutes = seconds / 60, hours = minutes / 60;
    if (hours >= 1)
        return newEventFrm(0, "Step '%s' completed in %d hours, %d minutes, %d seconds.", name, int(hours),
                           int(minutes - 60 * hours), int(seconds - 60 * minutes));
    // Below an hour the total minutes are already under 60 and need no reduction: 125 seconds
    // gives 2 minutes, 5 seconds.
    if (minutes >= 1)
        return newEventFrm(0, "Step '%s' completed in %d minutes, %d seconds.", name, int(minutes),
                           int(seconds - 60 * minutes));
    return newEventFrm(0, "Step '%s' completed in %ld seconds.", name, seconds);
}

// Runs one step; false (after its message) when it failed and the loop must stop.
bool runStep(fem::IStep& step, ILogger& solver) {
    const char* name = step.name();
    fem::ISolver* stepSolver = step.solver();
    if (!stepSolver) {
        solver.logAndDispose(
            newEventFrm(2,
                        "An error occurred initialising the Pelmar RTM solver for step '%s'. "
                        "Step Solver is not defined. Terminating.",
                        name));
        return false;
    }
    // The clock starts before initialise, so the time reported for a step covers its set-up as
    // well as its solution.
    const auto started = std::chrono::steady_clock::now();
    if (!stepSolver->initialise()) {
        solver.logAndDispose(newEventFrm(
            2, "An error occurred initialising the Pelmar RTM solver for step '%s'. Terminating.", name));
        return false;
    }
    if (!stepSolver->solve()) {
        solver.logAndDispose(newEventFrm(
            2, "An error occurred running the Pelmar RTM solver for step '%s'. Terminating.", name));
        return false;
    }
    // The cast below truncates to whole seconds, so 59.9 seconds is reported as 59.
    const auto elapsed = std::chrono::steady_clock::now() - started;
    solver.logAndDispose(
        completionEvent(name, long(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count())));
    return true;
}
} // namespace

// completionEvent has internal linkage; this wrapper gives other source files the same wording.
ILogEvent* stepCompletionEvent(const char* name, long seconds) {
    return completionEvent(name, seconds);
}

// Both loggers are used without a null check, so init must have succeeded first. With no steps the
// loop is skipped and the run counts as successful.
bool Project::run() {
    ILogger* solver = getLogger("SOLVER");
    ILogger* progress = getLogger("PROGRESS");
    const int count = int(steps_.size());
    for (int i = 1; i <= count; ++i) {
        fem::IStep& step = *steps_[size_t(i - 1)];
        progress->logAndDispose(
            newEventFrm(0, "Starting solution of Step '%s' (step %d of %d).", step.name(), i, count));
        // runStep has already written the cause to the SOLVER logger; the PROGRESS message only
        // says which step failed.
        if (!runStep(step, *solver)) {
            progress->logAndDispose(
                newEventFrm(2,
                            "One or more errors occurred while solving Step '%s' (step %d "
                            "of %d). Check logging file for more details.",
                            step.name(), i, count));
            return false;
        }
        progress->logAndDispose(newEventFrm(0,
                                            "Step '%s' (step %d of %d) completed successfully. Check logging "
                                            "file for additional details.",
                                            step.name(), i, count));
        // Reached only after a successful step, before the next one starts; runStep has already
        // refused a null solver.
        step.solver()->finalise();
    }
    progress->logAndDispose(
        newEventStr(0, "Simulation completed successfully. Check logging file for additional details."));
    return true;
}

// Steps run in the order of these calls. The pointer must not be null, since run dereferences it.
bool Project::addStep(fem::IStep* step) {
    steps_.emplace_back(step);
    return true;
}

} // namespace brtm
