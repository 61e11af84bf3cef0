// The four pressure elements: conductivity matrices and Darcy velocities.
#include <brtm/fem/ElementKernel.h>
#include <brtm/fem/FieldNames.h>

#include <brtm/fem/IStep.h>
#include <brtm/fem/PressureElements.h>

#include <iostream>

namespace brtm::fem {

// Computes element matrices and velocities for pressure flow, with one template serving each shape
// through its reference element, quadrature rule, local dimension D and node count N. Stiffness
// and velocity follow the same path: the element's frame gives local node coordinates, the section
// and viscosity give a D by D conductivity, and shape gradients link it to the nodes. Methods
// report unsuitable input by returning false without writing their output. A mass matrix is always
// refused, with a message on the error stream.
template <typename Reference, typename Rule, int D, int N>
bool PressureElement<Reference, Rule, D, N>::buildMass(const mesh::IElement&, const IStep&,
                                                       arma::mat&) const {
    std::cerr << massMessage_ << std::endl;
    return false;
}

// Sums w B^T Kc B over the quadrature points, where B holds the shape gradients in the element's
// local axes and Kc is the conductivity.
template <typename Reference, typename Rule, int D, int N>
bool PressureElement<Reference, Rule, D, N>::buildStiffness(const mesh::IElement& element, const IStep& step,
                                                            arma::mat& out) const {
    const mesh::ISection* section = element.section();
    if (!section || element.nodeCount() != N)
        return false;
    const kernel::Frame r = kernel::frameOf(element);
    const kernel::Matrix<N, D> x = kernel::localCoordinates<D, N>(element, r);
    // A single viscosity, read at indices 0, 0, holds for the whole element; it is a divisor
    // below, so it must not be 0.
    const double mu = step.value(field::kViscosity, 0, 0);
    const kernel::Matrix<D, D> kc = kernel::conductivity<D>(*section, 1.0 / mu);

    kernel::Matrix<N, N> ke{};
    for (std::size_t q = 0; q < rule_.size(); ++q) {
        const IQuadraturePoint& point = *rule_.point(q);
        double det = 0.0;
        const kernel::Matrix<D, N> b = kernel::shapeGradients<D, N>(reference_, point, x, det);
        const kernel::Matrix<D, N> kb = kernel::product<D, D, N>(kc, b);
        // The determinant turns the reference weight into a share of the real element's size.
        const double w = point.weight() * det;
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < N; ++j) {
                // Entry (i, j) of B^T Kc B. With D = 2, gradients (1, 0) and (-1, 0) and Kc = 2 I,
                // s is -2; a weight w of 0.5 then adds -1.
                double s = 0.0;
                for (int k = 0; k < D; ++k)
                    s += b[k][i] * kb[k][j];
                ke[i][j] += w * s;
            }
    }
    // Shells conduct in proportion to their thickness, as their control volumes hold resin.
    const double t = element.family() == mesh::kShellFamily ? section->thickness() : 1.0;
    out.set_size(N, N);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            out(i, j) = t * ke[i][j];
    return true;
}

// The point is in reference coordinates. Shape values 0.5, 0.25, 0.25 with nodal values 4, 8, 0
// give 2 + 2 + 0 = 4.
template <typename Reference, typename Rule, int D, int N>
bool PressureElement<Reference, Rule, D, N>::interpolate(const mesh::IElement&, const arma::vec& values,
                                                         const geom::IPoint& point, double& out) const {
    if (values.n_elem != N)
        return false;
    double sum = 0.0;
    for (int j = 0; j < N; ++j)
        sum += reference_.shapeFunction(j)->value(point) * values(j);
    out = sum;
    return true;
}

// Despite the name, the result is the Darcy velocity -Kc grad p in global axes, not the pressure
// gradient. Thickness plays no part, as this is a velocity and not a flow through the section.
template <typename Reference, typename Rule, int D, int N>
bool PressureElement<Reference, Rule, D, N>::computeGradient(const mesh::IElement& element, const IStep& step,
                                                             const arma::vec& values,
                                                             const geom::IPoint& point,
                                                             arma::vec& out) const {
    const mesh::ISection* section = element.section();
    if (!section || values.n_elem != N || element.nodeCount() != N)
        return false;
    const kernel::Frame r = kernel::frameOf(element);
    const kernel::Matrix<N, D> x = kernel::localCoordinates<D, N>(element, r);
    const double mu = step.value(field::kViscosity, 0, 0);
    const kernel::Matrix<D, D> kc = kernel::conductivity<D>(*section, 1.0 / mu);
    double det = 0.0;
    const kernel::Matrix<D, N> b = kernel::shapeGradients<D, N>(reference_, point, x, det);

    double gradient[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < D; ++k)
        for (int j = 0; j < N; ++j)
            gradient[k] += b[k][j] * values(j);
    double local[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < D; ++k)
        for (int l = 0; l < D; ++l)
            local[k] -= kc[k][l] * gradient[l];
    out.set_size(3);
    // The rows of r are the local axes in global components, so going back to global uses the
    // transpose.
    for (int g = 0; g < 3; ++g)
        out(g) = r[0][g] * local[0] + r[1][g] * local[1] + r[2][g] * local[2];
    return true;
}

// The member definitions are in this source file, so other sources can link only against the
// combinations instantiated here; a new element shape needs its own line.
template class PressureElement<FemTriaP1, GaussianTria1Pt, 2, 3>;
template class PressureElement<FemQuadQ1, GaussianQuad4Pt, 2, 4>;
template class PressureElement<FemTetraP1, GaussianTetra1Pt, 3, 4>;
template class PressureElement<FemHexaQ1, GaussianHexa8Pt, 3, 8>;

} // namespace brtm::fem
