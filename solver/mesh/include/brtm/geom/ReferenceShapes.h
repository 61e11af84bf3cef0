// The reference shapes of the four element kinds. Each keeps its vertices, centroid and edge
// midpoints by value, computed once in the constructor from the vertex coordinates.
#pragma once

#include <brtm/geom/EdgeTables.h>
#include <brtm/geom/IShape.h>
#include <brtm/geom/Points.h>

#include <array>
#include <cstddef>

namespace brtm::geom::utils {

// Vertices, centroid (mean of the vertices) and edge midpoints of a shape of V vertices in D
// dimensions whose edges follow the given table.
template <std::size_t D, std::size_t V, std::size_t E, const std::array<Edge, E>& Edges>
class PolytopeShape : public IShape {
    using Point = std::conditional_t<D == 2, Point2D, Point3D>;

public:
    explicit PolytopeShape(const std::array<double, D * V>& coordinates) {
        std::array<double, D> sum{};
        for (std::size_t v = 0; v < V; ++v) {
            vertices_[v] = pointAt(&coordinates[D * v]);
            for (std::size_t k = 0; k < D; ++k)
                sum[k] += coordinates[D * v + k];
        }
        for (std::size_t k = 0; k < D; ++k)
            sum[k] /= static_cast<double>(V);
        centroid_ = pointAt(sum.data());
        for (std::size_t e = 0; e < E; ++e) {
            std::array<double, D> mid{};
            for (std::size_t k = 0; k < D; ++k)
                mid[k] = (coordinates[D * Edges[e][0] + k] + coordinates[D * Edges[e][1] + k]) / 2.0;
            midpoints_[e] = pointAt(mid.data());
        }
    }

    int dimension() const override { return static_cast<int>(D); }
    std::size_t vertexCount() const override { return V; }
    const IPoint& vertex(std::size_t i) const override { return vertices_[i]; }
    const IPoint& centroid() const override { return centroid_; }
    std::size_t edgeCount() const override { return E; }
    const IPoint& edgeMidpoint(std::size_t i) const override { return midpoints_[i]; }

private:
    static Point pointAt(const double* c) {
        if constexpr (D == 2)
            return Point(c[0], c[1]);
        else
            return Point(c[0], c[1], c[2]);
    }

    std::array<Point, V> vertices_;
    Point centroid_;
    std::array<Point, E> midpoints_;
};

class Triangle2D final : public PolytopeShape<2, 3, 3, triangleEdges> {
public:
    using PolytopeShape::PolytopeShape;
};

class Quadrilateral2D final : public PolytopeShape<2, 4, 4, quadrilateralEdges> {
public:
    using PolytopeShape::PolytopeShape;
};

class Tetrahedron3D final : public PolytopeShape<3, 4, 6, tetrahedronEdges> {
public:
    using PolytopeShape::PolytopeShape;
};

class Hexahedron3D final : public PolytopeShape<3, 8, 12, hexahedronEdges> {
public:
    using PolytopeShape::PolytopeShape;
};

} // namespace brtm::geom::utils
