// The transport half of the level-set filling solver: the mass matrix of the 3-node shells,
// factorised once per step, and the explicit step phi := phi + M^-1 A phi with the transport matrix
// A assembled anew from the step's front velocity. Elements of other kinds take no part.
#pragma once

#include <brtm/fem/FemSolver.h>
#include <brtm/mtr/FactorisedMatrix.h>
#include <brtm/mtr/Sparse.h>

#include <memory>

namespace brtm::fem {
class IDataField;
}

namespace brtm::fem::lset {

class LevelSetSolver : public FemSolver {
public:
    // Logger (may be null), step and mesh are not owned.
    LevelSetSolver(ILogger* logger, IStep* step, const mesh::IMesh* mesh);
    ~LevelSetSolver() override;

    // The transport element for kind 0, both matrices on the mesh's pattern, the mass assembled and
    // factorised. False when that fails (with a message where the input is at fault), or when the
    // step lacks one of "levelSet", "nVelocity" and "dVelocity".
    bool initialise() override;
    // One explicit transport step of the step's "levelSet" over its "deltaTime". False, with the
    // level set unchanged, when the step cannot be taken.
    bool advance();

    // Diagonal: each node's share of the area of its triangles.
    const mtr::Sparse<double>& massMatrix() const { return mass_; }

private:
    // Installs the transport prototype and builds the pattern of the base.
    bool createElements();
    bool assembleMass();

    mtr::Sparse<double> mass_;
    std::unique_ptr<mtr::FactorisedMatrix> factorisedMass_;
    IDataField* levelSet_ = nullptr;
};

} // namespace brtm::fem::lset
