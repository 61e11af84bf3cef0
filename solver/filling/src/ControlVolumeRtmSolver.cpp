// The control-volume filling solver: flow rates through the dual faces, the time step, the fill
// update node by node, and its time loop.
#include <brtm/fem/DataFields.h>
#include <brtm/fem/FieldNames.h>
#include <brtm/fem/IRtmStep.h>
#include <brtm/fem/ITerminator.h>
#include <brtm/fem/cv/ControlVolumeRtmSolver.h>
#include <brtm/fem/drv/IResultWriter.h>
#include <brtm/mesh/IElement.h>
#include <brtm/mesh/IMesh.h>
#include <brtm/mesh/INode.h>
#include <brtm/results/ResultFields.h>
#include <brtm/results/ResultMask.h>

#include <krLogger/krLogger.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace brtm::fem::cv {

namespace {

constexpr double kTiny = 2.220446049250313e-15;
// Fill times that agree to this factor are one: the pressure solve itself is not more accurate,
// so nodes that a symmetric mould fills together are not filled in turns.
constexpr double kSameTime = 1.0 + 1e-9;

} // namespace

ControlVolumeRtmSolver::ControlVolumeRtmSolver(IProject* project, IRtmStep* step) : RtmSolver(project, step) {
    const std::size_t nodes = mesh()->nodeCount();
    for (const char* name : {field::kFillFactor, field::kFlowRate})
        addFieldIfAbsent(*step, name, [nodes] { return std::make_unique<MatrixField>(nodes, 1); });
}

ControlVolumeRtmSolver::~ControlVolumeRtmSolver() = default;

bool ControlVolumeRtmSolver::initialise() {
    if (!RtmSolver::initialise())
        return false;
    const std::size_t nodes = mesh()->nodeCount();
    fillField_ = step()->field(field::kFillFactor);
    flowField_ = step()->field(field::kFlowRate);
    fillTimeField_ = step()->field(field::kFillTime);
    for (const auto& [name, field] : {std::pair{field::kFillFactor, fillField_},
                                      std::pair{field::kFlowRate, flowField_},
                                      {field::kFillTime, fillTimeField_}})
        if (!holdsRows(field, nodes, 1)) {
            logSolver(newEventFrm(2, "Step field '%s' does not hold one value per node. Exiting.", name));
            return false;
        }
    flowField_->fill(0.0);
    fillField_->fill(0.0);
    fill_.assign(nodes, 0.0);
    flow_.assign(nodes, 0.0);
    filledNodes_.assign(mesh()->elementCount(), 0);
    touchesResin_.assign(nodes, 0);
    isInlet_.assign(nodes, 0);
    const MergedBoundaryCondition& inlet = *inletCondition();
    for (std::size_t k = 0; k < inlet.size(); ++k)
        if (inlet.id(k) >= 0 && static_cast<std::size_t>(inlet.id(k)) < nodes) {
            isInlet_[static_cast<std::size_t>(inlet.id(k))] = 1;
            setFill(static_cast<std::size_t>(inlet.id(k)), 1.0);
        }
    threshold_ = stepValue(field::kThreshold);
    dualMesh_ = std::make_unique<mesh::DualMesh>(mesh());
    return true;
}

void ControlVolumeRtmSolver::finalise() {
    releasePressureSolver();
    dualMesh_.reset();
}

void ControlVolumeRtmSolver::setFill(std::size_t node, double value) {
    if (!isFilled(node) && value >= 1.0) {
        fill_[node] = value;
        markFilled(node);
    }
    fill_[node] = value;
    fillField_->setValue(value, node, 0);
}

void ControlVolumeRtmSolver::markFilled(std::size_t node) {
    const mesh::INode& n = *mesh()->node(node);
    for (std::size_t i = 0; i < n.elementCount(); ++i) {
        const mesh::IElement& element = *n.element(i);
        if (filledNodes_[static_cast<std::size_t>(element.index())]++ == 0)
            for (std::size_t a = 0; a < element.nodeCount(); ++a)
                touchesResin_[static_cast<std::size_t>(element.node(a)->index())] = 1;
    }
}

double ControlVolumeRtmSolver::inflow(std::size_t node) {
    const mesh::utils::ControlVolume& volume = *dualMesh_->controlVolume(mesh()->node(node));
    const darcy::DarcySolver& darcy = *pressureSolver();
    arma::vec v;
    double sum = 0.0;
    for (std::size_t c = 0; c < volume.cellCount(); ++c) {
        const mesh::utils::DualCell& cell = volume.dualCell(c);
        const mesh::IElement& element = *cell.element();
        if (filledNodes_[static_cast<std::size_t>(element.index())] == 0)
            continue;
        for (std::size_t f = 0; f < cell.faceCount(); ++f) {
            const mesh::utils::DualFace& face = cell.dualFace(f);
            darcy.faceVelocity(element, face.edgeIndex(), v);
            const auto& n = face.unitNormal();
            sum += (n[0] * v(0) + n[1] * v(1) + n[2] * v(2)) * face.area();
        }
    }
    return sum;
}

void ControlVolumeRtmSolver::computeFlowRates() {
    for (std::size_t i = 0; i < fill_.size(); ++i) {
        // A node without a filled element around it has no inflow; its control volume is not
        // needed yet.
        const double rate = isFilled(i) || !touchesResin_[i] ? 0.0 : std::max(inflow(i), 0.0);
        if (rate != flow_[i] || std::isnan(rate)) {
            flow_[i] = rate;
            flowField_->setValue(rate, i, 0);
        }
    }
}

