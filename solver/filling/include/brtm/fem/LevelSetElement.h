// The level-set transport element of 3-node shell triangles: the element mass matrix and the
// explicit Taylor-Galerkin transport matrix A_e of M (phi_new - phi) = A phi, built from the step's
// nodal front velocity "nVelocity", its last change "dVelocity" and the time increment "deltaTime".
#pragma once

#include <brtm/fem/IFiniteElement.h>
#include <brtm/fem/Quadrature.h>
#include <brtm/fem/ReferenceElements.h>

namespace brtm::fem {

class C2D3LS final : public IFiniteElement {
public:
    const char* name() const override { return "CP3LS"; }
    const IReferenceElement& referenceElement() const override { return reference_; }
    const IQuadratureRule& quadratureRule() const override { return rule_; }
    // One-point mass w det N N^T at (1/3, 1/3): every entry det / 18. The step is not used.
    bool buildMass(const mesh::IElement& element, const IStep& step, arma::mat& out) const override;
    // A_e = -dt (C(Vn) + C(dV) / 2) - dt^2 / 2 D(Vn), a full non-symmetric 3 x 3 matrix whose rows
    // sum to 0. False (out untouched) for an element that is not a triangle, or when the step lacks
    // the velocity fields or holds no row for one of the element's nodes.
    bool buildStiffness(const mesh::IElement& element, const IStep& step, arma::mat& out) const override;
    bool interpolate(const mesh::IElement& element, const arma::vec& values, const geom::IPoint& point,
                     double& out) const override;
    // Not available for the transport element: writes its message to the standard error stream.
    bool computeGradient(const mesh::IElement& element, const IStep& step, const arma::vec& values,
                         const geom::IPoint& point, arma::vec& out) const override;

private:
    FemTriaP1 reference_;
    GaussianTria1Pt rule_;
};

} // namespace brtm::fem
