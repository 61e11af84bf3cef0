// The median-dual control volumes: the documented unit cells, the pore volume of whole meshes, and
// faces that close around an interior node with their normals pointing inwards.
#include "../../fem/tests/TestMeshes.h"

#include <brtm/fem/cv/DualMesh.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using brtm::mesh::DualMesh;
using brtm::mesh::IControlVolume;
using brtm::mesh::IDualCell;

// Dual cell volumes count pore space only, so the geometric volumes expected below are multiplied
// by this; the face areas are not.
constexpr double kPorosity = 0.5; // fibre volume fraction 0.5 in the test sections

// Returns the three components by value, so that a test can compare or sum them whole. f counts
// from zero and must stay below the cell's faceCount().
std::array<double, 3> normalOf(const IDualCell& cell, std::size_t f) {
    std::array<double, 3> n{};
    cell.face(f)->normal(n.data());
    return n;
}

// With one element every node owns a single cell, the octant of side 0.5 at its corner: geometric
// volume 1/8, pore volume 0.0625, and three inner faces of 0.5 x 0.5 = 0.25.
TEST(DualMesh, UnitCubeCellsAreEighthsWithAxisFacesTowardsTheNode) {
    auto mesh = testmesh::solidGrid(1, 1, 1, testmesh::regular(1, 1, 1), false, testmesh::isotropic(1.0));
    DualMesh dual(mesh.get());
    ASSERT_EQ(dual.size(), 8u);
    for (std::size_t n = 0; n < 8; ++n) {
        const auto* node = mesh->node(n);
        const IControlVolume& cv = *dual.controlVolume(node);
        ASSERT_EQ(cv.cellCount(), 1u);
        const IDualCell& cell = *cv.cell(0);
        EXPECT_NEAR(cell.volume(), kPorosity / 8, 1e-15);
        EXPECT_EQ(cell.element()->node(cell.localNode()), node);
        ASSERT_EQ(cell.faceCount(), 3);
        std::array<double, 3> sum{};
        for (std::size_t f = 0; f < 3; ++f) {
            EXPECT_NEAR(cell.face(f)->area(), 0.25, 1e-15);
            const auto normal = normalOf(cell, f);
            // An axis direction, pointing from the face (at 0.5) towards the node.
            double length = 0;
            // For a unit normal the absolute components add up to 1 only along an axis; a tilted
            // one gives more.
            for (int k = 0; k < 3; ++k) {
                length += std::fabs(normal[k]);
                sum[k] += normal[k];
            }
            EXPECT_NEAR(length, 1.0, 1e-15);
        }
        const double position[3] = {node->x(), node->y(), node->z()};
        // Three axis normals summing to 1 in size on every axis means one face per axis. The node
        // at the origin has its faces at 0.5 and gets (-1, -1, -1); the node at (1, 1, 1) gets (1,
        // 1, 1).
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(sum[k], position[k] < 0.5 ? -1.0 : 1.0, 1e-15) << "node " << n << ", axis " << k;
    }
}

// The corner tetrahedron with unit legs has volume 1/6, so each node's quarter is 1/24, or 1/48 of
// pore space. Three edges meet at a node, and each contributes one face.
TEST(DualMesh, TetrahedronCellsAreQuarters) {
    testmesh::MeshBuilder b;
    b.addNode(0, 0, 0);
    b.addNode(1, 0, 0);
    b.addNode(0, 1, 0);
    b.addNode(0, 0, 1);
    b.addElement<brtm::mesh::Tetra4>(std::array{0, 1, 2, 3});
    auto mesh = b.finish(brtm::mesh::kSolidSection, testmesh::isotropic(1.0));
    DualMesh dual(mesh.get());
    for (std::size_t n = 0; n < 4; ++n) {
        const IDualCell& cell = *dual.controlVolume(mesh->node(n))->cell(0);
        EXPECT_NEAR(cell.volume(), kPorosity / 24, 1e-15);
        EXPECT_EQ(cell.faceCount(), 3);
    }
}

