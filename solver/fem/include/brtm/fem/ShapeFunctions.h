// The linear and multilinear shape functions of the four reference elements. Function i is 1 at
// vertex i of its reference shape and 0 at the others.
#pragma once

#include <brtm/fem/IShapeFunction.h>

namespace brtm::fem {

// Degree 1, all second derivatives 0.
template <int Dimension> class LinearShapeFunction : public IShapeFunction {
public:
    int dimension() const override { return Dimension; }
    int degree() const override { return 1; }
    double dxx(const IPoint&) const override { return 0.0; }
    double dxy(const IPoint&) const override { return 0.0; }
    double dxz(const IPoint&) const override { return 0.0; }
    double dyx(const IPoint&) const override { return 0.0; }
    double dyy(const IPoint&) const override { return 0.0; }
    double dyz(const IPoint&) const override { return 0.0; }
    double dzx(const IPoint&) const override { return 0.0; }
    double dzy(const IPoint&) const override { return 0.0; }
    double dzz(const IPoint&) const override { return 0.0; }
};

// Triangle (0,0), (1,0), (0,1): 1 - x - y, x, y.
class FemTriaP1_1 final : public LinearShapeFunction<2> {
public:
    double value(const IPoint& p) const override { return 1.0 - p.x() - p.y(); }
    double dx(const IPoint&) const override { return -1.0; }
    double dy(const IPoint&) const override { return -1.0; }
    double dz(const IPoint&) const override { return 0.0; }
};

class FemTriaP1_2 final : public LinearShapeFunction<2> {
public:
    double value(const IPoint& p) const override { return p.x(); }
    double dx(const IPoint&) const override { return 1.0; }
    double dy(const IPoint&) const override { return 0.0; }
    double dz(const IPoint&) const override { return 0.0; }
};

class FemTriaP1_3 final : public LinearShapeFunction<2> {
public:
    double value(const IPoint& p) const override { return p.y(); }
    double dx(const IPoint&) const override { return 0.0; }
    double dy(const IPoint&) const override { return 1.0; }
    double dz(const IPoint&) const override { return 0.0; }
};

// Tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1): 1 - x - y - z, x, y, z.
class FemTetraP1_1 final : public LinearShapeFunction<3> {
public:
    double value(const IPoint& p) const override { return 1.0 - p.x() - p.y() - p.z(); }
    double dx(const IPoint&) const override { return -1.0; }
    double dy(const IPoint&) const override { return -1.0; }
    double dz(const IPoint&) const override { return -1.0; }
};

// The function of the vertex with the given unit coordinates (a, b, c), one of x, y, z or none.
template <int A, int B, int C> class FemTetraP1Vertex final : public LinearShapeFunction<3> {
public:
    double value(const IPoint& p) const override { return A * p.x() + B * p.y() + C * p.z(); }
    double dx(const IPoint&) const override { return A; }
    double dy(const IPoint&) const override { return B; }
    double dz(const IPoint&) const override { return C; }
};

using FemTetraP1_2 = FemTetraP1Vertex<1, 0, 0>;
using FemTetraP1_3 = FemTetraP1Vertex<0, 1, 0>;
using FemTetraP1_4 = FemTetraP1Vertex<0, 0, 1>;

// Bilinear function of the square [-1, 1]^2 for the vertex (A, B): 0.25 (1 + A x)(1 + B y).
template <int A, int B> class FemQuadQ1Vertex final : public LinearShapeFunction<2> {
public:
    double value(const IPoint& p) const override { return 0.25 * (1.0 + A * p.x()) * (1.0 + B * p.y()); }
    double dx(const IPoint& p) const override { return 0.25 * A * (1.0 + B * p.y()); }
    double dy(const IPoint& p) const override { return 0.25 * B * (1.0 + A * p.x()); }
    double dz(const IPoint&) const override { return 0.0; }
};

using FemQuadQ1_1 = FemQuadQ1Vertex<-1, -1>;
using FemQuadQ1_2 = FemQuadQ1Vertex<1, -1>;
using FemQuadQ1_3 = FemQuadQ1Vertex<1, 1>;
using FemQuadQ1_4 = FemQuadQ1Vertex<-1, 1>;

// Trilinear function of the cube [-1, 1]^3 for the vertex (A, B, C): 0.125 (1 + A x)(1 + B y)(1 + C z).
template <int A, int B, int C> class FemHexaQ1Vertex final : public LinearShapeFunction<3> {
public:
    double value(const IPoint& p) const override {
        return 0.125 * (1.0 + A * p.x()) * (1.0 + B * p.y()) * (1.0 + C * p.z());
    }
    double dx(const IPoint& p) const override { return 0.125 * A * (1.0 + B * p.y()) * (1.0 + C * p.z()); }
    double dy(const IPoint& p) const override { return 0.125 * B * (1.0 + A * p.x()) * (1.0 + C * p.z()); }
    double dz(const IPoint& p) const override { return 0.125 * C * (1.0 + A * p.x()) * (1.0 + B * p.y()); }
};

using FemHexaQ1_1 = FemHexaQ1Vertex<-1, -1, -1>;
using FemHexaQ1_2 = FemHexaQ1Vertex<1, -1, -1>;
using FemHexaQ1_3 = FemHexaQ1Vertex<1, 1, -1>;
using FemHexaQ1_4 = FemHexaQ1Vertex<-1, 1, -1>;
using FemHexaQ1_5 = FemHexaQ1Vertex<-1, -1, 1>;
using FemHexaQ1_6 = FemHexaQ1Vertex<1, -1, 1>;
using FemHexaQ1_7 = FemHexaQ1Vertex<1, 1, 1>;
using FemHexaQ1_8 = FemHexaQ1Vertex<-1, 1, 1>;

} // namespace brtm::fem
