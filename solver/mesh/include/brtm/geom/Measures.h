// Element centroid and the signed measures (quadrilateral area, tetrahedron and hexahedron volume)
// that the volume check and the dual mesh share. None checks its input: a degenerate cell gives 0,
// an inverted solid a negative volume.
#pragma once

#include <brtm/geom/IPoint.h>
#include <brtm/geom/Vector3D.h>

namespace brtm::mesh {
class IElement;
}

namespace brtm::geom {

// Arithmetic mean of the element's node coordinates.
Vector3D elementCentroid(const mesh::IElement& element);

// Split along the diagonal p0-p2: 0.5|(p0-p2)x(p0-p1)| + 0.5|(p0-p3)x(p0-p2)|; need not be planar.
double quadrilateralArea(const Vector3D& p0, const Vector3D& p1, const Vector3D& p2, const Vector3D& p3);
double quadrilateralArea(const IPoint& p0, const IPoint& p1, const IPoint& p2, const IPoint& p3);

// ((p1-p0)x(p2-p0)).(p3-p0)/6, the determinant of the rows (1, x, y, z) over six: positive when p3
// lies on the side of the right-handed normal of p0, p1, p2.
double tetrahedronVolume(const Vector3D& p0, const Vector3D& p1, const Vector3D& p2, const Vector3D& p3);
double tetrahedronVolume(const IPoint& p0, const IPoint& p1, const IPoint& p2, const IPoint& p3);

// One-point (centre) value of the trilinear map, Xi.(Eta x Zeta)/64: exact for parallelepipeds,
// positive for the vertex order of the reference hexahedron. p points at eight points.
double hexahedronVolume(const Vector3D p[8]);
double hexahedronVolume(const IPoint& p0, const IPoint& p1, const IPoint& p2, const IPoint& p3,
                        const IPoint& p4, const IPoint& p5, const IPoint& p6, const IPoint& p7);

} // namespace brtm::geom
