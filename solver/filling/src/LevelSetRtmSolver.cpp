// The level-set filling solver: the initial level set, the free pressure nodes, the velocity
// extension, the time step, the filled fraction and its time loop.
#include <brtm/fem/DataFields.h>
#include <brtm/fem/FieldNames.h>
#include <brtm/fem/IRtmStep.h>
#include <brtm/fem/cv/LevelSetRtmSolver.h>
#include <brtm/fem/drv/IResultWriter.h>
#include <brtm/geom/Vector3D.h>
#include <brtm/mesh/IElement.h>
#include <brtm/mesh/IMesh.h>
#include <brtm/mesh/INode.h>
#include <brtm/mesh/ISection.h>
#include <brtm/mtr/ParallelLoops.h>
#include <brtm/results/ResultFields.h>
#include <brtm/results/ResultMask.h>

#include <krLogger/krLogger.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <new>
#include <sstream>
#include <sys/types.h>
#include <utility>

namespace brtm::fem::cv {

namespace {

constexpr double kLargest = std::numeric_limits<double>::max();
// The transport takes this fraction of the time step of the front's edges: the explicit scheme
// moves the front too slowly at the full step (5 % late on unstructured meshes), and its error
// falls with the step.
constexpr double kTransportFraction = 0.25;

double squaredDistance(const mesh::INode& a, const mesh::INode& b) {
    const double dx = a.x() - b.x(), dy = a.y() - b.y(), dz = a.z() - b.z();
    return dx * dx + dy * dy + dz * dz;
}

// The time in which the velocity (in the triangle's plane) crosses the triangle along its longest
// chord in the direction of flow: 2 / sum_j |v . grad N_j|. The axis components of single edges
// would not do: an edge almost across the flow, as the edges along a curved front are, gives a
// vanishing time and the step would crawl at the time-step floor.
double triangleCrossingTime(const mesh::IElement& element, const arma::vec& v) {
    const geom::Vector3D x[3] = {geom::Vector3D::of(*element.node(0)), geom::Vector3D::of(*element.node(1)),
                                 geom::Vector3D::of(*element.node(2))};
    const geom::Vector3D normal = (x[1] - x[0]).cross(x[2] - x[0]);
    const double twiceArea = normal.length();
    const geom::Vector3D unitNormal = normal * (1.0 / twiceArea);
    const geom::Vector3D velocity{v(0), v(1), v(2)};
    double sum = 0.0;
    for (int j = 0; j < 3; ++j) {
        // grad N_j = n x (x_{j+2} - x_{j+1}) / (2 A)
        const geom::Vector3D gradient = unitNormal.cross(x[(j + 2) % 3] - x[(j + 1) % 3]) * (1.0 / twiceArea);
        sum += std::abs(velocity.dot(gradient));
    }
    return 2.0 / sum;
}

double length(const double v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

} // namespace

LevelSetRtmSolver::LevelSetRtmSolver(IProject* project, IRtmStep* step) : RtmSolver(project, step) {
    const std::size_t nodes = mesh()->nodeCount();
    // The step import that constructs the solver has no word for a failed allocation: initialise
    // reports it.
    try {
        addFieldIfAbsent(*step, field::kDeltaTime, [] { return std::make_unique<ScalarField>(0.0); });
        for (const char* name : {field::kNodalVelocity, field::kVelocityChange})
            addFieldIfAbsent(*step, name, [nodes] { return std::make_unique<MatrixField>(nodes, 3); });
        addFieldIfAbsent(*step, field::kLevelSet,
                         [nodes] { return std::make_unique<MatrixField>(nodes, 1); });
        if (const IDataField* levelSet = step->field(field::kLevelSet))
            addFieldIfAbsent(*step, field::kFillFactor,
                             [levelSet] { return std::make_unique<FillFactorField>(levelSet); });
    } catch (const std::bad_alloc&) {
        outOfMemory_ = true;
    }
}

LevelSetRtmSolver::~LevelSetRtmSolver() = default;

bool LevelSetRtmSolver::initialise() {
    try {
        if (!outOfMemory_)
            return prepare();
    } catch (const std::bad_alloc&) {
    }
    transport_.reset();
    logSolver(newEventStr(2, "Not enough memory to initialise the Level Set FEM resin front solver."));
    return false;
}

bool LevelSetRtmSolver::prepare() {
    if (!RtmSolver::initialise())
        return false;
    const std::size_t nodes = mesh()->nodeCount();
    levelSet_ = step()->field(field::kLevelSet);
    nVelocity_ = step()->field(field::kNodalVelocity);
    dVelocity_ = step()->field(field::kVelocityChange);
    for (const auto& [name, field, columns] :
         {std::tuple{field::kLevelSet, levelSet_, 1}, std::tuple{field::kNodalVelocity, nVelocity_, 3},
          std::tuple{field::kVelocityChange, dVelocity_, 3}})
        if (!holdsRows(field, nodes, static_cast<std::size_t>(columns))) {
            logSolver(newEventFrm(2, "Step field '%s' does not hold one value per node. Exiting.", name));
            return false;
        }
    fillTime_ = step()->field(field::kFillTime);
    if (!holdsRows(fillTime_, nodes, 1)) {
        logSolver(
            newEventFrm(2, "Step field '%s' does not hold one value per node. Exiting.", field::kFillTime));
        return false;
    }
    nVelocity_->fill(0.0);
    dVelocity_->fill(0.0);
    filled_.assign(nodes, 0);
    buildCouplings();
    measurePoreVolumes();
    isInlet_.assign(nodes, 0);
    const MergedBoundaryCondition& inlet = *inletCondition();
    for (std::size_t k = 0; k < inlet.size(); ++k)
        if (inlet.id(k) >= 0 && static_cast<std::size_t>(inlet.id(k)) < nodes)
            isInlet_[static_cast<std::size_t>(inlet.id(k))] = 1;
    transport_ = std::make_unique<lset::LevelSetSolver>(solverLogger(), step(), mesh());
    return transport_->initialise();
}

void LevelSetRtmSolver::finalise() {
    extensionFactor_.reset();
    releasePressureSolver();
    transport_.reset();
}

double LevelSetRtmSolver::phi(std::size_t node) const {
    return levelSet_->value(node, 0);
}

void LevelSetRtmSolver::initialiseLevelSet() {
    const std::size_t nodes = mesh()->nodeCount();
    std::vector<const mesh::INode*> seeds;
    std::vector<std::uint8_t> isSeed(nodes, 0);
    for (std::size_t e = 0; e < mesh()->elementCount(); ++e) {
        const mesh::IElement& element = *mesh()->element(e);
        bool touchesInlet = false;
        for (std::size_t a = 0; a < element.nodeCount(); ++a)
            touchesInlet = touchesInlet || isInlet(static_cast<std::size_t>(element.node(a)->index()));
        if (!touchesInlet)
            continue;
        for (std::size_t a = 0; a < element.nodeCount(); ++a) {
            const auto i = static_cast<std::size_t>(element.node(a)->index());
            if (!isInlet(i) && !isSeed[i]) {
                isSeed[i] = 1;
                seeds.push_back(element.node(a));
            }
        }
    }
    std::vector<double> values(nodes);
    const auto count = static_cast<std::int64_t>(nodes);
    // Each iteration writes its own node's entry.
#pragma omp parallel for schedule(static) if (mtr::worthParallel(std::int64_t(nodes)))
    for (std::int64_t i = 0; i < count; ++i) {
        const mesh::INode& node = *mesh()->node(static_cast<std::size_t>(i));
        double d2 = kLargest;
        for (const mesh::INode* seed : seeds)
            d2 = std::min(d2, squaredDistance(node, *seed));
        values[static_cast<std::size_t>(i)] =
            isInlet(static_cast<std::size_t>(i)) ? -std::sqrt(d2) : std::sqrt(d2);
    }
    const double start = stepValue(field::kTime);
    filled_.assign(nodes, 0);
    for (std::size_t i = 0; i < nodes; ++i) {
        levelSet_->setValue(values[i], i, 0);
        if (values[i] <= 0.0) {
            filled_[i] = 1;
            if (fillTime_)
                fillTime_->setValue(start, i, 0);
        }
    }
}

std::unique_ptr<DegreesOfFreedom> LevelSetRtmSolver::activeDegreesOfFreedom() const {
    std::vector<int> nodes;
    for (std::size_t i = 0; i < isInlet_.size(); ++i)
        if (!isInlet(i) && phi(i) <= 0.0)
            nodes.push_back(static_cast<int>(i));
    return std::make_unique<DegreesOfFreedom>(std::move(nodes));
}

void LevelSetRtmSolver::levelSetGradient(const mesh::IElement& element, arma::vec& out) const {
    const IFiniteElement* prototype = pressureSolver() ? pressureSolver()->element(element.kind()) : nullptr;
    out.zeros(3);
    if (!prototype)
        return;
    arma::vec u(element.nodeCount());
    for (std::size_t a = 0; a < element.nodeCount(); ++a)
        u(a) = phi(static_cast<std::size_t>(element.node(a)->index()));
    prototype->computeGradient(element, *step(), u, prototype->referenceElement().shape().centroid(), out);
}

void LevelSetRtmSolver::frontVelocity(const mesh::IElement& element, arma::vec& out) const {
    pressureSolver()->elementVelocity(element, out);
    const mesh::ISection* section = element.section();
    const double porosity = section ? 1.0 - section->volumeFraction() : 1.0;
    if (porosity > 0.0)
        out /= porosity;
}

bool LevelSetRtmSolver::extendVelocities(const IDegreesOfFreedom& freeNodes) {
    const std::size_t nodes = mesh()->nodeCount();
    const std::size_t elements = mesh()->elementCount();
    if (!pressureSolver() || !nVelocity_ || !dVelocity_)
        return false;

    std::vector<std::uint8_t> known(nodes, 0);
    for (std::size_t i = 0; i < nodes; ++i)
        known[i] = isInlet(i) || freeNodes.contains(static_cast<int>(i));

    // Per element, its front velocity where a known node takes it and its level-set gradient where
    // an open node does; each iteration writes its own row.
    std::vector<double> v(3 * elements), g(3 * elements);
    const auto elementCount = static_cast<std::int64_t>(elements);
#pragma omp parallel for schedule(static) if (mtr::worthParallel(std::int64_t(elements)))
    for (std::int64_t e = 0; e < elementCount; ++e) {
        const mesh::IElement& element = *mesh()->element(static_cast<std::size_t>(e));
        bool hasKnown = false, hasOpen = false;
        for (std::size_t a = 0; a < element.nodeCount(); ++a) {
            const bool isKnown = known[static_cast<std::size_t>(element.node(a)->index())] != 0;
            hasKnown = hasKnown || isKnown;
            hasOpen = hasOpen || !isKnown;
        }
        arma::vec out;
        if (hasKnown) {
            frontVelocity(element, out);
            std::copy(out.begin(), out.end(), v.begin() + 3 * e);
        }
        if (hasOpen) {
            levelSetGradient(element, out);
            std::copy(out.begin(), out.end(), g.begin() + 3 * e);
        }
    }

    std::vector<double> velocity(3 * nodes, 0.0);
    std::vector<std::size_t> count(nodes, 0);
    for (std::size_t e = 0; e < elements; ++e) {
        const mesh::IElement& element = *mesh()->element(e);
        for (std::size_t a = 0; a < element.nodeCount(); ++a) {
            const auto i = static_cast<std::size_t>(element.node(a)->index());
            const double* source = known[i] ? &v[3 * e] : &g[3 * e];
            for (std::size_t k = 0; k < 3; ++k)
                velocity[3 * i + k] += source[k];
            ++count[i];
        }
    }

    std::vector<double> speed(nodes, 0.0);
    bool anyOpen = false;
    for (std::size_t i = 0; i < nodes; ++i) {
        for (std::size_t k = 0; k < 3 && count[i] > 0; ++k)
            velocity[3 * i + k] /= static_cast<double>(count[i]);
        if (known[i])
            speed[i] = length(&velocity[3 * i]);
        else
            anyOpen = true;
    }

    // Ahead of the front the speed follows the Laplace equation of the pressure matrix with the
    // known speeds as boundary values: K_uu y = K_uk s, y being minus that harmonic extension.
    std::vector<double> y(nodes, 0.0);
    if (anyOpen && !solveExtension(known, speed, y))
        y.assign(nodes, 0.0);
    std::ostringstream console;
    if constexpr (kTraceExtension) {
        arma::vec printed(y.size());
        std::size_t u = 0;
        for (std::size_t i = 0; i < nodes; ++i)
            if (!known[i])
                printed(u++) = y[i];
        printed.resize(u);
        printed.print(console);
    }

    for (std::size_t i = 0; i < nodes; ++i) {
        if (known[i])
            continue;
        double* w = &velocity[3 * i];
        // The front moves against -(K / mu) grad phi, away from the filled region, at the
        // extended speed -y.
        const double norm = length(w);
        const double factor = norm > 0.0 && std::isfinite(norm) ? y[i] / norm : 0.0;
        for (std::size_t k = 0; k < 3; ++k)
            w[k] *= factor;
        if constexpr (kTraceExtension)
            console << "Vx(" << i << ") = " << w[0] << '\n';
    }
    if constexpr (kTraceExtension)
        std::cout << console.str() << std::flush;

    limitCourantNumbers(velocity);
    for (std::size_t i = 0; i < nodes; ++i)
        for (std::size_t k = 0; k < 3; ++k) {
            const double previous = nVelocity_->value(i, k);
            nVelocity_->setValue(velocity[3 * i + k], i, k);
            dVelocity_->setValue(velocity[3 * i + k] - previous, i, k);
        }
    return true;
}

void LevelSetRtmSolver::buildCouplings() {
    const mtr::Sparse<double>& k = std::as_const(*pressureSolver()).matrix();
    const std::size_t n = k.rows();
    const std::int32_t* starts = k.rowStarts();
    const std::int32_t* columns = k.columnIndices();
    couplingStart_.assign(n + 1, 0);
    for (std::size_t r = 0; r < n; ++r)
        for (std::int32_t at = starts[r]; at < starts[r + 1]; ++at)
            if (const auto c = static_cast<std::size_t>(columns[at]); c != r) {
                ++couplingStart_[r + 1];
                ++couplingStart_[c + 1];
            }
    for (std::size_t r = 0; r < n; ++r)
        couplingStart_[r + 1] += couplingStart_[r];
    couplingNode_.assign(static_cast<std::size_t>(couplingStart_[n]), 0);
    couplingAt_.assign(couplingNode_.size(), 0);
    std::vector<std::int32_t> next(couplingStart_.begin(), couplingStart_.end() - 1);
    for (std::size_t r = 0; r < n; ++r)
        for (std::int32_t at = starts[r]; at < starts[r + 1]; ++at)
            if (const auto c = static_cast<std::size_t>(columns[at]); c != r) {
                couplingNode_[static_cast<std::size_t>(next[r])] = static_cast<std::int32_t>(c);
                couplingAt_[static_cast<std::size_t>(next[r]++)] = at;
                couplingNode_[static_cast<std::size_t>(next[c])] = static_cast<std::int32_t>(r);
                couplingAt_[static_cast<std::size_t>(next[c]++)] = at;
            }
    // The extension system: a copy of K, whose pattern is analysed once for the whole step. The
    // viscosity scales K uniformly, which leaves the extension as it is, so the copy serves the
    // whole step.
    mtr::AlignedArray<double> values(k.nonZeros());
    std::copy(k.values(), k.values() + k.nonZeros(), values.data());
    mtr::AlignedArray<std::int32_t> rowStarts(n + 1), columnIndices(k.nonZeros());
    std::copy(starts, starts + n + 1, rowStarts.data());
    std::copy(columns, columns + k.nonZeros(), columnIndices.data());
    mtr::Sparse<double> system(std::move(values), std::move(rowStarts), std::move(columnIndices), n, n,
                               k.type());
    extensionFactor_.reset();
    extension_.moveFrom(system);
}

bool LevelSetRtmSolver::solveExtension(const std::vector<std::uint8_t>& known,
                                       const std::vector<double>& speed, std::vector<double>& y) {
    const mtr::Sparse<double>& k = std::as_const(*pressureSolver()).matrix();
    const std::size_t n = known.size();
    if (extension_.rows() != n || couplingStart_.size() != n + 1)
        return false;
    const double* kv = k.values();
    // The open nodes that a known node reaches through non-zero couplings; an open part that no
    // known node reaches has a singular block and no extension: its speed stays 0.
    std::vector<std::uint8_t> reached(n, 0);
    std::vector<std::int32_t> queue;
    for (std::size_t i = 0; i < n; ++i)
        if (known[i])
            for (std::int32_t c = couplingStart_[i]; c < couplingStart_[i + 1]; ++c) {
                const auto j = static_cast<std::size_t>(couplingNode_[static_cast<std::size_t>(c)]);
                if (!known[j] && !reached[j] && kv[couplingAt_[static_cast<std::size_t>(c)]] != 0.0) {
                    reached[j] = 1;
                    queue.push_back(static_cast<std::int32_t>(j));
                }
            }
    for (std::size_t q = 0; q < queue.size(); ++q) {
        const auto i = static_cast<std::size_t>(queue[q]);
        for (std::int32_t c = couplingStart_[i]; c < couplingStart_[i + 1]; ++c) {
            const auto j = static_cast<std::size_t>(couplingNode_[static_cast<std::size_t>(c)]);
            if (!known[j] && !reached[j] && kv[couplingAt_[static_cast<std::size_t>(c)]] != 0.0) {
                reached[j] = 1;
                queue.push_back(static_cast<std::int32_t>(j));
            }
        }
    }
    if (queue.empty())
        return true;

    if (!followReach(reached))
        return false;
    // The known rows pinned at minus their speeds: the reached rows then hold K_uu^-1 K_uk s.
    for (std::size_t i = 0; i < n; ++i)
        y[i] = known[i] ? -speed[i] : 0.0;
    if (extensionFactor_->solve(y.data()) != mtr::kSolverOk)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (!reached[i])
            y[i] = 0.0;
    return true;
}

bool LevelSetRtmSolver::followReach(const std::vector<std::uint8_t>& reached) {
    // The kept factor follows the reached set row by row: a few nodes join the filled region each
    // iteration.
    if (extensionFactor_ && extensionFactor_->factored()) {
        const std::vector<std::uint8_t>& held = extensionFactor_->freeRows();
        bool updated = true;
        for (std::size_t i = 0; i < reached.size() && updated; ++i)
            if (held[i] != reached[i]) {
                const auto row = static_cast<std::int32_t>(i);
                updated = (reached[i] ? extensionFactor_->freeRow(row) : extensionFactor_->pinRow(row)) ==
                          mtr::kSolverOk;
            }
        if (updated)
            return true;
    }
    if (!extensionFactor_) {
        extensionFactor_ = mtr::PinnedFactorisation::create(extension_);
        if (extensionFactor_->error() != mtr::kSolverOk) {
            extensionFactor_.reset();
            return false;
        }
    }
    return extensionFactor_->factorise(reached) == mtr::kSolverOk;
}

void LevelSetRtmSolver::limitCourantNumbers(std::vector<double>& velocity) const {
    const double planned = plannedTimeStep();
    if (!std::isfinite(planned) || planned == kLargest)
        return;
    const double dt = std::max(kMinimumTimeStep, planned);
    // Half the crossing time of every triangle around it: the limit that the time step keeps
    // at the front.
    std::vector<double> limit(mesh()->nodeCount(), kLargest);
    for (std::size_t e = 0; e < mesh()->elementCount(); ++e) {
        const mesh::IElement& element = *mesh()->element(e);
        if (element.kind() != mesh::kTria3)
            continue;
        for (std::size_t a = 0; a < 3; ++a) {
            const auto i = static_cast<std::size_t>(element.node(a)->index());
            const arma::vec w{velocity[3 * i], velocity[3 * i + 1], velocity[3 * i + 2]};
            const double half = triangleCrossingTime(element, w) / 2.0;
            if (half < limit[i])
                limit[i] = half;
        }
    }
    for (std::size_t i = 0; i < limit.size(); ++i)
        if (limit[i] < dt)
            for (std::size_t k = 0; k < 3; ++k)
                velocity[3 * i + k] *= limit[i] / dt;
}

double LevelSetRtmSolver::plannedTimeStep() const {
    // The extension moves the front at the speed of the flow, whatever its direction: with every
    // inlet at or below the vacuum the front would still spread and report a fill that cannot
    // happen, so the front waits for an inlet that drives flow.
    if (!inletDrivesFlow())
        return followInletHistory(stepValue(field::kTime), kLargest);
    const double dt = computeTimeStep();
    if (!std::isfinite(dt) || dt == kLargest)
        return dt;
    return followInletHistory(stepValue(field::kTime), kTransportFraction * dt);
}

double LevelSetRtmSolver::computeTimeStep() const {
    double dt = kLargest;
    const auto take = [&dt](double candidate) {
        if (std::isfinite(candidate) && candidate > 0.0)
            dt = std::min(dt, candidate);
    };
    arma::vec v;
    for (std::size_t e = 0; e < mesh()->elementCount(); ++e) {
        const mesh::IElement& element = *mesh()->element(e);
        bool haveVelocity = false;
        for (std::size_t edge = 0; edge < element.edgeCount(); ++edge) {
            mesh::INode* a = nullptr;
            mesh::INode* b = nullptr;
            element.edge(edge, a, b);
            if (!(phi(static_cast<std::size_t>(a->index())) * phi(static_cast<std::size_t>(b->index())) <=
                  0.0))
                continue;
            if (!haveVelocity) {
                frontVelocity(element, v);
                haveVelocity = true;
                // A triangle is crossed along the flow, whatever the directions of its edges.
                if (element.kind() == mesh::kTria3) {
                    take(triangleCrossingTime(element, v) / 2.0);
                    break;
                }
            }
            const double dx[3] = {b->x() - a->x(), b->y() - a->y(), b->z() - a->z()};
            for (std::size_t k = 0; k < 3; ++k)
                take(std::abs(dx[k] / v(k)) / 2.0);
        }
    }
    return dt;
}

double LevelSetRtmSolver::filledFraction() const {
    const std::size_t elements = mesh()->elementCount();
    if (elements == 0)
        return 0.0;
    std::size_t filled = 0;
    for (std::size_t e = 0; e < elements; ++e) {
        const mesh::IElement& element = *mesh()->element(e);
        bool full = true;
        for (std::size_t a = 0; a < element.nodeCount() && full; ++a)
            full = !(phi(static_cast<std::size_t>(element.node(a)->index())) > 0.0);
        filled += full;
    }
    return static_cast<double>(filled) / static_cast<double>(elements);
}

bool LevelSetRtmSolver::computeVelocities() {
    if (!levelSet_)
        return false;
    // Reads the pressure and the level set only.
    return storeElementVelocities([this](const mesh::IElement& element, std::size_t) {
        for (std::size_t a = 0; a < element.nodeCount(); ++a)
            if (phi(static_cast<std::size_t>(element.node(a)->index())) <= 0.0)
                return true;
        return false;
    });
}

bool LevelSetRtmSolver::writeResults(drv::IResultWriter* writer) {
    bool ok = RtmSolver::writeResults(writer);
    if (writer->resultMask() & drv::kFlowFrontLevelSet) {
        const drv::NodalResultField field(mesh(), step()->field(field::kLevelSet), "Flow Front Level Set",
                                          "LS");
        ok = writeResult(writer, "Flow Front Level Set", field, false) && ok;
    }
    return ok;
}

void LevelSetRtmSolver::measurePoreVolumes() {
    poreVolume_.assign(mesh()->nodeCount(), 0.0);
    for (std::size_t e = 0; e < mesh()->elementCount(); ++e) {
        const mesh::IElement& element = *mesh()->element(e);
        const mesh::ISection* section = element.section();
        if (element.kind() != mesh::kTria3 || !section)
            continue;
        const geom::Vector3D x0 = geom::Vector3D::of(*element.node(0));
        const double area = 0.5 * (geom::Vector3D::of(*element.node(1)) - x0)
                                      .cross(geom::Vector3D::of(*element.node(2)) - x0)
                                      .length();
        const double share = area * section->thickness() * (1.0 - section->volumeFraction()) / 3.0;
        for (std::size_t a = 0; a < 3; ++a)
            poreVolume_[static_cast<std::size_t>(element.node(a)->index())] += share;
    }
}

double LevelSetRtmSolver::inflow() const {
    const mtr::Sparse<double>& k = std::as_const(*pressureSolver()).matrix();
    const arma::vec& p = pressureSolver()->pressure();
    const std::int32_t* starts = k.rowStarts();
    const std::int32_t* columns = k.columnIndices();
    const double* values = k.values();
    double sum = 0.0;
    for (std::size_t i = 0; i < isInlet_.size(); ++i) {
        if (!isInlet(i))
            continue;
        // The diagonal is the first stored entry of its row; the couplings hold both halves.
        for (std::int32_t at = starts[i]; at < starts[i + 1]; ++at)
            if (static_cast<std::size_t>(columns[at]) == i)
                sum += values[at] * p(i);
        for (std::int32_t c = couplingStart_[i]; c < couplingStart_[i + 1]; ++c)
            sum += values[couplingAt_[static_cast<std::size_t>(c)]] *
                   p(static_cast<arma::uword>(couplingNode_[static_cast<std::size_t>(c)]));
    }
    return sum;
}

bool LevelSetRtmSolver::stepIsPhysical(double dt) const {
    double empty = 0.0;
    for (std::size_t i = 0; i < poreVolume_.size(); ++i)
        if (!filled_[i])
            empty += poreVolume_[i];
    const double q = inflow();
    // Twice the room: the nodes at the front are counted whole, and the last step of a fill may
    // take in somewhat more than the nodes it fills.
    return std::isfinite(q) && q > 0.0 && q * dt <= 2.0 * empty;
}

void LevelSetRtmSolver::settleFront(const std::vector<double>& before, double time, double dt) {
    for (std::size_t i = 0; i < before.size(); ++i) {
        const double now = phi(i);
        if (filled_[i]) {
            if (!(now <= before[i]))
                levelSet_->setValue(before[i], i, 0);
        } else if (now <= 0.0) {
            filled_[i] = 1;
            // before > 0 >= now: where the linear history of phi over the step reaches 0.
            fillTime_->setValue(time + dt * before[i] / (before[i] - now), i, 0);
        }
    }
}

bool LevelSetRtmSolver::runLoop(std::size_t& iteration) {
    double time = stepValue(field::kTime);
    double previousViscosity = stepValue(field::kViscosity);
    double filled = 0.0;
    std::vector<double> before(mesh()->nodeCount());
    bool solved = false;
    std::vector<int> solvedFree;
    std::vector<double> solvedGate;
    double solvedViscosity = 0.0;
    for (iteration = 0;; ++iteration) {
        const double viscosity = followViscosity(previousViscosity);

        const std::unique_ptr<DegreesOfFreedom> free = activeDegreesOfFreedom();
        // The same free nodes, gate values and viscosity give the same pressure: most transport
        // steps fill no node.
        std::vector<int> freeIds(free->ids(), free->ids() + free->size());
        std::vector<double> gate(inletCondition()->size());
        for (std::size_t k = 0; k < gate.size(); ++k)
            gate[k] = inletCondition()->value(k);
        if (!solved || freeIds != solvedFree || gate != solvedGate || !(viscosity == solvedViscosity)) {
            solved = false;
            // A failed solve keeps the last good pressure, which the dump frame then shows.
            if (!pressureSolver()->solvePressure(*free)) {
                dumpSolution(Breakdown::PressureSolve, iteration, time, filled);
                return false;
            }
            solved = true;
            solvedFree = std::move(freeIds);
            solvedGate = std::move(gate);
            solvedViscosity = viscosity;
        }
        extendVelocities(*free);
        filled = filledFraction();
        if (checkpoint(iteration, time, filled))
            return true;

        // No front edge with a finite positive time (no flow at the front, NaN velocities) ends
        // the step like a time step that is not finite: the loop would otherwise never end.
        const bool driving = inletDrivesFlow();
        double dt = plannedTimeStep();
        if (!std::isfinite(dt) || dt == kLargest) {
            dumpSolution(Breakdown::TimeStep, iteration, time, filled);
            return false;
        }
        // The floor below is the step's own rule, whatever it takes in.
        if (driving && !stepIsPhysical(dt)) {
            dumpSolution(Breakdown::TimeStep, iteration, time, filled);
            return false;
        }
        dt = std::max(kMinimumTimeStep, dt);
        step()->setValue(field::kTime, time + dt, 0, 0);
        step()->setValue(field::kDeltaTime, dt, 0, 0);
        // While no inlet drives flow the front waits: nothing moves.
        for (std::size_t i = 0; i < before.size(); ++i)
            before[i] = phi(i);
        // A transport step that cannot be taken leaves the level set as it was; going on would
        // repeat it for ever.
        if (driving && !transport_->advance()) {
            step()->setValue(field::kTime, time, 0, 0);
            dumpSolution(Breakdown::TimeStep, iteration, time, filled);
            return false;
        }
        if (driving)
            settleFront(before, time, dt);
        time += dt;
        inletCondition()->setTime(time);
        previousViscosity = viscosity;
    }
}

bool LevelSetRtmSolver::solve() {
    std::size_t iteration = 0;
    try {
        copyStopCriteria();
        initialiseLevelSet();
        beginResultStep();
        const bool stopped = runLoop(iteration);
        return finishSolve(stopped, iteration);
    } catch (const std::bad_alloc&) {
        logSolver(newEventFrm(2, "Not enough memory to go on with the level set solution at iteration %zd.",
                              static_cast<ssize_t>(iteration)));
    }
    try {
        return finishSolve(false, iteration);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace brtm::fem::cv
