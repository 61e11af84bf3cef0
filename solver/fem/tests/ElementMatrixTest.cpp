// Element matrices and velocities of the four pressure elements against closed forms: the
// Laplacian stiffness of rectangles and boxes (tensor products of the 1-D linear element), tensors
// rotated by a material system, frame invariance on warped solids, and linear pressure fields.
#include "TestMeshes.h"

#include <brtm/fem/ElementFrame.h>
#include <brtm/fem/PressureElements.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace brtm::fem;
using testmesh::MeshBuilder;

// K_ij = sum_d k_d prod_e (d == e ? s_e : m_e)(bit_e(i), bit_e(j)) for the 1-D linear element of
// length h: s = [[1, -1], [-1, 1]] / h, m = h [[1/3, 1/6], [1/6, 1/3]].
arma::mat tensorProductStiffness(const std::vector<std::array<int, 3>>& bits, const std::array<double, 3>& h,
                                 const std::array<double, 3>& k, int dimension) {
    // The diagonal of s is 1/l and the off-diagonal -1/l, so each of its rows sums to zero; the
    // products inherit this, and a constant pressure gives no flow.
    const auto s = [](double l, int a, int b) { return (a == b ? 1.0 : -1.0) / l; };
    const auto m = [](double l, int a, int b) { return l * (a == b ? 1.0 / 3.0 : 1.0 / 6.0); };
    const std::size_t n = bits.size();
    arma::mat out(n, n, arma::fill::zeros);
    // For the unit square entry (0, 0) adds s·m = 1 · 1/3 once for each direction, 2/3 in all,
    // which is the 4/6 of the literal matrix in the unit square test.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            for (int d = 0; d < dimension; ++d) {
                // Only the first `dimension` entries of h and k are read, so the third values
                // passed along with quadBits have no effect.
                double term = k[d];
                for (int e = 0; e < dimension; ++e)
                    term *= d == e ? s(h[e], bits[i][e], bits[j][e]) : m(h[e], bits[i][e], bits[j][e]);
                out(i, j) += term;
            }
    return out;
}

