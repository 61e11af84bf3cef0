// The Darcy pressure solver of the filling solvers: the assembled conductivity matrix, the nodal
// pressure, the pressure solve with inlet and "vacuum" values pinned by penalty, and the Darcy
// velocity of an element at its centroid or at an edge midpoint. The matrix is analysed once (its
// pattern is fixed for the step) and only factorised anew at each solve.
#pragma once

#include <brtm/fem/FemSolver.h>
#include <brtm/mtr/FactorisedMatrix.h>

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
    // result is false; lastError() tells the solver's code.
    bool solvePressure(const IDegreesOfFreedom& freeNodes);
    // The Darcy velocity (3 global components) at the element's reference centroid, or at the
    // midpoint of its edge. Safe to call from several threads at once.
    void elementVelocity(const mesh::IElement& element, arma::vec& out) const;
    void faceVelocity(const mesh::IElement& element, std::size_t edge, arma::vec& out) const;

    // One value per mesh node, by internal node index.
    const arma::vec& pressure() const { return pressure_; }
    IBoundaryCondition* inletCondition() const { return inlet_; }
    std::int32_t lastError() const { return lastError_; }

private:
    std::int32_t factoriseAndSolve(double* rhs);
    void velocityAt(const mesh::IElement& element, const geom::IPoint* point, arma::vec& out) const;

    IBoundaryCondition* inlet_;
    arma::vec pressure_;
    std::vector<double> work_;
    std::unique_ptr<mtr::FactorisedMatrix> factorisation_;
    std::int32_t lastError_ = mtr::kSolverOk;
};

} // namespace brtm::fem::darcy
