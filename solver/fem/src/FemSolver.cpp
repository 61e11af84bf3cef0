// The assembly base: pattern, prototypes, assembly and penalty conditions.
#include <brtm/fem/Assembly.h>
#include <brtm/fem/FemSolver.h>
#include <brtm/fem/IStep.h>
#include <brtm/mesh/IMesh.h>
#include <brtm/mesh/INode.h>

#include <krLogger/krLogger.h>

#include <new>
#include <utility>

namespace brtm::fem {

// Builds the global matrix and imposes prescribed values on it by penalty. initialise has to come
// first, because assembly and the penalty calls work in the matrix whose pattern it lays down, and
// prototypes must be set before assemble, which looks them up by element kind.
// applyPenaltyConditions keeps the diagonals it overwrites, and removeConditions uses them up to
// restore the matrix. Only the logger may be null.
FemSolver::FemSolver(ILogger* logger, IStep* step, const mesh::IMesh* mesh)
    : logger_(logger), step_(step), mesh_(mesh) {}

FemSolver::~FemSolver() = default;

bool FemSolver::initialise() {
    try {
        mtr::Sparse<double> pattern;
        if (!buildSparsityPattern(*mesh_, pattern)) {
            if (logger_)
                logger_->logAndDispose(
                    newEventFrm(2,
                                "The pressure matrix of %zu nodes exceeds the 32-bit indices of "
                                "the sparse solver.",
                                mesh_->nodeCount()));
            return false;
        }
        // Reached only once the new pattern is complete, so a failure leaves the old matrix in
        // place. Diagonals saved from that matrix must not be written into the new one.
        savedDiagonals_.reset();
        k_.moveFrom(pattern);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Takes ownership and replaces any earlier prototype of that kind; one with a kind out of range is
// destroyed with the argument.
void FemSolver::setElement(int kind, std::unique_ptr<IFiniteElement> prototype) {
    if (kind >= 0 && kind < mesh::kElementKindCount)
        prototypes_[static_cast<std::size_t>(kind)] = std::move(prototype);
}

const IFiniteElement* FemSolver::element(int kind) const {
    return kind >= 0 && kind < mesh::kElementKindCount ? prototypes_[static_cast<std::size_t>(kind)].get()
                                                       : nullptr;
}

bool FemSolver::assemble() {
    const IStep& step = *step_;
    assembleElementMatrices(
        *mesh_,
        [this, &step](const mesh::IElement& element, arma::mat& ke) {
            const IFiniteElement* prototype = this->element(element.kind());
            return prototype && prototype->buildStiffness(element, step, ke);
        },
        k_);
    return true;
}

bool FemSolver::applyPenaltyConditions(double* rhs, const IBoundaryCondition& condition) {
    savedDiagonals_.reset();
    const std::size_t count = condition.size();
    std::vector<std::int64_t> positions(count);
    // Checks every row before changing anything, so a false return leaves the matrix and
    // right-hand side as they were.
    for (std::size_t k = 0; k < count; ++k) {
        const int row = condition.id(k);
        if (row < 0 || static_cast<std::uint64_t>(row) >= k_.rows())
            return false;
        positions[k] = k_.find(row, row);
    }
    std::vector<std::pair<int, double>> saved(count);
    double* values = k_.values();
    for (std::size_t k = 0; k < count; ++k) {
        const int row = condition.id(k);
        // Stored rather than recovered by subtracting the penalty, which would lose the low digits
        // to rounding.
        saved[k] = {row, positions[k] < 0 ? 0.0 : values[positions[k]]};
        if (positions[k] >= 0)
            values[positions[k]] += kPenalty;
        // With diagonal 4, value 3 and penalty P the row reads (4 + P) x = 3 P + ..., so x tends
        // to 3 as P grows.
        rhs[row] += condition.value(k) * kPenalty;
    }
    savedDiagonals_ = std::make_unique<BoundaryCondition>(std::move(saved));
    return true;
}

// Restores the matrix only: the penalty terms stay in the right-hand side. A second call does
// nothing.
void FemSolver::removeConditions() {
    if (!savedDiagonals_)
        return;
    double* values = k_.values();
    // Last saved first: a row prescribed twice gets back the value saved before its first penalty.
    for (std::size_t k = savedDiagonals_->size(); k-- > 0;) {
        const int row = savedDiagonals_->id(k);
        if (const std::int64_t position = k_.find(row, row); position >= 0)
            values[position] = savedDiagonals_->value(k);
    }
    savedDiagonals_.reset();
}

} // namespace brtm::fem
