// The finite-element assembly base: the global matrix K on the mesh's sparsity pattern, one element
// prototype per element kind, assembly, and prescribed values applied by penalty. The pattern is
// fixed from initialise to the end of the step.
#pragma once

#include <brtm/fem/BoundaryConditions.h>
#include <brtm/fem/IFiniteElement.h>
#include <brtm/mesh/IElement.h>
#include <brtm/mtr/Sparse.h>

#include <array>
#include <cstdint>
#include <memory>

class ILogger;

namespace brtm::mesh {
class IMesh;
}

namespace brtm::fem {

class IStep;

class FemSolver {
public:
    // The diagonal added to a prescribed row, and its value times it to the right-hand side.
    static constexpr double kPenalty = 1e31;

    // Logger (may be null), step and mesh are not owned.
    FemSolver(ILogger* logger, IStep* step, const mesh::IMesh* mesh);
    virtual ~FemSolver();
    FemSolver(const FemSolver&) = delete;
    FemSolver& operator=(const FemSolver&) = delete;

    // K := the mesh's sparsity pattern, all values 0. False when the pattern exceeds the sparse
    // solver's 32-bit indices (with a level 2 message) or when memory runs out (the caller reports).
    virtual bool initialise();

    // Keeps the prototype for the element kind (0-3), deleting the one held before.
    void setElement(int kind, std::unique_ptr<IFiniteElement> prototype);
    const IFiniteElement* element(int kind) const;
    // Adds every element's stiffness matrix into K (not cleared first); elements of a kind without
    // prototype, and those whose matrix cannot be built, are skipped.
    bool assemble();
    // For each prescribed row i_k: saves K(i_k, i_k), adds kPenalty to it and v_k * kPenalty to
    // rhs(i_k). Saved diagonals of an earlier call are dropped. False, with nothing changed, when
    // an index lies outside the matrix.
    bool applyPenaltyConditions(double* rhs, const IBoundaryCondition& condition);
    // Writes the saved diagonals back exactly, last saved first, and drops them.
    void removeConditions();

    // Its values may change (scale, fill, assembly); its arrays stay those of initialise, which a
    // kept factorisation reads. Each mutable access is counted, so that a kept factorisation knows
    // when the values may have changed (a pointer kept from an earlier access is not counted again).
    mtr::Sparse<double>& matrix() {
        ++mutableAccesses_;
        return k_;
    }
    const mtr::Sparse<double>& matrix() const { return k_; }
    std::uint64_t mutableAccesses() const { return mutableAccesses_; }
    IStep* step() const { return step_; }
    const mesh::IMesh* mesh() const { return mesh_; }
    ILogger* logger() const { return logger_; }

private:
    std::array<std::unique_ptr<IFiniteElement>, mesh::kElementKindCount> prototypes_;
    ILogger* logger_;
    mtr::Sparse<double> k_;
    IStep* step_;
    const mesh::IMesh* mesh_;
    std::unique_ptr<BoundaryCondition> savedDiagonals_;
    std::uint64_t mutableAccesses_ = 0;
};

} // namespace brtm::fem
