// The three-component vector of all geometric code of the solver.
#pragma once

#include <brtm/geom/IPoint.h>

#include <cmath>

namespace brtm::geom {

struct Vector3D {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    static Vector3D of(const IPoint& p) { return {p.x(), p.y(), p.z()}; }

    Vector3D cross(const Vector3D& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    double dot(const Vector3D& o) const { return x * o.x + y * o.y + z * o.z; }
    double squaredLength() const { return x * x + y * y + z * z; }
    double length() const { return std::sqrt(squaredLength()); }
    // Divides by the length and returns it; a zero vector becomes NaN, on purpose: callers that
    // can meet one test the result.
    double normalise() {
        const double l = length();
        x /= l;
        y /= l;
        z /= l;
        return l;
    }

    Vector3D operator+(const Vector3D& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3D operator-(const Vector3D& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3D operator*(double f) const { return {x * f, y * f, z * f}; }
    Vector3D& operator+=(const Vector3D& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
};

// The unit vector of v (NaN components for a zero vector).
inline Vector3D unit(Vector3D v) {
    v.normalise();
    return v;
}

} // namespace brtm::geom