TEST(DualMesh, ShellCellsAreQuartersWithFacesTowardsTheNode) {
    const double h = 0.2, t = 0.003;
    auto mesh = testmesh::shellGrid(1, 1, testmesh::regular(h, h, 0), false, testmesh::isotropic(1.0), t);
    DualMesh dual(mesh.get());
    const IDualCell& cell = *dual.controlVolume(mesh->node(0))->cell(0);
    // 0.5 x 0.003 x 0.2 x 0.2 / 4 = 1.5e-5; the tolerance is absolute and has to be far below
    // that.
    EXPECT_NEAR(cell.volume(), kPorosity * t * h * h / 4, 1e-18);
    ASSERT_EQ(cell.faceCount(), 2);
    // Face 1 lies on edge 3 (node 3 to node 0), face 2 on edge 0.
    EXPECT_EQ(cell.face(0)->edgeIndex(), 3);
    EXPECT_EQ(cell.face(1)->edgeIndex(), 0);
    EXPECT_NEAR(cell.face(0)->area(), h / 2 * t, 1e-18);
    // Exact comparison is meant for these axis-aligned faces; a component of -0.0 still passes, as
    // it equals 0.0.
    EXPECT_EQ(normalOf(cell, 0), (std::array<double, 3>{0.0, -1.0, 0.0}));
    EXPECT_EQ(normalOf(cell, 1), (std::array<double, 3>{-1.0, 0.0, 0.0}));
}

// Holds a factory instead of a mesh because the initializer list copies its entries, which a
// unique_ptr member would forbid. Each mesh then lives for one pass of the test loop only.
struct Kind {
    const char* name;
    std::function<std::unique_ptr<brtm::mesh::Mesh>()> make;
    double volume; // of the whole mesh, before porosity
};

// The lambdas run after this function has returned, so they capture by value; references to the
// locals would dangle. The Hexa8 grid is regular but has three different spacings, giving 18 x
// 0.00091 = 0.01638.
std::vector<Kind> distortedMeshes() {
    const double h = 0.1;
    const auto k = testmesh::isotropic(1.0);
    // The distortion moves interior nodes only: the outer boundary, and so the volume, stay.
    return {
        {"Tria3",
         [=] { return testmesh::shellGrid(4, 3, testmesh::distorted(4, 3, 0, h, 0.2), true, k, 0.01); },
         4 * 3 * h * h * 0.01},
        {"Quad4",
         [=] { return testmesh::shellGrid(4, 3, testmesh::distorted(4, 3, 0, h, 0.2), false, k, 0.01); },
         4 * 3 * h * h * 0.01},
        {"Tetra4",
         [=] { return testmesh::solidGrid(3, 3, 2, testmesh::distorted(3, 3, 2, h, 0.15), true, k); },
         3 * 3 * 2 * h * h * h},
        {"Hexa8",
         [=] { return testmesh::solidGrid(3, 3, 2, testmesh::regular(h, 0.7 * h, 1.3 * h), false, k); },
         3 * 3 * 2 * h * 0.7 * h * 1.3 * h},
    };
}

TEST(DualMesh, ControlVolumesShareTheWholePoreVolume) {
    for (const Kind& kind : distortedMeshes()) {
        // Declared before the dual mesh, which keeps a plain pointer to it, so that it is
        // destroyed after it.
        auto mesh = kind.make();
        DualMesh dual(mesh.get());
        double sum = 0;
        for (std::size_t n = 0; n < mesh->nodeCount(); ++n)
            sum += dual.controlVolume(mesh->node(n))->volume();
        EXPECT_NEAR(sum, kPorosity * kind.volume, 1e-12 * kind.volume) << kind.name;
    }
}

