// The element frame (local orthogonal axes in which an element is integrated and its section's
// permeabilities act) and the element kinematics shared by the finite elements: local coordinates,
// Jacobian, shape gradients and the conductivity tensor.
#pragma once

#include <brtm/fem/IReferenceElement.h>
#include <brtm/geom/Vector3D.h>

#include <armadillo>

namespace brtm::mesh {
class IElement;
}

namespace brtm::fem {

// Unit normal of a shell on the side from which its nodes run counter-clockwise; (+inf, +inf,
// +inf) for a solid.
geom::Vector3D shellNormal(const mesh::IElement& element);

// R, whose rows e1, e2, e3 are the element axes in global components: R x is a global vector in
// local axes. The element's section must be set. Zero for an unknown family or kind.
arma::mat33 elementFrame(const mesh::IElement& element);

// n x d: row i holds the first d components of R x_i (no origin subtracted).
arma::mat localCoordinates(const mesh::IElement& element, const arma::mat33& frame, arma::uword dimension);

// d x n reference derivatives at p: column j holds dN_j/dx, dN_j/dy (and dN_j/dz for d = 3).
arma::mat referenceDerivatives(const IReferenceElement& reference, const geom::IPoint& point,
                               arma::uword dimension);

// J^-1 of the d x d Jacobian J (d = 2 or 3) and, as the result, the signed det J. A zero
// determinant is not tested: the inverse then holds infinite or NaN entries.
double inverseJacobian(const arma::mat& jacobian, arma::mat& inverse);

// The d x d tensor factor * [[KXX, KXY, (KXZ)], [KXY, KYY, (KYZ)], [(KXZ), (KYZ), (KZZ)]] of the
// element's section, in the element frame.
arma::mat conductivityTensor(const mesh::IElement& element, double factor, arma::uword dimension);

} // namespace brtm::fem
