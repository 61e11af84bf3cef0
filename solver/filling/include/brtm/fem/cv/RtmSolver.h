// The base of the two filling solvers: the step's merged inlet condition and the Darcy pressure
// solver, the pressure, velocity and fill-factor results of a frame, the result-step bracket that
// drives every writer of the step, the per-writer output decision, the fill-time step, and the
// progress line and messages that both time loops share.
#pragma once

#include <brtm/fem/BoundaryConditions.h>
#include <brtm/fem/DarcySolver.h>
#include <brtm/fem/ISolver.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class ILogEvent;
class ILogger;

namespace brtm {
class IProject;
}

namespace brtm::fem::drv {
class IResultField;
class IResultWriter;
} // namespace brtm::fem::drv

namespace brtm::fem {
class IDataField;
}

namespace brtm::fem::cv {

class IRtmStep;
class ITerminator;

class IRtmSolver : public ISolver {
public:
    // A new Darcy solver over the step, the mesh and the inlet condition; the caller owns it.
    virtual std::unique_ptr<darcy::DarcySolver> createPressureSolver() = 0;
    // Brings the step's "velocity" up to date with the current pressure.
    virtual bool computeVelocities() = 0;
    // The results of the writer's mask for the current frame.
    virtual bool writeResults(drv::IResultWriter* writer) = 0;
};

class RtmSolver : public IRtmSolver {
public:
    // Project and step are not owned; the mesh is the step's. Merges the step's inlet conditions
    // and adds the zero fields "fillTime" (nodes x 1) and "velocity" (elements x 3) unless the step
    // holds fields of those names.
    RtmSolver(IProject* project, IRtmStep* step);
    ~RtmSolver() override;
    RtmSolver(const RtmSolver&) = delete;
    RtmSolver& operator=(const RtmSolver&) = delete;

    // The pressure solver, its matrix and the initial pressure; "fillTime" and "velocity" zeroed.
    bool initialise() override;
    // Deletes the pressure solver.
    void finalise() override;
    // Pore pressure (0x1), Darcy velocity (0x4) and fill factor (0x8), in this order.
    bool writeResults(drv::IResultWriter* writer) override;
    std::unique_ptr<darcy::DarcySolver> createPressureSolver() override;

    IRtmStep* step() const { return step_; }
    const mesh::IMesh* mesh() const { return mesh_; }
    MergedBoundaryCondition* inletCondition() const { return inlet_.get(); }
    // Null outside initialise .. finalise.
    darcy::DarcySolver* pressureSolver() const { return pressureSolver_.get(); }

    // True when some inlet node is held above the step's "vacuum" at the inlet condition's time.
    bool inletDrivesFlow() const;
    // The time step from `time` that the inlet history allows, dt being the one the front asks for.
    // While no inlet drives flow: the wait until the first moment one does (just past the moment
    // its history rises through the vacuum), NaN when none ever will. Otherwise dt, cut so that the
    // step ends no later than the next breakpoint of an inlet pressure history or of the viscosity
    // table and no rising inlet's drive over the vacuum grows by more than a quarter within it; a dt
    // that is not finite is returned as it is.
    double followInletHistory(double time, double dt) const;

protected:
    // No iteration advances the injection time by less.
    static constexpr double kMinimumTimeStep = 1e-9;

    // Adds the field that make() returns unless the step holds a field of that name.
    static void addFieldIfAbsent(IRtmStep& step, const char* name,
                                 const std::function<std::unique_ptr<IDataField>()>& make);
    // K was assembled with 1/mu, so it follows the step's viscosity by mu_prev/mu; a uniform
    // positive factor leaves the pinned pressure solution as it is, and a viscosity that is not
    // positive makes the next solve fail, as it must. Returns the viscosity now in K.
    double followViscosity(double previousViscosity);

    // Opens every writer of the step and begins its transient result step. A writer whose file
    // cannot be opened is reported; the step goes on without it.
    bool beginResultStep();
    // One frame to every writer that asks for it (or to all when forced); true when none failed.
    bool saveFrame(std::size_t iteration, double time, double filled, bool force);
    // Ends each writer's step, writes its fill-time step when asked for, and closes it; a file
    // whose stream failed (a full disk) is reported. True when every file was opened and written.
    bool endResultStep();
    bool writeFillTimes(drv::IResultWriter* writer);
    void reportProgress(std::size_t iteration, double filled);

    // Takes the step's stop criteria for the loop.
    void copyStopCriteria();
    // The shared end of an iteration: the progress line, the stop criteria, the frame. True when a
    // criterion fired (the loop then ends).
    bool checkpoint(std::size_t iteration, double time, double filled);
    enum class Breakdown { PressureSolve, TimeStep };
    // The error dump: the message, then one forced frame at minus the injection time.
    void dumpSolution(Breakdown breakdown, std::size_t iteration, double time, double filled);
    // endResultStep and the closing message; true when a stop criterion ended the loop and every
    // result file was written.
    bool finishSolve(bool stoppedByCriterion, std::size_t iteration);

    // Sets "velocity" to 0, then stores the Darcy velocity at the reference centroid of every element
    // for which the predicate holds, in a parallel loop (each iteration writes only its own row).
    // False when a field or the pressure solver is missing or a velocity could not be computed.
    bool storeElementVelocities(const std::function<bool(const mesh::IElement&, std::size_t)>& wetted);

    ILogger* solverLogger() const { return solverLogger_; }
    // Hands the event to the "SOLVER" logger.
    void logSolver(ILogEvent* event) const;
    // Hands the event to the "PROGRESS" logger (status file, console, errors also the log file).
    void logProgress(ILogEvent* event) const;
    double stepValue(const char* name) const;
    void releasePressureSolver() { pressureSolver_.reset(); }

    // saveFrame, with the "saving the solution" message when it fails.
    void saveFrameReporting(std::size_t iteration, double time, double filled, bool force);
    // One result of a frame: beginResult, the velocities when asked for, writeField, endField,
    // endResult.
    bool writeResult(drv::IResultWriter* writer, const char* name, const drv::IResultField& field,
                     bool updateVelocities);

private:
    IProject* project_;
    IRtmStep* step_;
    const mesh::IMesh* mesh_;
    ILogger* solverLogger_;
    std::unique_ptr<MergedBoundaryCondition> inlet_;
    std::unique_ptr<darcy::DarcySolver> pressureSolver_;
    std::vector<ITerminator*> stopCriteria_;
    // The writers of the current result step and whether each opened.
    std::vector<drv::IResultWriter*> writers_;
    std::vector<bool> opened_;
};

} // namespace brtm::fem::cv