TEST(DualMesh, FacesOfAnInteriorNodeCloseAroundIt) {
    // Sum of area x normal over a closed surface of plane faces vanishes; each face points
    // towards the node.
    const double h = 0.1;
    const auto k = testmesh::isotropic(1.0);
    struct Closed {
        const char* name;
        std::unique_ptr<brtm::mesh::Mesh> mesh;
        // Index of the central node, with x running fastest: 1 + 3 = 4 on the 3 x 3 nodes of the
        // shells, 1 + 3 + 9 = 13 on the 3 x 3 x 3 nodes of the solids.
        std::size_t node;
    } cases[] = {
        {"Quad4", testmesh::shellGrid(2, 2, testmesh::regular(h, 0.5 * h, 0), false, k), 4},
        {"Tria3", testmesh::shellGrid(2, 2, testmesh::regular(h, 0.5 * h, 0), true, k), 4},
        {"Hexa8", testmesh::solidGrid(2, 2, 2, testmesh::regular(h, 0.5 * h, 2 * h), false, k), 13},
        {"Tetra4", testmesh::solidGrid(2, 2, 2, testmesh::regular(h, 0.5 * h, 2 * h), true, k), 13},
    };
    for (auto& c : cases) {
        DualMesh dual(c.mesh.get());
        const IControlVolume& cv = *dual.controlVolume(c.mesh->node(c.node));
        // One cell for each element around the node; a missing cell would leave the surface open
        // and spoil the sum below.
        ASSERT_EQ(cv.cellCount(), c.mesh->node(c.node)->elementCount()) << c.name;
        std::array<double, 3> sum{};
        double areas = 0;
        for (std::size_t i = 0; i < cv.cellCount(); ++i)
            for (std::size_t f = 0; f < cv.cell(i)->faceCount(); ++f) {
                const auto n = normalOf(*cv.cell(i), f);
                const double a = cv.cell(i)->face(f)->area();
                // The face passes through the midpoint of its edge; the node lies on its inner side.
                brtm::mesh::INode *p = nullptr, *q = nullptr;
                cv.cell(i)->element()->edge(cv.cell(i)->face(f)->edgeIndex(), p, q);
                const auto* x0 = c.mesh->node(c.node);
                ASSERT_TRUE(p == x0 || q == x0) << c.name << ": the face's edge has the node";
                // Projects the vector from the edge's midpoint to the node onto the normal. The
                // vanishing sum cannot replace this check, since it also holds with every normal
                // reversed. For a Quad4 edge towards +x the vector is (-0.05, 0, 0) and the normal
                // (-1, 0, 0), giving 0.05.
                const double inward = n[0] * (x0->x() - 0.5 * (p->x() + q->x())) +
                                      n[1] * (x0->y() - 0.5 * (p->y() + q->y())) +
                                      n[2] * (x0->z() - 0.5 * (p->z() + q->z()));
                EXPECT_GT(inward, 0.0) << c.name << ", cell " << i << ", face " << f;
                for (int d = 0; d < 3; ++d)
                    sum[d] += a * n[d];
                areas += a;
            }
        for (int d = 0; d < 3; ++d)
            EXPECT_NEAR(sum[d], 0.0, 1e-12 * areas) << c.name << ", axis " << d;
    }
}

TEST(DualMesh, ControlVolumesAreBuiltOnFirstUseAndReleased) {
    auto mesh = testmesh::shellGrid(2, 1, testmesh::regular(1, 1, 0), false, testmesh::isotropic(1.0));
    DualMesh dual(mesh.get());
    // The middle node of the lower row, shared by both quads, hence the two cells expected below.
    const auto* node = mesh->node(1);
    EXPECT_FALSE(dual.isBuilt(node));
    IControlVolume* first = dual.controlVolume(node);
    EXPECT_TRUE(dual.isBuilt(node));
    // A repeated request must return the same object, not build another.
    EXPECT_EQ(dual.controlVolume(node), first);
    EXPECT_EQ(first->cellCount(), 2u);
    EXPECT_EQ(first->node(), node);
    dual.release(node);
    EXPECT_FALSE(dual.isBuilt(node));
}

} // namespace
