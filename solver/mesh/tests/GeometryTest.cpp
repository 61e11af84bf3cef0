// Geometry layer: signed volumes and areas, points and the reference shapes.
#include <brtm/geom/Measures.h>
#include <brtm/geom/Points.h>
#include <brtm/geom/ReferenceShapes.h>
#include <brtm/geom/Vector3D.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace brtm::geom;
using brtm::geom::utils::Point2D;
using brtm::geom::utils::Point3D;

// Checks measures, points, vectors and reference shapes on figures small enough to work out by
// hand. Each test builds its own objects, so the tests can run in any order. Vertex order is part
// of what is checked, since it decides the sign of a volume and the numbering of the edges.
TEST(Measures, TetrahedronVolumeIsSigned) {
    const Point3D p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0), p3(0, 0, 1);
    EXPECT_DOUBLE_EQ(tetrahedronVolume(p0, p1, p2, p3), 1.0 / 6.0);
    EXPECT_DOUBLE_EQ(tetrahedronVolume(p1, p0, p2, p3), -1.0 / 6.0);
    // With p1 given twice two edge vectors are equal, so their cross product is exactly zero.
    EXPECT_EQ(tetrahedronVolume(p0, p1, p1, p3), 0.0);
}

TEST(Measures, HexahedronVolumeOfTheUnitCubeInBothOrders) {
    const Point3D b0(0, 0, 0), b1(1, 0, 0), b2(1, 1, 0), b3(0, 1, 0);
    const Point3D t0(0, 0, 1), t1(1, 0, 1), t2(1, 1, 1), t3(0, 1, 1);
    EXPECT_DOUBLE_EQ(hexahedronVolume(b0, b1, b2, b3, t0, t1, t2, t3), 1.0);
    // Exchanging the bottom and top faces reverses only the zeta vector, which flips the sign.
    EXPECT_DOUBLE_EQ(hexahedronVolume(t0, t1, t2, t3, b0, b1, b2, b3), -1.0);
    // Exact for a parallelepiped: a sheared box of base 2 x 3 and height 0.5.
    const Vector3D s{0.3, -0.2, 0.5};
    const Vector3D p[8] = {{0, 0, 0},
                           {2, 0, 0},
                           {2, 3, 0},
                           {0, 3, 0},
                           s,
                           Vector3D{2, 0, 0} + s,
                           Vector3D{2, 3, 0} + s,
                           Vector3D{0, 3, 0} + s};
    // The face differences are (8, 0, 0), (0, 12, 0) and (1.2, -0.8, 2); their triple product is
    // 192, and 192 / 64 = 3. The shear parts 0.3 and -0.2 do not contribute.
    EXPECT_DOUBLE_EQ(hexahedronVolume(p), 3.0);
}

TEST(Measures, QuadrilateralAreaOfTheUnitSquareFromAnyStart) {
    const Point3D v[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Moving the start by one vertex switches the splitting diagonal, so the loop covers both
    // splits.
    for (int s = 0; s < 4; ++s)
        EXPECT_DOUBLE_EQ(quadrilateralArea(v[s], v[(s + 1) % 4], v[(s + 2) % 4], v[(s + 3) % 4]), 1.0) << s;
}

TEST(Points, TwoDimensionalPointLeavesTheThirdCoordinateUntouched) {
    const Point2D p(1.5, -2.0);
    // The 7.0 fill makes a write to the third slot visible. Callers that want z = 0 from a 2D
    // point must set that slot themselves or read z().
    double out[3] = {7.0, 7.0, 7.0};
    p.coordinates(out);
    EXPECT_EQ(out[0], 1.5);
    EXPECT_EQ(out[1], -2.0);
    EXPECT_EQ(out[2], 7.0);
    EXPECT_EQ(p.z(), 0.0);
    EXPECT_EQ(p.dimension(), 2);
}

TEST(Vector3D, NormaliseReturnsTheLengthAndZeroGivesNaN) {
    Vector3D v{3, 0, 4};
    EXPECT_EQ(v.normalise(), 5.0);
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_EQ(Vector3D({1, 0, 0}).cross({0, 1, 0}).z, 1.0);
    Vector3D zero;
    zero.normalise();
    // NaN compares unequal even to itself, so an equality check could not detect it.
    EXPECT_TRUE(std::isnan(zero.x));
}

TEST(ReferenceShapes, CentroidsAndEdgeMidpoints) {
    const utils::Hexahedron3D hexa(
        {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1});
    EXPECT_EQ(hexa.vertexCount(), 8u);
    EXPECT_EQ(hexa.edgeCount(), 12u);
    EXPECT_EQ(hexa.centroid().x(), 0.0);
    EXPECT_EQ(hexa.centroid().z(), 0.0);
    // Edge 10 joins vertices 2 and 6: (1, 1, 0).
    EXPECT_EQ(hexa.edgeMidpoint(10).x(), 1.0);
    EXPECT_EQ(hexa.edgeMidpoint(10).y(), 1.0);
    EXPECT_EQ(hexa.edgeMidpoint(10).z(), 0.0);

    const utils::Triangle2D tria({0, 0, 1, 0, 0, 1});
    // One third has no exact binary form, hence the comparison with a tolerance.
    EXPECT_DOUBLE_EQ(tria.centroid().x(), 1.0 / 3.0);
    EXPECT_EQ(tria.dimension(), 2);
    // Edge 2 joins vertices 2 and 0: (0, 0.5).
    EXPECT_EQ(tria.edgeMidpoint(2).x(), 0.0);
    EXPECT_EQ(tria.edgeMidpoint(2).y(), 0.5);

    const utils::Tetrahedron3D tetra({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
    EXPECT_EQ(tetra.centroid().z(), 0.25);
    // Edge 4 joins vertices 1 and 3, (1, 0, 0) and (0, 0, 1).
    EXPECT_EQ(tetra.edgeMidpoint(4).x(), 0.5);
    EXPECT_EQ(tetra.edgeMidpoint(4).z(), 0.5);

    const utils::Quadrilateral2D quad({-1, -1, 1, -1, 1, 1, -1, 1});
    // Edge 3 closes the loop from vertex 3 (-1, 1) back to vertex 0 (-1, -1).
    EXPECT_EQ(quad.edgeMidpoint(3).x(), -1.0);
    EXPECT_EQ(quad.edgeMidpoint(3).y(), 0.0);
}

} // namespace
