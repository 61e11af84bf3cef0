// A finite-element prototype: one stateless object per element kind that computes, for any mesh
// element of its kind and the current step, the element matrices, interpolated values and the
// Darcy-type gradient at a reference point. Safe to call from several threads at once.
#pragma once

#include <brtm/fem/IReferenceElement.h>
#include <brtm/fem/Quadrature.h>

#include <armadillo>

namespace brtm::mesh {
class IElement;
}

namespace brtm::fem {

class IStep;

class IFiniteElement {
public:
    virtual ~IFiniteElement() = default;
    virtual const char* name() const = 0;
    virtual const IReferenceElement& referenceElement() const = 0;
    virtual const IQuadratureRule& quadratureRule() const = 0;
    // Out matrices and vectors are resized by the operation; nodal values are in the element's
    // node order, the point is in reference coordinates.
    virtual bool buildMass(const mesh::IElement& element, const IStep& step, arma::mat& out) const = 0;
    virtual bool buildStiffness(const mesh::IElement& element, const IStep& step, arma::mat& out) const = 0;
    virtual bool interpolate(const mesh::IElement& element, const arma::vec& values,
                             const geom::IPoint& point, double& out) const = 0;
    virtual bool computeGradient(const mesh::IElement& element, const IStep& step, const arma::vec& values,
                                 const geom::IPoint& point, arma::vec& out) const = 0;
};

} // namespace brtm::fem
