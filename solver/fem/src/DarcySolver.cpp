// The Darcy pressure solver.
#include <brtm/fem/DarcySolver.h>
#include <brtm/fem/FieldNames.h>
#include <brtm/fem/IStep.h>
#include <brtm/fem/PressureElements.h>
#include <brtm/mesh/IMesh.h>
#include <brtm/mesh/INode.h>

#include <krLogger/krLogger.h>

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

namespace brtm::fem::darcy {

// Solves the nodal pressures of a filling step and derives Darcy velocities from them. Free nodes
// are unknowns, inlet nodes take the inlet's values and the remaining nodes are held at the vacuum
// pressure. initialise() assembles K and sizes the node flags that the later calls rely on. One
// path applies penalty conditions and factorises the whole of K; the other keeps a factor whose
// rows are pinned and freed as the free set changes. That second path can solve for some nodes
// only, to be finished by completePressure(), and on failure it tries to restore the last
// pressure.
DarcySolver::DarcySolver(ILogger* logger, IStep* step, const mesh::IMesh* mesh, IBoundaryCondition* inlet)
    : FemSolver(logger, step, mesh), inlet_(inlet), pressure_(mesh->nodeCount(), arma::fill::zeros) {}

DarcySolver::~DarcySolver() = default;

bool DarcySolver::initialise() {
    bool ok = false;
    try {
        // The kept analyses read K's arrays, which the pattern is about to replace.
        factorisation_.reset();
        pinned_.reset();
        setElement(mesh::kTria3, std::make_unique<C2D3P>());
        setElement(mesh::kQuad4, std::make_unique<C2D4P>());
        setElement(mesh::kTetra4, std::make_unique<C3D4P>());
        setElement(mesh::kHexa8, std::make_unique<C3D8P>());
        // The chain stops at the first failure: K is assembled only after the base class is ready,
        // and the pressure is set only after assembly.
        ok = FemSolver::initialise() && assemble() && initialisePressure();
        const std::size_t n = mesh()->nodeCount();
        // No node is free until the first solve says so. The sizes of free_ and isInlet_ also
        // serve as the sign that initialise() got this far for the present mesh.
        free_.assign(n, 0);
        isInlet_.assign(n, 0);
        factorBehind_ = false;
        pressureComplete_ = true;
        // inletRows_ takes the inlet's indices unchecked, while isInlet_ marks only those inside
        // the mesh. An index out of range is refused later, in solveUpdated(), before inletRows_
        // is used.
        inletRows_.clear();
        if (inlet_)
            for (std::size_t k = 0; k < inlet_->size(); ++k)
                inletRows_.push_back(inlet_->id(k));
        if (inlet_)
            for (std::size_t k = 0; k < inlet_->size(); ++k)
                if (inlet_->id(k) >= 0 && static_cast<std::size_t>(inlet_->id(k)) < n)
                    isInlet_[static_cast<std::size_t>(inlet_->id(k))] = 1;
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok && logger())
        logger()->logAndDispose(newEventStr(2, "Failed to initialise the FEM pressure solver."));
    return ok;
}

// Fills all nodes with vacuum first and then overwrites the inlet nodes, so the order matters.
// pressureVacuum_ records which vacuum value the pinned nodes hold, which lets pinnedValues() skip
// rewriting them.
bool DarcySolver::initialisePressure() {
    pressureVacuum_ = step()->value(field::kVacuum, 0, 0);
    pressure_.fill(pressureVacuum_);
    if (!inlet_)
        return true;
    for (std::size_t k = 0; k < inlet_->size(); ++k) {
        const int node = inlet_->id(k);
        if (node >= 0 && static_cast<arma::uword>(node) < pressure_.n_elem)
            pressure_(static_cast<arma::uword>(node)) = inlet_->value(k);
    }
    return true;
}

std::int32_t DarcySolver::factoriseAndSolve(double* rhs) {
    // The pattern is that of the whole step: analyse once, factorise numerically each time.
    if (!factorisation_) {
        // create() both analyses and factorises, so the first call needs no refactorise(). An
        // object that failed here is dropped and the next call starts from the analysis again; a
        // failed refactorise() below keeps the analysis.
        factorisation_ = mtr::FactorisedMatrix::create(0, std::as_const(*this).matrix());
        if (const std::int32_t error = factorisation_->error(); error != mtr::kSolverOk) {
            factorisation_.reset();
            return error;
        }
    } else if (const std::int32_t error = factorisation_->refactorise(0); error != mtr::kSolverOk) {
        return error;
    }
    return factorisation_->solve(0, rhs);
}

// Solves with the conditions added to K as penalties, independently of free_ and the pinned
// factor. K is altered for the duration of the solve, so removeConditions() follows on success, on
// a failed solve and when memory runs out.
bool DarcySolver::solvePressureByPenalty(const IDegreesOfFreedom& freeNodes) {
    const std::size_t n = mesh()->nodeCount();
    try {
        const double vacuum = step()->value(field::kVacuum, 0, 0);
        std::vector<std::pair<int, double>> prescribed;
        if (inlet_)
            for (std::size_t k = 0; k < inlet_->size(); ++k)
                prescribed.emplace_back(inlet_->id(k), inlet_->value(k));
        // A node that is neither free nor an inlet is held at vacuum, and an inlet node stays
        // prescribed even if it is listed as free. With 4 nodes, free {1, 2} and an inlet at 0,
        // the prescribed nodes are 0 with the inlet's value and 3 with vacuum.
        for (std::size_t j = 0; j < n; ++j) {
            const int node = static_cast<int>(j);
            if (!freeNodes.contains(node) && !(inlet_ && inlet_->contains(node)))
                prescribed.emplace_back(node, vacuum);
        }
        const BoundaryCondition condition(std::move(prescribed));

        // Solved into a work vector: a failed solve keeps the last good pressure.
        work_.assign(n, 0.0);
        if (!applyPenaltyConditions(work_.data(), condition)) {
            lastError_ = mtr::kInputInconsistent;
            return false;
        }
        lastError_ = factoriseAndSolve(work_.data());
        if (lastError_ != mtr::kSolverOk) {
            removeConditions();
            return false;
        }
        // A penalty meets the prescribed values only approximately, so they are written back
        // exactly before the result is published.
        for (std::size_t k = 0; k < condition.size(); ++k)
            work_[static_cast<std::size_t>(condition.id(k))] = condition.value(k);
        std::copy(work_.begin(), work_.end(), pressure_.begin());
        pressureComplete_ = true;
        // Its pinned nodes need not be those of the kept factor.
        pressureVacuum_ = std::numeric_limits<double>::quiet_NaN();
        removeConditions();
        return true;
    } catch (const std::bad_alloc&) {
        removeConditions();
        lastError_ = mtr::kOutOfMemory;
        return false;
    }
}

// Having no inlet, or an empty one, counts as in range. solveUpdated() relies on this check before
// it uses inlet indices as subscripts.
bool DarcySolver::inletInRange() const {
    if (inlet_)
        for (std::size_t k = 0; k < inlet_->size(); ++k)
            if (inlet_->id(k) < 0 || static_cast<std::size_t>(inlet_->id(k)) >= mesh()->nodeCount())
                return false;
    return true;
}

void DarcySolver::logInfo(const char* text) const {
    if (logger())
        logger()->logAndDispose(newEventStr(0, text));
}

// Replaces the whole free set and solves for all of it. The first null argument of solveUpdated()
// makes it compare every row with the kept factor, the second asks for a complete solution.
bool DarcySolver::solvePressure(const IDegreesOfFreedom& freeNodes) {
    const std::size_t n = mesh()->nodeCount();
    try {
        // The flags do not fit the mesh, so free_ must not be indexed; solveUpdated() makes the
        // same test and reports kInputInconsistent.
        if (isInlet_.size() != n)
            return solveUpdated(nullptr, nullptr);
        // Rebuilt from nothing, so a node left out of freeNodes becomes pinned again. Inlet nodes
        // and indices outside the mesh are passed over.
        std::fill(free_.begin(), free_.end(), 0);
        for (std::size_t k = 0; k < freeNodes.size(); ++k) {
            const int node = freeNodes.id(k);
            if (node >= 0 && static_cast<std::size_t>(node) < n && !isInlet_[static_cast<std::size_t>(node)])
                free_[static_cast<std::size_t>(node)] = 1;
        }
        return solveUpdated(nullptr, nullptr);
    } catch (const std::bad_alloc&) {
        lastError_ = mtr::kOutOfMemory;
        return false;
    }
}

// Adds nodes to the free set without pinning any, so that only their rows of the factor need an
// update. A non-null "needed" asks for a partial solve, which leaves the pressure incomplete until
// completePressure() or a later full solve.
bool DarcySolver::solvePressureFreeing(const std::vector<int>& newlyFree, const std::vector<int>* needed) {
    const std::size_t n = mesh()->nodeCount();
    try {
        changed_.clear();
        if (isInlet_.size() == n)
            for (const int node : newlyFree)
                if (node >= 0 && static_cast<std::size_t>(node) < n &&
                    !isInlet_[static_cast<std::size_t>(node)] && !free_[static_cast<std::size_t>(node)]) {
                    // Setting the flag at once also filters duplicates: {4, 4, 9} with 9 an inlet
                    // leaves changed_ = {4}. Every entry of changed_ was therefore pinned before
                    // this call, which the failure path of solveUpdated() uses to rebuild the
                    // earlier free set.
                    free_[static_cast<std::size_t>(node)] = 1;
                    changed_.push_back(node);
                }
        return solveUpdated(&changed_, needed);
    } catch (const std::bad_alloc&) {
        lastError_ = mtr::kOutOfMemory;
        return false;
    }
}

// Finishes a partial solve directly in pressure_, using the factor it was made with. Does nothing
// if the pressure is complete; if the finish fails the flag stays false and the caller is told so.
bool DarcySolver::completePressure() {
    if (!pressureComplete_ && pinned_ && pinned_->pending())
        pressureComplete_ = pinned_->completeSolve(pressure_.memptr()) == mtr::kSolverOk;
    return pressureComplete_;
}

// Brings the pinned factor into line with K and free_ by the cheapest route that applies: a new
// analysis, a new factorisation, or updates of single rows. A null "changed" means that the
// differing rows have to be found by comparison.
std::int32_t DarcySolver::updateFactor(const std::vector<int>* changed) {
    // The access count tells whether K was handed out for writing since the factor was last
    // matched. It shows that K may have changed, not that it did, hence the matchesMatrix() test
    // further down, which is skipped when nobody had access.
    const bool touched = mutableAccesses() != matchedAccesses_;
    matchedAccesses_ = mutableAccesses();
    // After a recovery the factor holds an earlier free set: every row is compared.
    const bool behind = factorBehind_;
    factorBehind_ = false;
    if (!pinned_) {
        pinned_ = mtr::PinnedFactorisation::create(std::as_const(*this).matrix());
        if (const std::int32_t error = pinned_->error(); error != mtr::kSolverOk) {
            pinned_.reset();
            return error;
        }
        return pinned_->factorise(free_);
    }
    // An earlier factorisation failed and left nothing to update.
    if (!pinned_->factored())
        return pinned_->factorise(free_);
    if (touched && !pinned_->matchesMatrix()) {
        logInfo("The pressure matrix has changed since it was factorised; factorising it again.");
        return pinned_->factorise(free_);
    }
    const auto update = [this](std::size_t node) {
        const auto row = static_cast<std::int32_t>(node);
        return free_[node] ? pinned_->freeRow(row) : pinned_->pinRow(row);
    };
    const std::vector<std::uint8_t>& held = pinned_->freeRows();
    std::int32_t error = mtr::kSolverOk;
    // The short list is enough only if the factor stood at the free set before it; after a
    // recovery it does not. Example for the comparison: held {1, 1, 0} and free_ {0, 1, 1} pin row
    // 0 in the first pass, free row 2 in the second and leave row 1 alone.
    if (changed && !behind) {
        for (const int node : *changed)
            if (error == mtr::kSolverOk)
                error = update(static_cast<std::size_t>(node));
    } else {
        // Pinned rows first: every intermediate matrix is then a principal part of the old one or
        // of the new one, positive definite when they are.
        for (const bool freeing : {false, true})
            for (std::size_t j = 0; j < free_.size() && error == mtr::kSolverOk; ++j)
                if (held[j] != free_[j] && (free_[j] != 0) == freeing)
                    error = update(j);
    }
    // The first failed row stops the updates, and the factor then matches neither the old nor the
    // new free set. Factorising anew for free_ does not depend on that state.
    if (error == mtr::kSolverOk)
        return error;
    logInfo("An update of the pressure factorisation failed; factorising the matrix again.");
    return pinned_->factorise(free_);
}

void DarcySolver::pinnedValues(double vacuum, const std::vector<double>& inletValues, bool everyNode) {
    const std::size_t n = mesh()->nodeCount();
    // Free nodes start from the last pressure: a partial solve leaves some of them as they are. The
    // last pressure holds "vacuum" at the pinned nodes already, unless it changed or nodes were
    // pinned since.
    work_.resize(n);
    std::copy(pressure_.begin(), pressure_.end(), work_.begin());
    // Written as a negated equality so that a NaN in pressureVacuum_, which the penalty path
    // leaves behind, counts as different and forces the rewrite.
    if (everyNode || !(vacuum == pressureVacuum_))
        for (std::size_t j = 0; j < n; ++j)
            if (!free_[j])
                work_[j] = vacuum;
    // Inlet nodes are never marked free, so the loop above may have set them to vacuum; their own
    // values have to be written after it.
    for (std::size_t k = 0; k < inletValues.size(); ++k)
        work_[static_cast<std::size_t>(inlet_->id(k))] = inletValues[k];
}

// Repeats the last partial solve as a full one, with the vacuum and inlet values saved from it,
// after a later solve failed and took the factor with it. If the repeat fails too, pressure_ stays
// as the partial solve left it.
void DarcySolver::recoverPartialSolve(const std::vector<std::uint8_t>& previousFree) {
    // The factor is made for the earlier free set; the next solve takes it to free_ row by row.
    std::vector<std::uint8_t> requested;
    requested.swap(free_);
    // pinnedValues() reads free_ itself, so the earlier set has to stand there during the repeat.
    free_ = previousFree;
    if (pinned_->factorise(free_) == mtr::kSolverOk) {
        pinnedValues(partialVacuum_, partialInletValues_, true);
        if (pinned_->solve(work_.data()) == mtr::kSolverOk) {
            std::copy(work_.begin(), work_.end(), pressure_.begin());
            pressureComplete_ = true;
            pressureVacuum_ = partialVacuum_;
        }
    }
    // Restores the requested set whether or not the repeat worked. From here free_ and the factor
    // disagree, and factorBehind_ makes the next updateFactor() compare all rows even if it is
    // given a short list.
    free_.swap(requested);
    factorBehind_ = true;
}

// The common end of both solve calls: check the input, finish or remember a pending partial solve,
// update the factor, set the pinned values, solve, then publish. pressure_ is written only after
// the solve has succeeded.
bool DarcySolver::solveUpdated(const std::vector<int>* changed, const std::vector<int>* needed) {
    const std::size_t n = mesh()->nodeCount();
    try {
        if (!inletInRange() || isInlet_.size() != n) {
            lastError_ = mtr::kInputInconsistent;
            return false;
        }
        // A partial solve can be finished only on the factor it was made with: before K's values
        // may have changed, it is finished now; should this solve fail, it is made again.
        if (pinned_ && pinned_->pending() && mutableAccesses() != matchedAccesses_)
            completePressure();
        // Read before updateFactor(), which changes the factor that the pending solve belongs to.
        const bool partialBefore = pinned_ && pinned_->pending();
        std::vector<std::uint8_t> previousFree;
        // When all rows are compared, the earlier free set is known only to the factor and must be
        // copied now. With a list of changed nodes it can be rebuilt on failure, so the usual case
        // makes no copy.
        if (partialBefore && !changed)
            previousFree = pinned_->freeRows();
        const auto failed = [&](std::int32_t error) {
            lastError_ = error;
            if (partialBefore) {
                if (changed) {
                    // Clearing the newly freed nodes gives the earlier set: free_ {1, 1, 0, 1}
                    // with changed {3} becomes {1, 1, 0, 0}.
                    previousFree = free_;
                    for (const int node : *changed)
                        previousFree[static_cast<std::size_t>(node)] = 0;
                }
                recoverPartialSolve(previousFree);
            }
            return false;
        };
        if (const std::int32_t error = updateFactor(changed); error != mtr::kSolverOk)
            return failed(error);
        const double vacuum = step()->value(field::kVacuum, 0, 0);
        inletValues_.resize(inlet_ ? inlet_->size() : 0);
        for (std::size_t k = 0; k < inletValues_.size(); ++k)
            inletValues_[k] = inlet_->value(k);
        // Only freed nodes since the last solve: the pinned ones are pinned where they were.
        pinnedValues(vacuum, inletValues_, changed == nullptr);
        // With "vacuum" at 0 only the inlet's rows give the right-hand side anything.
        const std::vector<int>* valued = vacuum == 0.0 ? &inletRows_ : nullptr;
        // A failed solve keeps the last good pressure.
        if (const std::int32_t error = pinned_->solve(work_.data(), needed, valued); error != mtr::kSolverOk)
            return failed(error);
        lastError_ = mtr::kSolverOk;
        std::copy(work_.begin(), work_.end(), pressure_.begin());
        pressureComplete_ = needed == nullptr;
        pressureVacuum_ = vacuum;
        // Kept because a recovery must use the values of this partial solve, not those of the
        // later one that failed.
        if (needed) {
            partialVacuum_ = vacuum;
            partialInletValues_ = inletValues_;
        }
        return true;
    } catch (const std::bad_alloc&) {
        lastError_ = mtr::kOutOfMemory;
        return false;
    }
}

// Scales K and, where possible, the factor with it, which spares a new factorisation.
void DarcySolver::scaleMatrix(double factor) {
    // Has to be read before matrix(), since that call is itself a mutable access. If K had been
    // handed out earlier, the count is left unmatched and the next solve still compares the
    // values.
    const bool untouched = mutableAccesses() == matchedAccesses_;
    matrix().scale(factor);
    // A factor that cannot follow no longer matches K and is made anew at the next solve.
    if (pinned_ && pinned_->followScale(factor) && untouched)
        matchedAccesses_ = mutableAccesses();
}

// The nodes come out in ascending order and without inlet nodes, because free_ never marks those.
DegreesOfFreedom DarcySolver::freeNodes() const {
    std::vector<int> nodes;
    for (std::size_t j = 0; j < free_.size(); ++j)
        if (free_[j])
            nodes.push_back(static_cast<int>(j));
    return DegreesOfFreedom(std::move(nodes));
}

// Evaluates the element's gradient at a reference point from the current nodal pressures. After a
// partial solve some nodes may still hold older values, so the pressure must be completed first if
// this element uses them. An element kind without a prototype, or a null point, gives a zero
// vector.
void DarcySolver::velocityAt(const mesh::IElement& element, const geom::IPoint* point, arma::vec& out) const {
    const IFiniteElement* prototype = this->element(element.kind());
    if (!prototype || !point) {
        out.zeros(3);
        return;
    }
    arma::vec u(element.nodeCount());
    for (std::size_t a = 0; a < element.nodeCount(); ++a)
        u(a) = pressure_(static_cast<arma::uword>(element.node(a)->index()));
    prototype->computeGradient(element, *step(), u, *point, out);
}

void DarcySolver::elementVelocity(const mesh::IElement& element, arma::vec& out) const {
    const IFiniteElement* prototype = this->element(element.kind());
    velocityAt(element, prototype ? &prototype->referenceElement().shape().centroid() : nullptr, out);
}

void DarcySolver::faceVelocity(const mesh::IElement& element, std::size_t edge, arma::vec& out) const {
    const IFiniteElement* prototype = this->element(element.kind());
    const geom::IShape* shape = prototype ? &prototype->referenceElement().shape() : nullptr;
    // An edge number beyond the shape's count becomes a null point and so a zero velocity.
    velocityAt(element, shape && edge < shape->edgeCount() ? &shape->edgeMidpoint(edge) : nullptr, out);
}

// Builds the matrix that turns the element's nodal pressures into the velocity at an edge
// midpoint. Column a is the velocity for pressure 1 at node a and 0 elsewhere; since the velocity
// is linear in the pressures, u = (2, 0, 1) gives twice column 0 plus column 2. An unknown element
// kind or edge leaves the matrix zero.
void DarcySolver::faceVelocityOperator(const mesh::IElement& element, std::size_t edge,
                                       arma::mat& out) const {
    const std::size_t nodes = element.nodeCount();
    out.zeros(3, nodes);
    const IFiniteElement* prototype = this->element(element.kind());
    const geom::IShape* shape = prototype ? &prototype->referenceElement().shape() : nullptr;
    if (!shape || edge >= shape->edgeCount())
        return;
    arma::vec unit(nodes, arma::fill::zeros), v;
    for (std::size_t a = 0; a < nodes; ++a) {
        unit(a) = 1.0;
        // A node whose gradient cannot be computed keeps its zero column.
        if (prototype->computeGradient(element, *step(), unit, shape->edgeMidpoint(edge), v) && v.n_elem == 3)
            out.col(a) = v;
        // Reset so that the next column again sees a single 1.
        unit(a) = 0.0;
    }
}

} // namespace brtm::fem::darcy