double ControlVolumeRtmSolver::computeTimeStep() {
    double step = std::numeric_limits<double>::quiet_NaN();
    bool found = false;
    for (std::size_t i = 0; i < fill_.size(); ++i) {
        if (!(fill_[i] < 1.0 && flow_[i] >= kTiny))
            continue;
        const double candidate =
            dualMesh_->controlVolume(mesh()->node(i))->volume() * (1.0 - fill_[i]) / flow_[i];
        // A degenerate cell makes the whole step unusable, not just this node.
        if (std::isnan(candidate))
            return candidate;
        if (!found || candidate < step) {
            step = candidate;
            found = true;
        }
    }
    return step;
}

void ControlVolumeRtmSolver::updateFillFactors(double dt) {
    const double time = stepValue(field::kTime);
    for (std::size_t i = 0; i < fill_.size(); ++i) {
        double f = fill_[i];
        if (!(f < 1.0))
            continue;
        const mesh::INode* node = mesh()->node(i);
        if (flow_[i] != 0.0) {
            const double volume = dualMesh_->controlVolume(node)->volume();
            // A node whose own fill time is the step's, to rounding, is full: the time step was
            // made from that same expression, and rounding must leave neither it nor a node of
            // the same fill time a hair below 1.
            f = volume * (1.0 - f) / flow_[i] <= dt * kSameTime ? 1.0 : f + flow_[i] * dt / volume;
        }
        if (f >= threshold_) {
            f = 1.0;
            dualMesh_->release(node);
            if (fillTimeField_->value(i, 0) < kTiny)
                fillTimeField_->setValue(time, i, 0);
        }
        if (f != fill_[i])
            setFill(i, f);
    }
}

double ControlVolumeRtmSolver::filledFraction() const {
    const auto filled =
        std::count_if(fill_.begin(), fill_.end(), [this](double f) { return f >= threshold_; });
    return static_cast<double>(filled) / static_cast<double>(fill_.size());
}

std::unique_ptr<DegreesOfFreedom> ControlVolumeRtmSolver::activeDegreesOfFreedom() const {
    const auto collect = [&](auto isFree) {
        std::vector<int> nodes;
        for (std::size_t i = 0; i < fill_.size(); ++i)
            if (isFree(fill_[i]) && !isInlet_[i])
                nodes.push_back(static_cast<int>(i));
        return nodes;
    };
    std::vector<int> free = collect([](double f) { return f >= 1.0; });
    if (free.empty())
        free = collect([](double f) { return f > 1.0 - 10.0 * std::numeric_limits<double>::epsilon(); });
    return std::make_unique<DegreesOfFreedom>(std::move(free));
}

bool ControlVolumeRtmSolver::computeVelocities() {
    if (filledNodes_.size() != mesh()->elementCount())
        return false;
    // Reads the pressure and the fill state only.
    return storeElementVelocities(
        [this](const mesh::IElement&, std::size_t e) { return filledNodes_[e] != 0; });
}

bool ControlVolumeRtmSolver::writeResults(drv::IResultWriter* writer) {
    bool ok = RtmSolver::writeResults(writer);
    if (writer->resultMask() & drv::kMassFlowRate) {
        const drv::NodalResultField field(mesh(), step()->field(field::kFlowRate), "Mass Flow Rate", "Q");
        ok = writeResult(writer, "Mass Flow Rate", field, false) && ok;
    }
    return ok;
}

bool ControlVolumeRtmSolver::solve() {
    double previousViscosity = stepValue(field::kViscosity);
    threshold_ = stepValue(field::kThreshold);
    copyStopCriteria();
    beginResultStep();
    double time = stepValue(field::kTime);
    saveFrameReporting(0, time, 0.0, true);

    std::size_t iteration = 1;
    // A mould whose every node is an inlet is full before any time step exists.
    if (FullySaturated().check(0, time, step()) && checkpoint(iteration, time, filledFraction()))
        return finishSolve(true, iteration);
    computeFlowRates();
    // The step follows the inlet history; while no inlet drives flow, it is the wait until one does.
    double dt = followInletHistory(time, computeTimeStep());
    if (!std::isfinite(dt)) {
        dumpSolution(Breakdown::TimeStep, iteration, time, 0.0);
        return finishSolve(false, iteration);
    }
    for (;;) {
        dt = std::max(kMinimumTimeStep, dt);
        time += dt;
        step()->setValue(field::kTime, time, 0, 0);
        updateFillFactors(dt);
        const double filled = filledFraction();
        if (checkpoint(iteration, time, filled))
            return finishSolve(true, iteration);

        inletCondition()->setTime(time);
        const double viscosity = followViscosity(previousViscosity);
        ++iteration;

        const std::unique_ptr<DegreesOfFreedom> free = activeDegreesOfFreedom();
        if (!pressureSolver()->solvePressure(*free)) {
            dumpSolution(Breakdown::PressureSolve, iteration, time, filled);
            break;
        }
        computeFlowRates();
        dt = followInletHistory(time, computeTimeStep());
        if (!std::isfinite(dt)) {
            dumpSolution(Breakdown::TimeStep, iteration, time, filled);
            break;
        }
        previousViscosity = viscosity;
    }
    return finishSolve(false, iteration);
}

} // namespace brtm::fem::cv
