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
    front_.clear();
    frontPlace_.assign(nodes, -1);
    inflowTerms_.assign(nodes, {});
    volumes_.assign(nodes, std::numeric_limits<double>::quiet_NaN());
    neededMark_.assign(nodes, 0);
    neededStamp_ = 0;
    filledSinceFlow_.clear();
    filledSinceSolve_.clear();
    filledNonInlet_ = 0;
    freeSetFollowsFill_ = true;
    threshold_ = stepValue(field::kThreshold);
    atThreshold_ = countAtThreshold();
    const MergedBoundaryCondition& inlet = *inletCondition();
    for (std::size_t k = 0; k < inlet.size(); ++k)
        if (inlet.id(k) >= 0 && static_cast<std::size_t>(inlet.id(k)) < nodes) {
            isInlet_[static_cast<std::size_t>(inlet.id(k))] = 1;
            setFill(static_cast<std::size_t>(inlet.id(k)), 1.0);
        }
    dualMesh_ = std::make_unique<mesh::DualMesh>(mesh());
    return true;
}

void ControlVolumeRtmSolver::finalise() {
    releasePressureSolver();
    dualMesh_.reset();
}

void ControlVolumeRtmSolver::setFill(std::size_t node, double value) {
    const double previous = fill_[node];
    fill_[node] = value;
    fillField_->setValue(value, node, 0);
    if (!(previous >= threshold_) && value >= threshold_)
        ++atThreshold_;
    if (!(previous >= 1.0) && value >= 1.0) {
        markFilled(node);
        filledSinceFlow_.push_back(static_cast<int>(node));
        if (!isInlet_[node]) {
            ++filledNonInlet_;
            filledSinceSolve_.push_back(static_cast<int>(node));
        }
    }
}

void ControlVolumeRtmSolver::joinFront(std::size_t node) {
    if (frontPlace_[node] >= 0 || isFilled(node))
        return;
    frontPlace_[node] = static_cast<std::int64_t>(front_.size());
    front_.push_back(static_cast<int>(node));
}

void ControlVolumeRtmSolver::leaveFront(std::size_t node) {
    const std::int64_t place = frontPlace_[node];
    if (place < 0)
        return;
    const int last = front_.back();
    front_[static_cast<std::size_t>(place)] = last;
    frontPlace_[static_cast<std::size_t>(last)] = place;
    front_.pop_back();
    frontPlace_[node] = -1;
}

void ControlVolumeRtmSolver::markFilled(std::size_t node) {
    leaveFront(node);
    const mesh::INode& n = *mesh()->node(node);
    for (std::size_t i = 0; i < n.elementCount(); ++i) {
        const mesh::IElement& element = *n.element(i);
        if (filledNodes_[static_cast<std::size_t>(element.index())]++ == 0)
            for (std::size_t a = 0; a < element.nodeCount(); ++a) {
                const auto neighbour = static_cast<std::size_t>(element.node(a)->index());
                touchesResin_[neighbour] = 1;
                joinFront(neighbour);
            }
    }
}

void ControlVolumeRtmSolver::buildInflowTerms(std::size_t node, double viscosity) {
    const mesh::utils::ControlVolume& volume = *dualMesh_->controlVolume(mesh()->node(node));
    const darcy::DarcySolver& darcy = *pressureSolver();
    std::vector<CellInflow>& terms = inflowTerms_[node];
    terms.assign(volume.cellCount(), CellInflow{});
    arma::mat velocity;
    for (std::size_t c = 0; c < volume.cellCount(); ++c) {
        const mesh::utils::DualCell& cell = volume.dualCell(c);
        const mesh::IElement& element = *cell.element();
        CellInflow& term = terms[c];
        term.element = static_cast<std::size_t>(element.index());
        term.viscosity = viscosity;
        term.count = static_cast<std::uint8_t>(std::min<std::size_t>(element.nodeCount(), 8));
        for (std::size_t a = 0; a < term.count; ++a)
            term.nodes[a] = static_cast<std::int32_t>(element.node(a)->index());
        for (std::size_t f = 0; f < cell.faceCount(); ++f) {
            const mesh::utils::DualFace& face = cell.dualFace(f);
            darcy.faceVelocityOperator(element, face.edgeIndex(), velocity);
            const auto& n = face.unitNormal();
            for (std::size_t a = 0; a < term.count; ++a)
                term.coefficients[a] +=
                    (n[0] * velocity(0, a) + n[1] * velocity(1, a) + n[2] * velocity(2, a)) * face.area();
        }
    }
}

