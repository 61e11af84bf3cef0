// The reference geometry of an element kind: vertices, centroid and edge midpoints, in the element's
// node and edge order. The solvers evaluate element quantities at these points.
#pragma once

#include <brtm/geom/IPoint.h>

#include <cstddef>

namespace brtm::geom {

class IShape {
public:
    virtual ~IShape() = default;
    virtual int dimension() const = 0;
    virtual std::size_t vertexCount() const = 0;
    virtual const IPoint& vertex(std::size_t i) const = 0;
    virtual const IPoint& centroid() const = 0;
    virtual std::size_t edgeCount() const = 0;
    virtual const IPoint& edgeMidpoint(std::size_t i) const = 0;
};

} // namespace brtm::geom
