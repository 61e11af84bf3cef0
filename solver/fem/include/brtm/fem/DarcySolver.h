// The Darcy pressure solver of the filling solvers: the assembled conductivity matrix, the nodal
// pressure, the pressure solve with inlet and "vacuum" values pinned, and the Darcy velocity of an
// element at its centroid or at an edge midpoint. The pinned nodes are identity rows of one kept
// factorisation: the matrix is analysed and factorised once, then each solve adds the rows of the
// nodes that became free and solves once (the pinned values go to the right-hand side). The
// penalty solve, a fresh factorisation of the whole matrix with the pins on its diagonal, gives the
// same pressure and stays for comparison.
#pragma once

#include <brtm/fem/DegreesOfFreedom.h>
#include <brtm/fem/FemSolver.h>
#include <brtm/mtr/FactorisedMatrix.h>
#include <brtm/mtr/PinnedFactorisation.h>

#include <armadillo>

#include <memory>
#include <vector>

namespace brtm::fem::darcy {

class DarcySolver : public FemSolver {
public:
    // The inlet condition (the step's merged inlet condition) is not owned.
    DarcySolver(ILogger* logger, IStep* step, const mesh::IMesh* mesh, IBoundaryCondition* inlet);
    ~DarcySolver() override;

    // Installs the four pressure elements, builds the pattern, assembles K with the step's current
    // viscosity and sets the initial pressure. On failure: "Failed to initialise the FEM pressure
    // solver." (level 2) and false.
    bool initialise() override;
    // p := the step's "vacuum" everywhere, then the inlet values at the inlet nodes.
    bool initialisePressure();
    // Solves with the free nodes unknown; every inlet node takes its current inlet value and every
    // other node outside the free set the step's "vacuum". On failure (singular, indefinite or
    // non-finite system, memory) the pressure keeps its previous values, K its diagonal, and the
    // result is false; lastError() tells the solver's code. The kept factor follows the new free
    // set row by row; it is made anew, with a level 0 message, only when K's values changed other
    // than by scaleMatrix or when an update failed.
    bool solvePressure(const IDegreesOfFreedom& freeNodes);
    // The same with the free set of the last solve and the given nodes (out-of-range and inlet
    // nodes are left out): a growing free set without a pass over every node. With needed nodes,
    // only their pressure (and what it depends on) is solved for; the other free nodes keep the
    // pressure of an earlier solve until completePressure(). A failed solve then still leaves the
    // complete pressure of the last good one.
    bool solvePressureFreeing(const std::vector<int>& newlyFree, const std::vector<int>* needed = nullptr);
    // Finishes a solve made for some nodes only; false when the pressure is not complete and cannot
    // be completed (a partial solve followed by a failed one that could not be made again).
    bool completePressure();
    // The same pressure by penalty: the pins on K's diagonal, a numeric factorisation of the whole
    // matrix (over an analysis kept for the step) and one solve; K is restored afterwards.
    bool solvePressureByPenalty(const IDegreesOfFreedom& freeNodes);
    // K := factor K, followed by the kept factor without work (the pressure does not change).
    void scaleMatrix(double factor);
    // The free set of the last solve.
    DegreesOfFreedom freeNodes() const;
    // The Darcy velocity (3 global components) at the element's reference centroid, or at the
    // midpoint of its edge. Safe to call from several threads at once.
    void elementVelocity(const mesh::IElement& element, arma::vec& out) const;
    void faceVelocity(const mesh::IElement& element, std::size_t edge, arma::vec& out) const;
    // The velocity at the midpoint of the edge is linear in the element's nodal pressures: column a
    // of out (3 x node count) is the velocity for a unit pressure at node a and 0 at the others, at
    // the step's current viscosity. Zero columns for an element without a prototype.
    void faceVelocityOperator(const mesh::IElement& element, std::size_t edge, arma::mat& out) const;

    // One value per mesh node, by internal node index; after a partial solve (needed nodes) whole
    // only once completePressure() has run.
    const arma::vec& pressure() const { return pressure_; }
    IBoundaryCondition* inletCondition() const { return inlet_; }
    std::int32_t lastError() const { return lastError_; }

private:
    std::int32_t factoriseAndSolve(double* rhs);
    // Brings the kept factor to free_ (changed: the rows that may differ, or every row) and solves.
    bool solveUpdated(const std::vector<int>* changed, const std::vector<int>* needed);
    // The pinned values of a solve into work_: "vacuum" outside the free set, the inlet's values;
    // everyNode when nodes may have been pinned since the last solve.
    void pinnedValues(double vacuum, const std::vector<double>& inletValues, bool everyNode);
    // After a failed solve that followed a partial one: that solve made again, completely.
    void recoverPartialSolve(const std::vector<std::uint8_t>& previousFree);
    std::int32_t updateFactor(const std::vector<int>* changed);
    bool inletInRange() const;
    void logInfo(const char* text) const;
    void velocityAt(const mesh::IElement& element, const geom::IPoint* point, arma::vec& out) const;

    IBoundaryCondition* inlet_;
    arma::vec pressure_;
    std::vector<double> work_;
    std::unique_ptr<mtr::FactorisedMatrix> factorisation_;
    std::int32_t lastError_ = mtr::kSolverOk;
    // The free set asked for (inlet nodes never in it), and the factor kept for it.
    std::vector<std::uint8_t> free_;
    std::vector<std::uint8_t> isInlet_;
    std::vector<int> changed_;
    std::unique_ptr<mtr::PinnedFactorisation> pinned_;
    // The mutable accesses to K when the kept factor last matched it: K's values are compared
    // with the factor's only after another access.
    std::uint64_t matchedAccesses_ = 0;
    // The pinned values of a partial solve, for recoverPartialSolve; the factor's free set differs
    // from free_ after a recovery.
    double partialVacuum_ = 0.0;
    std::vector<double> partialInletValues_;
    std::vector<double> inletValues_;
    bool factorBehind_ = false;
    bool pressureComplete_ = true;
    // The "vacuum" that the pressure's pinned nodes hold (NaN: not known), and the inlet's nodes.
    double pressureVacuum_ = 0.0;
    std::vector<int> inletRows_;
};

} // namespace brtm::fem::darcy