double ControlVolumeRtmSolver::inflow(std::size_t node) {
    // The velocities scale with 1 / viscosity; terms made at a viscosity that is not a positive
    // number could not be scaled to another one, so they are made anew at every use.
    const double viscosity = stepValue(field::kViscosity);
    const bool lasting = std::isfinite(viscosity) && viscosity > 0.0;
    if (inflowTerms_[node].empty() || !lasting)
        buildInflowTerms(node, viscosity);
    const arma::vec& p = pressureSolver()->pressure();
    double sum = 0.0;
    for (const CellInflow& term : inflowTerms_[node]) {
        if (filledNodes_[term.element] == 0)
            continue;
        double cell = 0.0;
        for (std::size_t a = 0; a < term.count; ++a)
            cell += term.coefficients[a] * p(static_cast<arma::uword>(term.nodes[a]));
        sum += term.viscosity == viscosity ? cell : cell * (term.viscosity / viscosity);
    }
    if (!lasting)
        inflowTerms_[node].clear();
    return sum;
}

void ControlVolumeRtmSolver::computeFlowRates() {
    const auto store = [this](std::size_t i, double rate) {
        if (rate != flow_[i] || std::isnan(rate)) {
            flow_[i] = rate;
            flowField_->setValue(rate, i, 0);
        }
    };
    // Filled nodes take no more resin. Every other node off the front has no filled element around
    // it and keeps its rate of 0; its control volume is not needed yet.
    for (const int i : filledSinceFlow_)
        store(static_cast<std::size_t>(i), 0.0);
    filledSinceFlow_.clear();
    for (const int i : front_)
        store(static_cast<std::size_t>(i), std::max(inflow(static_cast<std::size_t>(i)), 0.0));
}

double ControlVolumeRtmSolver::volumeOf(std::size_t node) {
    double& volume = volumes_[node];
    if (std::isnan(volume))
        volume = dualMesh_->controlVolume(mesh()->node(node))->volume();
    return volume;
}

