// Fixed-size element kinematics on plain arrays: the hot path of every assembly and velocity
// evaluation. Small products are written out here rather than handed to BLAS, which would cost
// more per call than the arithmetic and must not be entered from the parallel element loops.
#pragma once

#include <brtm/fem/IReferenceElement.h>
#include <brtm/geom/Vector3D.h>
#include <brtm/mesh/IElement.h>
#include <brtm/mesh/INode.h>
#include <brtm/mesh/ISection.h>

#include <array>
#include <cstddef>

namespace brtm::fem::kernel {

using Frame = std::array<std::array<double, 3>, 3>;

template <int R, int C> using Matrix = std::array<std::array<double, C>, R>;

// Rows e1, e2, e3 of the element frame; all zero for an unknown family or kind.
Frame frameOf(const mesh::IElement& element);

geom::Vector3D normalOf(const mesh::IElement& element);

template <int D, int N> Matrix<N, D> localCoordinates(const mesh::IElement& element, const Frame& r) {
    Matrix<N, D> x{};
    for (int i = 0; i < N; ++i) {
        const mesh::INode& node = *element.node(static_cast<std::size_t>(i));
        const double g[3] = {node.x(), node.y(), node.z()};
        for (int k = 0; k < D; ++k)
            x[i][k] = r[k][0] * g[0] + r[k][1] * g[1] + r[k][2] * g[2];
    }
    return x;
}

template <int D, int N>
Matrix<D, N> referenceDerivatives(const IReferenceElement& reference, const geom::IPoint& p) {
    Matrix<D, N> d{};
    for (int j = 0; j < N; ++j) {
        const IShapeFunction& f = *reference.shapeFunction(static_cast<std::size_t>(j));
        d[0][j] = f.dx(p);
        d[1][j] = f.dy(p);
        if constexpr (D == 3)
            d[2][j] = f.dz(p);
    }
    return d;
}

// a (R x K) times b (K x C).
template <int R, int K, int C> Matrix<R, C> product(const Matrix<R, K>& a, const Matrix<K, C>& b) {
    Matrix<R, C> out{};
    for (int i = 0; i < R; ++i)
        for (int k = 0; k < K; ++k)
            for (int j = 0; j < C; ++j)
                out[i][j] += a[i][k] * b[k][j];
    return out;
}

// Inverse and signed determinant: the 2 x 2 inverse by swapping and negating, the 3 x 3 one by the
// adjugate over the determinant expanded along the first row.
template <int D> double invert(const Matrix<D, D>& j, Matrix<D, D>& inv) {
    if constexpr (D == 2) {
        const double det = j[0][0] * j[1][1] - j[0][1] * j[1][0];
        inv = {{{j[1][1] / det, -j[0][1] / det}, {-j[1][0] / det, j[0][0] / det}}};
        return det;
    } else {
        const double c00 = j[1][1] * j[2][2] - j[1][2] * j[2][1];
        const double c01 = j[1][2] * j[2][0] - j[1][0] * j[2][2];
        const double c02 = j[1][0] * j[2][1] - j[1][1] * j[2][0];
        const double det = j[0][0] * c00 + j[0][1] * c01 + j[0][2] * c02;
        inv[0] = {c00 / det, (j[0][2] * j[2][1] - j[0][1] * j[2][2]) / det,
                  (j[0][1] * j[1][2] - j[0][2] * j[1][1]) / det};
        inv[1] = {c01 / det, (j[0][0] * j[2][2] - j[0][2] * j[2][0]) / det,
                  (j[0][2] * j[1][0] - j[0][0] * j[1][2]) / det};
        inv[2] = {c02 / det, (j[0][1] * j[2][0] - j[0][0] * j[2][1]) / det,
                  (j[0][0] * j[1][1] - j[0][1] * j[1][0]) / det};
        return det;
    }
}

template <int D> Matrix<D, D> conductivity(const mesh::ISection& section, double factor) {
    double k[6];
    section.permeability(k);
    // KXX, KYY, KXY, KZZ, KXZ, KYZ
    if constexpr (D == 2)
        return {{{factor * k[0], factor * k[2]}, {factor * k[2], factor * k[1]}}};
    else
        return {{{factor * k[0], factor * k[2], factor * k[4]},
                 {factor * k[2], factor * k[1], factor * k[5]},
                 {factor * k[4], factor * k[5], factor * k[3]}}};
}

// Shape gradients B = J^-1 D at a reference point, with det J.
template <int D, int N>
Matrix<D, N> shapeGradients(const IReferenceElement& reference, const geom::IPoint& p, const Matrix<N, D>& x,
                            double& det) {
    const Matrix<D, N> d = referenceDerivatives<D, N>(reference, p);
    Matrix<D, D> inv{};
    det = invert<D>(product<D, N, D>(d, x), inv);
    return product<D, D, N>(inv, d);
}

} // namespace brtm::fem::kernel
