// The filling-solver base: set-up of the pressure solver, the results of a frame, the result-step
// bracket over the step's writers and the loop steps that both filling solvers share.
#include <brtm/IProject.h>
#include <brtm/fem/DataFields.h>
#include <brtm/fem/FieldNames.h>
#include <brtm/fem/IRtmStep.h>
#include <brtm/fem/ITerminator.h>
#include <brtm/fem/cv/RtmSolver.h>
#include <brtm/fem/drv/IResultWriter.h>
#include <brtm/mesh/IElement.h>
#include <brtm/mesh/IMesh.h>
#include <brtm/mtr/ParallelLoops.h>
#include <brtm/results/ResultFields.h>
#include <brtm/results/ResultMask.h>

#include <krLogger/krLogger.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <sys/types.h>

namespace brtm::fem::cv {

namespace {

// Sets up a filling solver's pressure solve, sizes its time steps against inlet and viscosity
// histories, and carries its results to the step's writers. The constructor merges the inlet
// conditions and adds missing fields; initialise then builds the pressure solver that the
// velocity, pressure and viscosity methods use. Output runs as a bracket: beginResultStep fills
// writers_ and opened_, checkpoint or dumpSolution saves frames through saveFrame, and finishSolve
// closes the files by way of endResultStep. Within that bracket a failed call does not cut the
// sequence short; failures are gathered in a flag, so begin and end calls stay paired.
std::string resultStepName(const IRtmStep& step) {
    return "STEP " + std::to_string(step.id());
}

// Why a writer's file failed, for its message.
std::string failureOf(const drv::IResultWriter& writer) {
    std::string reason = writer.failure();
    return reason.empty() ? "reason unknown" : reason;
}

// The "%zd" of the messages takes a signed size.
ssize_t signedIteration(std::size_t iteration) {
    return static_cast<ssize_t>(iteration);
}

// Returned by firstDrive and followInletHistory when no inlet history ever rises above the vacuum.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Where an inlet history rises through the vacuum, the wait ends this far into the rest of that
// segment: there the drive is this fraction of the segment's end value, enough for a front speed.
constexpr double kDriveStart = 1e-3;
// Within one time step a rising inlet's drive over the vacuum grows by at most this factor: the
// step is sized from the drive at its start.
constexpr double kDriveGrowth = 1.25;

// The first key of the table after `time`; a key that `time` reached to rounding counts as passed.
double nextKey(const AmplitudeTable& table, double time) {
    // The margin of a few rounding units matters after a step that was cut to end at a key: the
    // summed time may land just below that key, and the next step would then shrink to almost
    // nothing. INFINITY past the last key drops out of the minima taken by the caller.
    const auto next = table.upper_bound(time + 4.0 * std::numeric_limits<double>::epsilon() * std::abs(time));
    return next == table.end() ? INFINITY : next->first;
}

// The earliest moment from `time` on at which the history is above the vacuum (just past its
// rise through it); NaN when it never is.
double firstDrive(const AmplitudeTable& table, double time, double vacuum) {
    // A history already above the vacuum needs no wait. From here on the value at `start` is at or
    // below the vacuum, which keeps the divisor below positive.
    if (interpolateAmplitude(table, time) > vacuum)
        return time;
    double start = time;
    for (auto key = table.upper_bound(time); key != table.end(); ++key) {
        const double from = interpolateAmplitude(table, start);
        if (key->second > vacuum) {
            // Linear interpolation of the crossing. With a vacuum of 1e5 and a history from 0 at
            // time 0 to 2e5 at time 10, the crossing is at 5 and the result is 5 + 0.001 * 5 =
            // 5.005, where the drive is 100, a thousandth of the 1e5 reached at the key. At the
            // crossing itself the drive would still be zero.
            const double crossing = start + (vacuum - from) / (key->second - from) * (key->first - start);
            return crossing + kDriveStart * (key->first - crossing);
        }
        start = key->first;
    }
    return kNaN;
}

// The history's source conditions behind the merged inlet, each once.
std::set<const IBoundaryCondition*> inletSources(const MergedBoundaryCondition& inlet) {
    // Several entries of the merged inlet may share one condition, and the set folds them
    // together. Its order follows addresses, which does not matter to followInletHistory, as it
    // only takes minima over the sources.
    std::set<const IBoundaryCondition*> sources;
    for (std::size_t k = 0; k < inlet.size(); ++k)
        sources.insert(inlet.source(k));
    return sources;
}

} // namespace

// The step's conditions are read once, here, so the step must have its inlets before the solver is
// constructed. Fields the step already holds are kept as they are; new ones get one row per node
// for the fill time and one row of three components per element for the velocity.
RtmSolver::RtmSolver(IProject* project, IRtmStep* step)
    : project_(project), step_(step), mesh_(step->mesh()), solverLogger_(project->getLogger("SOLVER")) {
    std::vector<IBoundaryCondition*> conditions;
    step->boundaryConditions(conditions);
    inlet_ = mergeInletConditions(std::move(conditions), *mesh_, solverLogger_);
    addFieldIfAbsent(*step, field::kFillTime,
                     [&] { return std::make_unique<MatrixField>(mesh_->nodeCount(), 1); });
    addFieldIfAbsent(*step, field::kVelocity,
                     [&] { return std::make_unique<MatrixField>(mesh_->elementCount(), 3); });
}

// `make` runs only when the name is missing, so nothing is allocated for a field that exists.
void RtmSolver::addFieldIfAbsent(IRtmStep& step, const char* name,
                                 const std::function<std::unique_ptr<IDataField>()>& make) {
    if (!step.field(name))
        step.addField(name, make());
}

// Rescales the assembled pressure matrix in place of assembling it anew, as its entries go with
// the inverse of the viscosity: from 0.1 to 0.2 the factor is 0.5. The caller must keep the
// returned viscosity and pass it in next time, or the same change would be applied twice. An
// unchanged viscosity gives exactly 1 and leaves the matrix alone.
double RtmSolver::followViscosity(double previousViscosity) {
    const double viscosity = stepValue(field::kViscosity);
    const double factor = previousViscosity / viscosity;
    if (factor != 1.0)
        pressureSolver_->scaleMatrix(factor);
    return viscosity;
}

RtmSolver::~RtmSolver() = default;

// Takes over the event in both branches, so callers hand in a new one and must not touch it
// afterwards.
void RtmSolver::logSolver(ILogEvent* event) const {
    if (solverLogger_)
        solverLogger_->logAndDispose(event);
    else
        delete event;
}

// A result file that cannot be written is told on the console too: when the disk is full, the
// log file may not take the message either.
void RtmSolver::logProgress(ILogEvent* event) const {
    if (ILogger* progress = project_->getLogger("PROGRESS"))
        progress->logAndDispose(event);
    else
        delete event;
}

// Quantities that hold for the whole step, such as time, vacuum and viscosity, are read from row
// 0, column 0 of their field.
double RtmSolver::stepValue(const char* name) const {
    return step_->value(name, 0, 0);
}

std::unique_ptr<darcy::DarcySolver> RtmSolver::createPressureSolver() {
    return std::make_unique<darcy::DarcySolver>(solverLogger_, step_, mesh_, inlet_.get());
}

bool RtmSolver::initialise() {
    // The inlet must stand at the step's current time before the pressure solver is created and
    // computes its first pressure from it.
    inlet_->setTime(stepValue(field::kTime));
    pressureSolver_ = createPressureSolver();
    if (!pressureSolver_->initialise() || !pressureSolver_->initialisePressure()) {
        logSolver(newEventStr(2, "An error occurred while initialising the pressure solver. Exiting."));
        return false;
    }
    // Clears what an earlier run left in the step. A fill time of 0 therefore stands both for
    // inlet nodes and for nodes not filled yet.
    if (IDataField* fillTime = step_->field(field::kFillTime))
        fillTime->fill(0.0);
    if (IDataField* velocity = step_->field(field::kVelocity))
        velocity->fill(0.0);
    return true;
}

// Drops only the pressure solver. The step's fields stay readable, while storeElementVelocities
// returns false from here until the next initialise.
void RtmSolver::finalise() {
    pressureSolver_.reset();
}

// Looks at the inlet values of the last setTime. The comparison is strict: an inlet exactly at the
// vacuum drives nothing, and neither does an empty inlet.
bool RtmSolver::inletDrivesFlow() const {
    const double vacuum = stepValue(field::kVacuum);
    for (std::size_t k = 0; k < inlet_->size(); ++k)
        if (inlet_->value(k) > vacuum)
            return true;
    return false;
}

// Returns the length of the next time step. While no inlet is above the vacuum, `dt` is ignored
// and the result is the wait until the first history rises through it, or NaN. Otherwise `dt` is
// shortened so that the pressures and the viscosity taken at the start of the step stay
// representative until its end. The inlet must already be set to `time`, because inletDrivesFlow
// reads its current values.
double RtmSolver::followInletHistory(double time, double dt) const {
    const double vacuum = stepValue(field::kVacuum);
    const std::set<const IBoundaryCondition*> sources = inletSources(*inlet_);
    if (!inletDrivesFlow()) {
        double start = INFINITY;
        // Constant conditions fail the cast and are passed over: being too low now, they stay so.
        // A NaN from firstDrive compares false and so never replaces `start`.
        for (const IBoundaryCondition* source : sources)
            if (const auto* history = dynamic_cast<const VariableBoundaryCondition*>(source))
                if (const double at = firstDrive(history->table(), time, vacuum); at < start)
                    start = at;
        return std::isfinite(start) ? start - time : kNaN;
    }
    // An infinite or NaN step is handed back unchanged for the caller to judge, rather than being
    // turned into a finite one by the limits below.
    if (!std::isfinite(dt))
        return dt;
    double end = time + dt;
    for (const IBoundaryCondition* source : sources) {
        const auto* history = dynamic_cast<const VariableBoundaryCondition*>(source);
        if (!history)
            continue;
        const AmplitudeTable& table = history->table();
        const double key = nextKey(table, time);
        // The slope of the history changes at its next key, so the step may not run past it.
        end = std::min(end, key);
        const double drive = interpolateAmplitude(table, time) - vacuum;
        // Limits the growth of the drive. With a drive of 1e5 now and 3e5 at a key 10 s ahead, the
        // slope is 2e4 per second and the step ends after 0.25 * 1e5 / 2e4 = 1.25 s, at a drive of
        // 1.25e5. Without drive there is nothing to take a ratio of, and without a further key
        // there is no slope; the finite key also guarantees that `at` finds its entry.
        if (drive > 0.0 && std::isfinite(key)) {
            const double slope = (table.at(key) - vacuum - drive) / (key - time);
            if (slope > 0.0)
                end = std::min(end, time + (kDriveGrowth - 1.0) * drive / slope);
        }
    }
    // A tabulated viscosity limits the step at its keys too. A constant or missing viscosity field
    // gives a null cast and no limit.
    if (const auto* viscosity = dynamic_cast<const AmplituedField*>(step_->field(field::kViscosity)))
        end = std::min(end, nextKey(viscosity->table(), time));
    // When no limit applied, rounding in time + dt could make the difference slightly longer than
    // `dt`; the minimum rules that out.
    return std::min(dt, end - time);
}

// Each call stands to the left of `&& ok`, so it runs even after a failure and the result is
// always closed. The velocities have to be computed before writeField, because the field reads
// them from the step.
bool RtmSolver::writeResult(drv::IResultWriter* writer, const char* name, const drv::IResultField& field,
                            bool updateVelocities) {
    const drv::SimpleResult result(0, name);
    bool ok = writer->beginResult(&result);
    if (updateVelocities)
        ok = computeVelocities() && ok;
    ok = writer->writeField(&field) && ok;
    ok = writer->endField() && ok;
    return writer->endResult() && ok;
}

bool RtmSolver::writeResults(drv::IResultWriter* writer) {
    const int mask = writer->resultMask();
    bool ok = true;
    if (mask & drv::kPorePressure) {
        // Without a pressure solver the field gets a null pointer and a length of 0 in place of
        // values.
        const arma::vec* p = pressureSolver_ ? &pressureSolver_->pressure() : nullptr;
        const PressureResultField field(mesh_, p ? p->memptr() : nullptr, p ? p->n_elem : 0);
        ok = writeResult(writer, "Pore Pressure", field, false) && ok;
    }
    if (mask & drv::kDarceanVelocity) {
        drv::CentroidResultField field(mesh_, step_->field(field::kVelocity), "Darcean Velocity", "U");
        field.setVectorComponents({"U", "V", "W"}, drv::kAtElementCentroids);
        // The velocities are brought up to date here, once for each writer that asks for them, so
        // between frames the step's field may lag behind the pressure.
        ok = writeResult(writer, "Darcean Velocity", field, true) && ok;
    }
    if (mask & drv::kFillFactor) {
        const drv::NodalResultField field(mesh_, step_->field(field::kFillFactor), "Fill Factor", "F");
        ok = writeResult(writer, "Fill Factor", field, false) && ok;
    }
    return ok;
}

// opened_ runs parallel to writers_ by index. A writer that fails to open stays in the list and is
// driven like the others, but its flag keeps later failures from being reported again. A false
// return does not undo anything: endResultStep is still what closes the files and clears both
// lists.
bool RtmSolver::beginResultStep() {
    step_->writers(writers_);
    opened_.assign(writers_.size(), false);
    const drv::ResultStep resultStep(step_->id(), resultStepName(*step_), "Transient Solution");
    bool ok = true;
    for (std::size_t i = 0; i < writers_.size(); ++i) {
        opened_[i] = writers_[i]->open();
        if (!opened_[i])
            logProgress(newEventFrm(
                2, "Unable to open the result file '%s': %s. Results of step '%s' will not be saved in it.",
                writers_[i]->path(), failureOf(*writers_[i]).c_str(), step_->name()));
        else if (writers_[i]->endedMidLine())
            logSolver(newEventFrm(1,
                                  "The result file '%s' ended in the middle of a line, as a run that was "
                                  "cut short leaves it. The results of step '%s' begin on a new line.",
                                  writers_[i]->path(), step_->name()));
        ok = opened_[i] && ok;
        ok = writers_[i]->beginStep(&resultStep) && ok;
    }
    return ok;
}

// Without `force`, each writer decides for itself whether this iteration is due. A call in which
// no writer is due counts as a success.
bool RtmSolver::saveFrame(std::size_t iteration, double time, double filled, bool force) {
    const drv::ResultFrame frame(time);
    bool ok = true;
    for (std::size_t i = 0; i < writers_.size(); ++i) {
        drv::IResultWriter* writer = writers_[i];
        if (!force && !writer->shouldWrite(iteration, time, filled))
            continue;
        bool written = writer->beginFrame(&frame, iteration);
        written = writeResults(writer) && written;
        written = writer->endFrame() && written;
        // A writer that did not open is driven all the same, but it has been reported already.
        ok = (written || !opened_[i]) && ok;
    }
    return ok;
}

// Writes the fill times as a step of their own, with the id of the transient step and a single
// frame at time 0. The transient step must be ended first, as endResultStep does.
bool RtmSolver::writeFillTimes(drv::IResultWriter* writer) {
    const drv::ResultStep resultStep(step_->id(), resultStepName(*step_), "Fill Times");
    const drv::ResultFrame frame(0.0);
    const drv::NodalResultField field(mesh_, step_->field(field::kFillTime), "Fill Time", "T");
    bool ok = writer->beginStep(&resultStep);
    ok = writer->beginFrame(&frame, 0) && ok;
    ok = writeResult(writer, "Fill Times", field, false) && ok;
    ok = writer->endFrame() && ok;
    return writer->endStep() && ok;
}

// The order per writer is fixed: end the transient step, add the fill times where the mask asks
// for them, then close. Success is judged from closing and from the opened flag. The lists end up
// empty, so a call without a beginResultStep before it does nothing and returns true.
bool RtmSolver::endResultStep() {
    bool written = true;
    for (std::size_t i = 0; i < writers_.size(); ++i) {
        drv::IResultWriter* writer = writers_[i];
        writer->endStep();
        if (writer->resultMask() & drv::kFillTimes)
            writeFillTimes(writer);
        // A writer that never opened has been reported already; its file is missing all the same.
        const bool closed = writer->close();
        if (!closed && opened_[i])
            logProgress(newEventFrm(2,
                                    "An error occurred writing the result file '%s': %s. The file might be "
                                    "incomplete or corrupted.",
                                    writer->path(), failureOf(*writer).c_str()));
        written = closed && opened_[i] && written;
    }
    writers_.clear();
    opened_.clear();
    return written;
}

void RtmSolver::reportProgress(std::size_t iteration, double filled) {
    if (ILogger* progress = project_->getLogger("PROGRESS"))
        progress->logAndDispose(newEventFrm(0, "Iteration %6d. Injection time %8.5g (%0.2f%% filled).",
                                            static_cast<int>(iteration), stepValue(field::kTime),
                                            filled * 100.0));
}

// checkpoint works on this copy, so it has to be taken before the first checkpoint; until then no
// criterion can stop the solver.
void RtmSolver::copyStopCriteria() {
    step_->terminators(stopCriteria_);
}

// Returns true when the solver has to stop. The first criterion that fires, in list order, gives
// the logged reason, and later ones are not asked. A stop forces the frame, so the last state
// reaches the writers that would have skipped it. A failed save is logged but does not stop the
// run.
bool RtmSolver::checkpoint(std::size_t iteration, double time, double filled) {
    reportProgress(iteration, filled);
    const ITerminator* fired = nullptr;
    for (const ITerminator* criterion : stopCriteria_)
        if (criterion->check(iteration, time, step_)) {
            fired = criterion;
            break;
        }
    if (fired)
        logSolver(newEventFrm(0, "%s. Stopping solver.", fired->reason()));
    saveFrameReporting(iteration, time, filled, fired != nullptr);
    return fired != nullptr;
}

void RtmSolver::saveFrameReporting(std::size_t iteration, double time, double filled, bool force) {
    if (!saveFrame(iteration, time, filled, force))
        logSolver(newEventFrm(2,
                              "An error occurred saving the solution at iteration %zd. Solver will continue "
                              "iteration, but solution file might be corrupted.",
                              signedIteration(iteration)));
}

void RtmSolver::dumpSolution(Breakdown breakdown, std::size_t iteration, double time, double filled) {
    if (breakdown == Breakdown::PressureSolve)
        logSolver(newEventFrm(2,
                              "An error occurred while solving the pressure field. Solver is "
                              "dumping solution at iteration %zd on file and exiting.",
                              signedIteration(iteration)));
    else
        logSolver(newEventFrm(
            2,
            "An error occurred computing Time Step for the next iteration. This may be due to unfeasible "
            "material properties or badly defined meshes. Solver is dumping solution at iteration %zd in "
            "file and exiting.",
            signedIteration(iteration)));
    // The frame is forced and carries the time negated: a breakdown at 12.5 s is stored under
    // -12.5.
    saveFrame(iteration, time * -1.0, filled, true);
}

// Must follow beginResultStep, whose files it closes before logging the outcome.
// `stoppedByCriterion` is false after a breakdown, and the step then fails even if its files were
// written.
bool RtmSolver::finishSolve(bool stoppedByCriterion, std::size_t iteration) {
    // A result file that could not be written fails the step: its results are not all on disk.
    const bool resultsSaved = endResultStep();
    if (stoppedByCriterion)
        logSolver(
            newEventFrm(0, "Simulation successfully completed at iteration %zd. Total injection time is %g.",
                        signedIteration(iteration), stepValue(field::kTime)));
    else
        logSolver(newEventFrm(2,
                              "Simulation interruped at iteration %zd. Injection time at interruption is %g.",
                              signedIteration(iteration), stepValue(field::kTime)));
    return stoppedByCriterion && resultsSaved;
}

// `wetted` picks the elements that get a velocity; the rest keep the zero filled in beforehand. It
// may run on several threads at once and is called outside the try block, so it must be free of
// shared writes and must not throw.
bool RtmSolver::storeElementVelocities(
    const std::function<bool(const mesh::IElement&, std::size_t)>& wetted) {
    IDataField* velocity = step()->field(field::kVelocity);
    const darcy::DarcySolver* darcy = pressureSolver();
    const std::size_t elements = mesh()->elementCount();
    if (!darcy || !holdsRows(velocity, elements, 3))
        return false;
    velocity->fill(0.0);
    bool failed = false;
    const bool parallel = mtr::worthParallel(std::int64_t(elements));
#pragma omp parallel for schedule(static) reduction(|| : failed) if (parallel)
    // Each iteration writes only row e, so the threads need no lock.
    for (std::size_t e = 0; e < elements; ++e) {
        const mesh::IElement& element = *mesh()->element(e);
        if (!wetted(element, e))
            continue;
        try {
            arma::vec v;
            darcy->elementVelocity(element, v);
            for (std::size_t k = 0; k < 3; ++k)
                velocity->setValue(v(k), e, k);
        } catch (const std::exception&) {
            failed = true;
        }
    }
    return !failed;
}

} // namespace brtm::fem::cv
