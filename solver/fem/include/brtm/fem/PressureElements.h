// The four pressure elements of Darcy's law: the element conductivity matrix
// K_e = sum_q w_q det J_q B_q^T (K / mu) B_q in the element frame, and the Darcy velocity
// -(K / mu) grad p in global axes. A shell's matrix is multiplied by its section thickness, so
// that shells of different thickness conduct (and conserve resin) in proportion to it.
#pragma once

#include <brtm/fem/IFiniteElement.h>
#include <brtm/fem/Quadrature.h>
#include <brtm/fem/ReferenceElements.h>

namespace brtm::fem {

// Pressure element of dimension D with N nodes over one reference element and one rule.
template <typename Reference, typename Rule, int D, int N> class PressureElement : public IFiniteElement {
public:
    const char* name() const override { return name_; }
    const IReferenceElement& referenceElement() const override { return reference_; }
    const IQuadratureRule& quadratureRule() const override { return rule_; }
    // Not used for the pressure elements: writes its message to the standard error stream, false.
    bool buildMass(const mesh::IElement& element, const IStep& step, arma::mat& out) const override;
    // False (out untouched) when the element has no section.
    bool buildStiffness(const mesh::IElement& element, const IStep& step, arma::mat& out) const override;
    bool interpolate(const mesh::IElement& element, const arma::vec& values, const geom::IPoint& point,
                     double& out) const override;
    // The Darcy velocity at the point, in global components (in the element plane for shells).
    bool computeGradient(const mesh::IElement& element, const IStep& step, const arma::vec& values,
                         const geom::IPoint& point, arma::vec& out) const override;

protected:
    PressureElement(const char* name, const char* massMessage) : name_(name), massMessage_(massMessage) {}

private:
    const char* name_;
    const char* massMessage_;
    Reference reference_;
    Rule rule_;
};

class C2D3P final : public PressureElement<FemTriaP1, GaussianTria1Pt, 2, 3> {
public:
    C2D3P() : PressureElement("CP3P", "DBG: method CP3P::buildMass() not implemented yet") {}
};

class C2D4P final : public PressureElement<FemQuadQ1, GaussianQuad4Pt, 2, 4> {
public:
    C2D4P() : PressureElement("C2D4P", "DBG: method CP4P::buildMass() not implemented yet") {}
};

class C3D4P final : public PressureElement<FemTetraP1, GaussianTetra1Pt, 3, 4> {
public:
    C3D4P() : PressureElement("C3D4P", "DBG: method C3D4P::buildMass() not implemented yet") {}
};

class C3D8P final : public PressureElement<FemHexaQ1, GaussianHexa8Pt, 3, 8> {
public:
    C3D8P() : PressureElement("C3D8P", "DBG: method C3D8P::buildMass() not implemented yet") {}
};

extern template class PressureElement<FemTriaP1, GaussianTria1Pt, 2, 3>;
extern template class PressureElement<FemQuadQ1, GaussianQuad4Pt, 2, 4>;
extern template class PressureElement<FemTetraP1, GaussianTetra1Pt, 3, 4>;
extern template class PressureElement<FemHexaQ1, GaussianHexa8Pt, 3, 8>;

} // namespace brtm::fem
