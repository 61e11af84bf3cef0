// Plain value points of the reference geometry: vertices, centroids and edge midpoints of the
// reference shapes.
#pragma once

#include <brtm/geom/IPoint.h>

namespace brtm::geom::utils {

// Stores reference coordinates by value behind the point interface, with a flat and a spatial
// variant, so that a shape can hold its points directly in arrays.
class Point2D final : public IPoint {
public:
    // Needed by PolytopeShape, whose point members are default-constructed and then assigned in
    // its constructor body.
    Point2D() = default;
    Point2D(double x, double y) : x_(x), y_(y) {}
    int dimension() const override { return 2; }
    double x() const override { return x_; }
    double y() const override { return y_; }
    double z() const override { return 0.0; }
    // out[2] keeps whatever the caller had there, so set it beforehand if all three are read.
    void coordinates(double out[3]) const override {
        out[0] = x_;
        out[1] = y_;
    }

private:
    double x_ = 0.0;
    double y_ = 0.0;
};

class Point3D final : public IPoint {
public:
    // Starts at the origin until a shape assigns the real point.
    Point3D() = default;
    Point3D(double x, double y, double z) : x_(x), y_(y), z_(z) {}
    int dimension() const override { return 3; }
    double x() const override { return x_; }
    double y() const override { return y_; }
    double z() const override { return z_; }
    void coordinates(double out[3]) const override {
        out[0] = x_;
        out[1] = y_;
        out[2] = z_;
    }

private:
    double x_ = 0.0;
    double y_ = 0.0;
    double z_ = 0.0;
};

} // namespace brtm::geom::utils