double ControlVolumeRtmSolver::computeTimeStep() {
    double step = std::numeric_limits<double>::quiet_NaN();
    bool found = false;
    // Only front nodes have a flow rate.
    for (const int node : front_) {
        const auto i = static_cast<std::size_t>(node);
        if (!(fill_[i] < 1.0 && flow_[i] >= kTiny))
            continue;
        const double candidate = volumeOf(i) * (1.0 - fill_[i]) / flow_[i];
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
    // Off the front every node that is not filled is empty and takes no resin; it changes only
    // when a threshold of 0 or less counts empty as filled.
    std::vector<int> nodes;
    if (0.0 >= threshold_) {
        for (std::size_t i = 0; i < fill_.size(); ++i)
            if (fill_[i] < 1.0)
                nodes.push_back(static_cast<int>(i));
    } else {
        // Filling a node changes the front: walk a copy.
        nodes = front_;
    }
    for (const int node : nodes) {
        const auto i = static_cast<std::size_t>(node);
        double f = fill_[i];
        if (!(f < 1.0))
            continue;
        const mesh::INode* n = mesh()->node(i);
        if (flow_[i] != 0.0) {
            const double volume = volumeOf(i);
            // A node whose own fill time is the step's, to rounding, is full: the time step was
            // made from that same expression, and rounding must leave neither it nor a node of
            // the same fill time a hair below 1.
            f = volume * (1.0 - f) / flow_[i] <= dt * kSameTime ? 1.0 : f + flow_[i] * dt / volume;
        }
        if (f >= threshold_) {
            f = 1.0;
            dualMesh_->release(n);
            std::vector<CellInflow>().swap(inflowTerms_[i]);
            volumes_[i] = std::numeric_limits<double>::quiet_NaN();
            if (fillTimeField_->value(i, 0) < kTiny)
                fillTimeField_->setValue(time, i, 0);
        }
        if (f != fill_[i])
            setFill(i, f);
    }
}

std::size_t ControlVolumeRtmSolver::countAtThreshold() const {
    return static_cast<std::size_t>(
        std::count_if(fill_.begin(), fill_.end(), [this](double f) { return f >= threshold_; }));
}

double ControlVolumeRtmSolver::filledFraction() const {
    return static_cast<double>(atThreshold_) / static_cast<double>(fill_.size());
}

bool ControlVolumeRtmSolver::solvePressure() {
    darcy::DarcySolver& darcy = *pressureSolver();
    bool solved = false;
    if (filledNonInlet_ > 0 && freeSetFollowsFill_) {
        // The flow rates read the pressure of the filled nodes that share an element with a front
        // node; the rest of the field is finished only when a frame or the step's end needs it.
        ++neededStamp_;
        needed_.clear();
        const auto need = [this](std::size_t other) {
            if (isFilled(other) && !isInlet_[other] && neededMark_[other] != neededStamp_) {
                neededMark_[other] = neededStamp_;
                needed_.push_back(static_cast<int>(other));
            }
        };
        for (const int node : front_) {
            // The nodes of the cells' elements as the inflow terms hold them; a node that joined the
            // front in this iteration has none yet.
            const std::vector<CellInflow>& terms = inflowTerms_[static_cast<std::size_t>(node)];
            for (const CellInflow& term : terms)
                if (filledNodes_[term.element] != 0)
                    for (std::size_t a = 0; a < term.count; ++a)
                        need(static_cast<std::size_t>(term.nodes[a]));
            if (!terms.empty())
                continue;
            const mesh::INode& n = *mesh()->node(static_cast<std::size_t>(node));
            for (std::size_t e = 0; e < n.elementCount(); ++e) {
                const mesh::IElement& element = *n.element(e);
                if (filledNodes_[static_cast<std::size_t>(element.index())] != 0)
                    for (std::size_t a = 0; a < element.nodeCount(); ++a)
                        need(static_cast<std::size_t>(element.node(a)->index()));
            }
        }
        solved = darcy.solvePressureFreeing(filledSinceSolve_, &needed_);
    } else {
        // Before any non-inlet node has filled the free set falls back to the nearly filled ones,
        // which only a pass over every node finds; the first solve after that takes the whole set.
        solved = darcy.solvePressure(*activeDegreesOfFreedom());
        freeSetFollowsFill_ = filledNonInlet_ > 0;
    }
    filledSinceSolve_.clear();
    return solved;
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
    if (filledNodes_.size() != mesh()->elementCount() || !pressureSolver() ||
        !pressureSolver()->completePressure())
        return false;
    // Reads the pressure and the fill state only.
    return storeElementVelocities(
        [this](const mesh::IElement&, std::size_t e) { return filledNodes_[e] != 0; });
}

bool ControlVolumeRtmSolver::writeResults(drv::IResultWriter* writer) {
    // A frame shows the whole pressure field.
    bool ok = !pressureSolver() || pressureSolver()->completePressure();
    ok = RtmSolver::writeResults(writer) && ok;
    if (writer->resultMask() & drv::kMassFlowRate) {
        const drv::NodalResultField field(mesh(), step()->field(field::kFlowRate), "Mass Flow Rate", "Q");
        ok = writeResult(writer, "Mass Flow Rate", field, false) && ok;
    }
    return ok;
}

bool ControlVolumeRtmSolver::solve() {
    double previousViscosity = stepValue(field::kViscosity);
    threshold_ = stepValue(field::kThreshold);
    atThreshold_ = countAtThreshold();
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
        if (checkpoint(iteration, time, filled)) {
            pressureSolver()->completePressure();
            return finishSolve(true, iteration);
        }

        inletCondition()->setTime(time);
        const double viscosity = followViscosity(previousViscosity);
        ++iteration;

        if (!solvePressure()) {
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
    pressureSolver()->completePressure();
    return finishSolve(false, iteration);
}

} // namespace brtm::fem::cv
