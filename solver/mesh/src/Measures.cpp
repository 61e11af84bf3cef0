// Element centroid, quadrilateral area and the signed tetrahedron and hexahedron volumes.
#include <brtm/geom/Measures.h>
#include <brtm/mesh/IElement.h>
#include <brtm/mesh/INode.h>

namespace brtm::geom {

// Measures elements and point groups from their vertex coordinates. The IPoint overloads convert
// their points to vectors and hand them to the vector overloads, which hold the formulas. Vertex
// order matters: it sets the sign of the volumes and the diagonal that splits a quadrilateral.
Vector3D elementCentroid(const mesh::IElement& element) {
    Vector3D sum;
    const std::size_t n = element.nodeCount();
    for (std::size_t i = 0; i < n; ++i)
        sum += Vector3D::of(*element.node(i));
    return sum * (1.0 / static_cast<double>(n));
}

// Splits the quadrilateral along p0-p2 and adds the areas of both triangles, so the result is
// never negative. If the four points are not in one plane, starting from the next vertex uses the
// other diagonal and can give another area.
double quadrilateralArea(const Vector3D& p0, const Vector3D& p1, const Vector3D& p2, const Vector3D& p3) {
    return 0.5 * (p0 - p2).cross(p0 - p1).length() + 0.5 * (p0 - p3).cross(p0 - p2).length();
}

double quadrilateralArea(const IPoint& p0, const IPoint& p1, const IPoint& p2, const IPoint& p3) {
    return quadrilateralArea(Vector3D::of(p0), Vector3D::of(p1), Vector3D::of(p2), Vector3D::of(p3));
}

// The triple product equals the 4x4 determinant of the rows (1, x, y, z) and needs no dense solver.
double tetrahedronVolume(const Vector3D& p0, const Vector3D& p1, const Vector3D& p2, const Vector3D& p3) {
    return (p1 - p0).cross(p2 - p0).dot(p3 - p0) / 6.0;
}

double tetrahedronVolume(const IPoint& p0, const IPoint& p1, const IPoint& p2, const IPoint& p3) {
    return tetrahedronVolume(Vector3D::of(p0), Vector3D::of(p1), Vector3D::of(p2), Vector3D::of(p3));
}

// Each vector sums one face's four vertices minus the opposite face's. The unit cube gives (4, 0,
// 0), (0, 4, 0) and (0, 0, 4), whose triple product 64 times 0.015625 (1/64) is 1.
double hexahedronVolume(const Vector3D p[8]) {
    const Vector3D xi = (p[1] + p[2] + p[5] + p[6]) - (p[0] + p[3] + p[4] + p[7]);
    const Vector3D eta = (p[2] + p[3] + p[6] + p[7]) - (p[0] + p[1] + p[4] + p[5]);
    const Vector3D zeta = (p[4] + p[5] + p[6] + p[7]) - (p[0] + p[1] + p[2] + p[3]);
    return 0.015625 * xi.dot(eta.cross(zeta));
}

double hexahedronVolume(const IPoint& p0, const IPoint& p1, const IPoint& p2, const IPoint& p3,
                        const IPoint& p4, const IPoint& p5, const IPoint& p6, const IPoint& p7) {
    const Vector3D p[8] = {Vector3D::of(p0), Vector3D::of(p1), Vector3D::of(p2), Vector3D::of(p3),
                           Vector3D::of(p4), Vector3D::of(p5), Vector3D::of(p6), Vector3D::of(p7)};
    return hexahedronVolume(p);
}

} // namespace brtm::geom
