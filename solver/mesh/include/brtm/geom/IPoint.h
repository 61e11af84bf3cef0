// A read-only point of two or three coordinates. Mesh nodes, reference-shape vertices and quadrature
// points are all read through it, so geometry code takes any of them.
#pragma once

namespace brtm::geom {

class IPoint {
public:
    virtual ~IPoint() = default;
    // 2 or 3.
    virtual int dimension() const = 0;
    virtual double x() const = 0;
    virtual double y() const = 0;
    // 0.0 for a 2D point.
    virtual double z() const = 0;
    // Copies the coordinates into out; a 2D point writes out[0] and out[1] only.
    virtual void coordinates(double out[3]) const = 0;
};

} // namespace brtm::geom