// Row i holds the position of local node i along each axis, 0 for the low end and 1 for the high
// end. The order has to match the corner lists of the tests, because it fixes the rows and columns
// of the expected matrix.
const std::vector<std::array<int, 3>> quadBits{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
// The bottom face comes first, in the order of quadBits, then the top face in the same order; node
// 6 is therefore the corner opposite node 0.
const std::vector<std::array<int, 3>> hexaBits{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                               {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

// The tolerance is relative to the largest expected entry, not to each entry, so that entries
// which should be zero are still allowed rounding of the size of the others.
void expectMatrixNear(const arma::mat& actual, const arma::mat& expected, double tolerance) {
    // A size mismatch leaves this helper before any entry is read out of range, but the calling
    // test carries on after it.
    ASSERT_EQ(actual.n_rows, expected.n_rows);
    ASSERT_EQ(actual.n_cols, expected.n_cols);
    const double scale = arma::abs(expected).max();
    for (arma::uword i = 0; i < actual.n_rows; ++i)
        for (arma::uword j = 0; j < actual.n_cols; ++j)
            EXPECT_NEAR(actual(i, j), expected(i, j), tolerance * scale)
                << "entry (" << i << ", " << j << ")";
}

// One element of the given kind over the listed points.
template <typename Element, std::size_t N>
std::unique_ptr<brtm::mesh::Mesh> oneElement(const std::array<testmesh::Point, N>& points, int sectionKind,
                                             const std::array<double, 6>& k, double thickness = 1.0,
                                             const std::array<double, 3>* axisA = nullptr,
                                             const std::array<double, 3>* axisB = nullptr) {
    MeshBuilder b;
    std::array<int, N> ids{};
    // Nodes are added in the order of the points, so local node i of the element is points[i] and
    // the expected matrices can be written in the order of the list.
    for (std::size_t i = 0; i < N; ++i)
        ids[i] = b.addNode(points[i].x, points[i].y, points[i].z);
    b.addElement<Element>(ids);
    // Null axes are handed on as they are: the tests that give no material system rely on the
    // frame that the element takes from its own geometry.
    return b.finish(sectionKind, k, thickness, axisA, axisB);
}

// Builds the matrix of the mesh's only element. The check is an EXPECT because a fatal gtest
// assertion cannot be used in a function that returns a value; after a refusal ke comes back as
// the build left it.
arma::mat stiffness(const IFiniteElement& prototype, brtm::mesh::Mesh& mesh, double viscosity) {
    const auto step = testmesh::step(&mesh, viscosity);
    arma::mat ke;
    EXPECT_TRUE(prototype.buildStiffness(*mesh.element(0), *step, ke));
    return ke;
}

// Rotation by angle a about the unit axis u (Rodrigues).
testmesh::Point rotate(const testmesh::Point& p, const std::array<double, 3>& u, double a) {
    const double c = std::cos(a), s = std::sin(a);
    // d is the component of p along u and (cx, cy, cz) is u x p. The formula preserves lengths
    // only if u has length one; it is not normalised here.
    const double d = u[0] * p.x + u[1] * p.y + u[2] * p.z;
    const double cx = u[1] * p.z - u[2] * p.y, cy = u[2] * p.x - u[0] * p.z, cz = u[0] * p.y - u[1] * p.x;
    return {p.x * c + cx * s + u[0] * d * (1 - c), p.y * c + cy * s + u[1] * d * (1 - c),
            p.z * c + cz * s + u[2] * d * (1 - c)};
}

// Unit length, as rotate() needs: 0.2304 + 0.36 + 0.4096 = 1. No component is zero, so the axis
// lies in none of the global coordinate planes.
const std::array<double, 3> kTilt{0.48, 0.6, 0.64};

// Bottom face not planar, top face skewed.
const std::array<testmesh::Point, 8> kWarpedHexahedron{{{0, 0, 0},
                                                        {1.1, 0.1, 0.2},
                                                        {1.0, 1.2, -0.15},
                                                        {-0.1, 0.9, 0.1},
                                                        {0.1, -0.1, 1.0},
                                                        {1.0, 0.0, 1.2},
                                                        {1.2, 1.1, 0.9},
                                                        {0.0, 1.0, 1.1}}};

TEST(ElementMatrix, RightTriangleAndItsClockwiseListing) {
    const C2D3P element;
    auto ccw =
        oneElement<brtm::mesh::Tria3, 3>({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, 1, testmesh::isotropic(1));
    // The area is 1/2 and the shape function gradients are (-1, -1), (1, 0) and (0, 1); entry (0,
    // 0) is 1/2 · 2 = 1, and entry (1, 2) vanishes because the last two gradients are orthogonal.
    const arma::mat expected = 0.5 * arma::mat{{2, -1, -1}, {-1, 1, 0}, {-1, 0, 1}};
    const arma::mat ke = stiffness(element, *ccw, 1.0);
    expectMatrixNear(ke, expected, 1e-15);
    // Each row sums to zero, since a constant pressure must not drive any flow.
    EXPECT_NEAR(arma::abs(arma::sum(ke, 1)).max(), 0.0, 1e-15);
    // Listed clockwise the frame flips with the normal: the same matrix, in the new node order.
    auto cw =
        oneElement<brtm::mesh::Tria3, 3>({{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}}, 1, testmesh::isotropic(1));
    // Local nodes 1 and 2 change places in the clockwise listing, so rows and columns of the
    // expected matrix are permuted alike.
    const arma::uvec order{0, 2, 1};
    expectMatrixNear(stiffness(element, *cw, 1.0), expected.submat(order, order), 1e-15);
}

TEST(ElementMatrix, UnitTetrahedron) {
    const C3D4P element;
    auto mesh = oneElement<brtm::mesh::Tetra4, 4>({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 2,
                                                  testmesh::isotropic(1));
    // The volume is 1/6 and the gradient of node 0 is (-1, -1, -1), which gives 3/6 for entry (0,
    // 0); the other three gradients are the unit vectors, hence the zeros between them.
    const arma::mat expected = arma::mat{{3, -1, -1, -1}, {-1, 1, 0, 0}, {-1, 0, 1, 0}, {-1, 0, 0, 1}} / 6.0;
    expectMatrixNear(stiffness(element, *mesh, 1.0), expected, 1e-15);
}

TEST(ElementMatrix, UnitSquareAndUnitCubeAgainstTheLaplacian) {
    const C2D4P quad;
    auto square = oneElement<brtm::mesh::Quad4, 4>({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, 1,
                                                   testmesh::isotropic(1));
    const arma::mat squareLaplacian = tensorProductStiffness(quadBits, {1, 1, 1}, {1, 1, 1}, 2);
    expectMatrixNear(stiffness(quad, *square, 1.0), squareLaplacian, 1e-15);
    // The matrix is proportional to k/mu, so doubling the viscosity halves every entry.
    expectMatrixNear(stiffness(quad, *square, 2.0), 0.5 * squareLaplacian, 1e-15);
    // Checks the tensor product helper itself against a matrix written out by hand, because the
    // later tests take their expected values from it.
    expectMatrixNear(squareLaplacian,
                     arma::mat{{4, -1, -2, -1}, {-1, 4, -1, -2}, {-2, -1, 4, -1}, {-1, -2, -1, 4}} / 6.0,
                     1e-15);

    const C3D8P hexa;
    auto cube = oneElement<brtm::mesh::Hexa8, 8>(
        {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}}, 2,
        testmesh::isotropic(1));
    const arma::mat cubeLaplacian = tensorProductStiffness(hexaBits, {1, 1, 1}, {1, 1, 1}, 3);
    expectMatrixNear(stiffness(hexa, *cube, 1.0), cubeLaplacian, 1e-15);
    expectMatrixNear(stiffness(hexa, *cube, 2.0), 0.5 * cubeLaplacian, 1e-15);
    // Each of the three directions adds 1 · 1/3 · 1/3 = 1/9 to the diagonal.
    EXPECT_NEAR(cubeLaplacian(0, 0), 1.0 / 3.0, 1e-16);
    // Nodes 0 and 6 differ along all three axes, so each direction adds -1 · 1/6 · 1/6 = -1/36.
    EXPECT_NEAR(cubeLaplacian(0, 6), -1.0 / 12.0, 1e-16);
}

TEST(ElementMatrix, TiltedRectangleShellScaledByItsThickness) {
    // A 2 x 0.5 rectangle turned out of every global plane; shell thickness 0.3.
    std::array<testmesh::Point, 4> corners{{{0, 0, 0}, {2, 0, 0}, {2, 0.5, 0}, {0, 0.5, 0}}};
    for (auto& p : corners)
        p = rotate(p, kTilt, 0.7);
    auto mesh = oneElement<brtm::mesh::Quad4, 4>(corners, 1, testmesh::isotropic(3.0), 0.3);
    // The rotation keeps the side lengths, so the flat 2 x 0.5 rectangle still gives the expected
    // matrix. Entry (0, 0) is 0.3 · 3 · (0.5 · 1/6 + 2 · 2/3) = 1.275.
    const arma::mat expected = 0.3 * tensorProductStiffness(quadBits, {2, 0.5, 1}, {3, 3, 3}, 2);
    expectMatrixNear(stiffness(C2D4P(), *mesh, 1.0), expected, 1e-14);
}

TEST(ElementMatrix, ShellSystemAlongGlobalYConductsTenTimesBetterAlongY) {
    // A x B points along +z, the normal of the counter-clockwise square. The 10 belongs to axis A
    // and the 1 to axis B, so the expected conductivities along global x and y are 1 and 10.
    const std::array<double, 3> a{0, 1, 0}, b{-1, 0, 0};
    auto mesh = oneElement<brtm::mesh::Quad4, 4>({{{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}}}, 1,
                                                 {10, 1, 0, 1, 0, 0}, 1.0, &a, &b);
    expectMatrixNear(stiffness(C2D4P(), *mesh, 1.0),
                     tensorProductStiffness(quadBits, {1, 2, 1}, {1, 10, 1}, 2), 1e-14);
    // An axis A that is not in the shell plane acts through its projection.
    const std::array<double, 3> slanted{0, 0.6, 0.8}, other{1, 0, 0};
    // The slanted axis projects to (0, 0.6, 0), which is again global y. B now points to +x
    // instead of -x; without an off-diagonal term the sign of an axis does not alter the tensor.
    auto projected = oneElement<brtm::mesh::Quad4, 4>({{{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}}}, 1,
                                                      {10, 1, 0, 1, 0, 0}, 1.0, &slanted, &other);
    expectMatrixNear(stiffness(C2D4P(), *projected, 1.0),
                     tensorProductStiffness(quadBits, {1, 2, 1}, {1, 10, 1}, 2), 1e-14);
}

TEST(ElementMatrix, SolidSystemRotatesTheTensor) {
    // Section axes: e1 = global y, e2 = global z, e3 = global x.
    const std::array<double, 3> a{0, 1, 0}, b{0, 0, 1};
    // The diagonal of the tensor sits at positions 0, 1 and 3 of the six values: 2 along e1, 3
    // along e2 and 5 along e3. With the axes above this becomes 5, 2, 3 along global x, y, z.
    auto mesh = oneElement<brtm::mesh::Hexa8, 8>(
        {{{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0.5}, {1, 0, 0.5}, {1, 2, 0.5}, {0, 2, 0.5}}}, 2,
        {2, 3, 0, 5, 0, 0}, 1.0, &a, &b);
    expectMatrixNear(stiffness(C3D8P(), *mesh, 1.0),
                     tensorProductStiffness(hexaBits, {1, 2, 0.5}, {5, 2, 3}, 3), 1e-14);
}

TEST(ElementMatrix, WarpedHexahedronWithIsotropicPreformIsFrameInvariant) {
    std::array<testmesh::Point, 8> p = kWarpedHexahedron;
    const std::array<double, 3> x{1, 0, 0}, y{0, 1, 0};
    // Without axes the frame follows the warped geometry, while the second mesh fixes it to global
    // x and y. An isotropic tensor is the same in both, so the matrices may differ only by
    // rounding.
    auto geometric = oneElement<brtm::mesh::Hexa8, 8>(p, 2, testmesh::isotropic(2.0));
    auto global = oneElement<brtm::mesh::Hexa8, 8>(p, 2, testmesh::isotropic(2.0), 1.0, &x, &y);
    const arma::mat reference = stiffness(C3D8P(), *global, 1.0);
    expectMatrixNear(stiffness(C3D8P(), *geometric, 1.0), reference, 1e-13);
    const arma::mat33 frame = elementFrame(*geometric->element(0));
    // The rows must be orthonormal; a frame that stretched or sheared would change even an
    // isotropic tensor when rotating it.
    EXPECT_NEAR(arma::norm(frame * frame.t() - arma::eye(3, 3), "inf"), 0.0, 1e-15);
    // And a rigid rotation of the element changes nothing.
    for (auto& q : p)
        q = rotate(q, kTilt, 1.1);
    auto rotated = oneElement<brtm::mesh::Hexa8, 8>(p, 2, testmesh::isotropic(2.0));
    expectMatrixNear(stiffness(C3D8P(), *rotated, 1.0), reference, 1e-13);
}

// A linear pressure p = g . x at the nodes gives the velocity -(k/mu) g (its in-plane part on
// shells) at every reference point: vertices, centroid, edge midpoints and quadrature points.
TEST(ElementVelocity, LinearPressureGivesUniformDarcyVelocityOnEveryKind) {
    const double k = 3.0, mu = 2.0;
    const brtm::geom::Vector3D g{0.7, -1.3, 0.4};
    const std::array<testmesh::Point, 3> tria{{{0.1, 0.0, 0.2}, {1.0, 0.3, 0.1}, {0.2, 0.9, 0.5}}};
    const std::array<testmesh::Point, 4> quad{
        {{0, 0, 0}, {1.2, 0.1, 0.1}, {1.0, 0.9, 0.3}, {-0.1, 1.0, 0.2}}};
    const std::array<testmesh::Point, 4> tetra{
        {{0, 0, 0}, {1.0, 0.1, 0.0}, {0.2, 1.1, 0.1}, {0.1, 0.2, 0.9}}};
    const std::array<testmesh::Point, 8> hexa = kWarpedHexahedron;
    // Keeps each mesh together with the prototype that evaluates it. The step made in the loop
    // works on a plain pointer to the mesh, so the mesh has to stay alive as long as the step.
    struct Case {
        std::unique_ptr<brtm::mesh::Mesh> mesh;
        std::unique_ptr<IFiniteElement> prototype;
    };
    Case cases[4];
    cases[0] = {oneElement<brtm::mesh::Tria3, 3>(tria, 1, testmesh::isotropic(k)), std::make_unique<C2D3P>()};
    cases[1] = {oneElement<brtm::mesh::Quad4, 4>(quad, 1, testmesh::isotropic(k)), std::make_unique<C2D4P>()};
    cases[2] = {oneElement<brtm::mesh::Tetra4, 4>(tetra, 2, testmesh::isotropic(k)),
                std::make_unique<C3D4P>()};
    cases[3] = {oneElement<brtm::mesh::Hexa8, 8>(hexa, 2, testmesh::isotropic(k)), std::make_unique<C3D8P>()};
    for (auto& c : cases) {
        const brtm::mesh::IElement& element = *c.mesh->element(0);
        const auto step = testmesh::step(c.mesh.get(), mu);
        arma::vec u(element.nodeCount());
        for (std::size_t a = 0; a < element.nodeCount(); ++a)
            u(a) = g.dot(brtm::geom::Vector3D::of(*element.node(a)));
        // With k/mu = 1.5 this is (-1.05, 1.95, -0.6), the full velocity that the two solids must
        // reproduce.
        brtm::geom::Vector3D expected = g * (-k / mu);
        if (element.family() == 1) {
            // The quadrilateral is warped; its velocity lies in the frame plane of the element.
            const brtm::geom::Vector3D n = shellNormal(element);
            // Three nodes are always coplanar, so the triangle has one normal, and removing the
            // component along it leaves the in-plane velocity. The quadrilateral skips the
            // remaining checks; its velocity is tested on planar corners in the next test.
            if (element.kind() == 0)
                expected = expected - n * expected.dot(n);
            else
                continue;
        }
        const IReferenceElement& reference = c.prototype->referenceElement();
        // The points are those of the reference shape, not global positions; computeGradient takes
        // them in that form.
        std::vector<const brtm::geom::IPoint*> points{&reference.shape().centroid()};
        for (std::size_t v = 0; v < reference.shape().vertexCount(); ++v)
            points.push_back(&reference.shape().vertex(v));
        for (std::size_t e = 0; e < reference.shape().edgeCount(); ++e)
            points.push_back(&reference.shape().edgeMidpoint(e));
        for (const auto* p : points) {
            arma::vec v;
            ASSERT_TRUE(c.prototype->computeGradient(element, *step, u, *p, v));
            // The velocity has three global components on shells too, not two in the frame of the
            // element.
            ASSERT_EQ(v.n_elem, 3u);
            EXPECT_NEAR(v(0), expected.x, 1e-13) << c.prototype->name();
            EXPECT_NEAR(v(1), expected.y, 1e-13) << c.prototype->name();
            EXPECT_NEAR(v(2), expected.z, 1e-13) << c.prototype->name();
        }
        double interpolated = 0.0;
        // At a vertex the shape function of its own node is one and the others are zero, so
        // interpolation must return the nodal value itself.
        ASSERT_TRUE(c.prototype->interpolate(element, u, reference.shape().vertex(1), interpolated));
        EXPECT_DOUBLE_EQ(interpolated, u(1));
    }
}

TEST(ElementVelocity, PlanarQuadrilateralInATiltedPlane) {
    // All corners have z = 0 before the rotation, so the quadrilateral is irregular but planar and
    // one normal holds for the whole element.
    std::array<testmesh::Point, 4> corners{{{0, 0, 0}, {1.3, 0.1, 0}, {1.1, 0.9, 0}, {-0.2, 1.0, 0}}};
    for (auto& p : corners)
        p = rotate(p, kTilt, 0.4);
    auto mesh = oneElement<brtm::mesh::Quad4, 4>(corners, 1, testmesh::isotropic(2.0));
    const brtm::mesh::IElement& element = *mesh->element(0);
    const auto step = testmesh::step(mesh.get(), 4.0);
    const brtm::geom::Vector3D g{0.2, 0.5, -0.9};
    arma::vec u(4);
    for (std::size_t a = 0; a < 4; ++a)
        u(a) = g.dot(brtm::geom::Vector3D::of(*element.node(a)));
    const brtm::geom::Vector3D n = shellNormal(element);
    // The factor is -k/mu = -2/4, applied to g after its component along the normal is taken out.
    const brtm::geom::Vector3D expected = (g - n * g.dot(n)) * -0.5;
    const C2D4P prototype;
    // The gradient of a bilinear element can vary from point to point in general; for a linear
    // pressure it must be the same at every quadrature point.
    for (std::size_t q = 0; q < prototype.quadratureRule().size(); ++q) {
        arma::vec v;
        prototype.computeGradient(element, *step, u, *prototype.quadratureRule().point(q), v);
        EXPECT_NEAR(v(0), expected.x, 1e-14);
        EXPECT_NEAR(v(1), expected.y, 1e-14);
        EXPECT_NEAR(v(2), expected.z, 1e-14);
    }
}

TEST(ElementMatrix, BuildMassIsRefusedAndMissingViscosityGivesNaN) {
    auto mesh = oneElement<brtm::mesh::Quad4, 4>({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, 1,
                                                 testmesh::isotropic(1));
    const auto step = testmesh::step(mesh.get(), 1.0);
    // The size and the value 7 differ from anything a 4 x 4 element matrix would leave, so a
    // refused call that resized or filled its output would show.
    arma::mat untouched(2, 2, arma::fill::value(7.0));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(C2D4P().buildMass(*mesh->element(0), *step, untouched));
    // Ends the capture begun before the call. The message is compared as a whole, so its wording
    // and the final newline are part of what the test fixes.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "DBG: method CP4P::buildMass() not implemented yet\n");
    EXPECT_EQ(untouched.n_rows, 2u);
    EXPECT_EQ(untouched(1, 1), 7.0);

    brtm::fem::cv::RtmStep noViscosity(nullptr, 1, "x", mesh.get(), {}, 0.0, 1.0);
    arma::mat ke;
    // The build still reports success here, so the return value alone does not tell a caller that
    // the entries are numbers.
    ASSERT_TRUE(C2D4P().buildStiffness(*mesh->element(0), noViscosity, ke));
    EXPECT_TRUE(ke.has_nan());
    // The names reported at run time differ from the class names; code that matches on name()
    // depends on these exact strings.
    EXPECT_STREQ(C2D3P().name(), "CP3P");
    EXPECT_STREQ(C3D8P().referenceElement().name(), "FE_Q1_3D");
}

} // namespace
