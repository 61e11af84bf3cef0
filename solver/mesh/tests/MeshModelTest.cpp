// The mesh model: element kinds and edges, node element lists, set lookup without regard to case,
// user-id lookup and the compaction of the element lists.
#include <brtm/mesh/Elements.h>
#include <brtm/mesh/Mesh.h>
#include <brtm/mesh/MeshLookups.h>
#include <brtm/mesh/Node3D.h>
#include <brtm/mesh/PreformSection.h>
#include <brtm/mesh/Set.h>

#include <gtest/gtest.h>

namespace {

using namespace brtm::mesh;

// Two triangles 0-1-2 and 1-3-2, a quadrilateral 1-4-5-3, node 6 unused; node user ids 10, 20, ...
// except node 5, whose id repeats node 4's.
class SmallMesh : public ::testing::Test {
protected:
    // Fills the mesh in the order the model needs: nodes first, because each element's constructor
    // adds the element to the lists of its nodes.
    void SetUp() override {
        const int ids[] = {10, 20, 30, 40, 50, 50, 70};
        mesh.resizeNodes(7);
        for (int i = 0; i < 7; ++i) {
            // The raw pointer is kept because the mesh returns only INode; ownership passes to the
            // mesh on the next line.
            nodes[i] = new Node3D(ids[i], i, i, 0.0, 0.0);
            mesh.setNode(i, std::unique_ptr<INode>(nodes[i]));
        }
        mesh.resizeElements(3);
        mesh.setElement(0, std::make_unique<Tria3>(1, 0, std::array{nodes[0], nodes[1], nodes[2]}));
        mesh.setElement(1, std::make_unique<Tria3>(2, 1, std::array{nodes[1], nodes[3], nodes[2]}));
        mesh.setElement(2, std::make_unique<Quad4>(3, 2, std::array{nodes[1], nodes[4], nodes[5], nodes[3]}));
    }

    Mesh mesh;
    // Not owned; valid as long as the mesh keeps its nodes.
    Node3D* nodes[7] = {};
};

TEST_F(SmallMesh, ElementsJoinTheListsOfTheirNodesInConstructionOrder) {
    // Node 1 is the only node used by all three elements, so its list shows the full construction
    // order.
    ASSERT_EQ(nodes[1]->elementCount(), 3u);
    EXPECT_EQ(nodes[1]->element(0), mesh.element(0));
    EXPECT_EQ(nodes[1]->element(1), mesh.element(1));
    EXPECT_EQ(nodes[1]->element(2), mesh.element(2));
    EXPECT_EQ(nodes[0]->elementCount(), 1u);
    compactNodeElementLists(mesh);
    // Node 6 takes the empty-list branch of the compaction, node 1 the shrinking one; neither may
    // change its length.
    EXPECT_EQ(nodes[6]->elementCount(), 0u);
    EXPECT_EQ(nodes[1]->elementCount(), 3u);
}

TEST_F(SmallMesh, KindsFamiliesAndEdges) {
    const IElement& quad = *mesh.element(2);
    EXPECT_EQ(quad.family(), 1);
    EXPECT_EQ(quad.kind(), 1);
    EXPECT_EQ(mesh.element(0)->kind(), 0);
    ASSERT_EQ(quad.edgeCount(), 4u);
    INode* a = nullptr;
    INode* b = nullptr;
    // Edge 3 closes the quadrilateral 1-4-5-3: it runs from the last position, node 3, to the
    // first, node 1.
    quad.edge(3, a, b);
    EXPECT_EQ(a, nodes[3]);
    EXPECT_EQ(b, nodes[1]);
    // The triangle's last edge closes its loop the same way, from node 2 to node 0.
    mesh.element(0)->edge(2, a, b);
    EXPECT_EQ(a, nodes[2]);
    EXPECT_EQ(b, nodes[0]);
    EXPECT_EQ(quad.section(), nullptr);
}

TEST(SolidElements, HexahedronEdgeTable) {
    std::array<Node3D*, 8> nodes{};
    std::vector<std::unique_ptr<Node3D>> owned;
    for (int i = 0; i < 8; ++i)
        nodes[i] = owned.emplace_back(std::make_unique<Node3D>(i + 1, i, 0, 0, 0)).get();
    const Hexa8 hexa(1, 0, nodes);
    const Tetra4 tetra(2, 1, {nodes[0], nodes[1], nodes[2], nodes[3]});
    EXPECT_EQ(hexa.family(), 2);
    EXPECT_EQ(hexa.kind(), 3);
    EXPECT_EQ(tetra.kind(), 2);
    EXPECT_EQ(tetra.edgeCount(), 6u);
    // Four edges around the face 0-1-2-3, four around the face 4-5-6-7, then four joining each
    // vertex i to i + 4.
    const int expected[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                 {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (int e = 0; e < 12; ++e) {
        INode* a = nullptr;
        INode* b = nullptr;
        hexa.edge(e, a, b);
        EXPECT_EQ(a->index(), expected[e][0]) << e;
        EXPECT_EQ(b->index(), expected[e][1]) << e;
    }
    INode* a = nullptr;
    INode* b = nullptr;
    // The last tetrahedron edge joins its vertices 2 and 3.
    tetra.edge(5, a, b);
    EXPECT_EQ(a, nodes[2]);
    EXPECT_EQ(b, nodes[3]);
    // The hexahedron and the tetrahedron share node 0, and each added itself to its list.
    EXPECT_EQ(nodes[0]->elementCount(), 2u);
}

TEST_F(SmallMesh, SetsAreFoundWithoutRegardToCase) {
    EXPECT_TRUE(
        mesh.addSet(std::make_unique<Set>("INLET", std::vector<INode*>{nodes[0]}, std::vector<IElement*>{})));
    // Differs from the stored name only in case, so it is refused. The name and the node count
    // read below show that the first set was kept.
    EXPECT_FALSE(
        mesh.addSet(std::make_unique<Set>("inlet", std::vector<INode*>{}, std::vector<IElement*>{})));
    ISet* set = mesh.findSet("Inlet");
    ASSERT_NE(set, nullptr);
    EXPECT_STREQ(set->name(), "INLET");
    EXPECT_EQ(set->nodeCount(), 1u);
    EXPECT_EQ(mesh.findSet("Outlet"), nullptr);
    EXPECT_EQ(mesh.findSet(nullptr), nullptr);
}

TEST_F(SmallMesh, FindNodeIndexGivesTheLowestIndexOrMinusOne) {
    // Nodes 4 and 5 both carry id 50, and the scan in index order stops at node 4.
    EXPECT_EQ(findNodeIndex(mesh, 50), 4);
    EXPECT_EQ(findNodeIndex(mesh, 70), 6);
    // The fixture's ids go from 50 straight to 70, so 60 is not found.
    EXPECT_EQ(findNodeIndex(mesh, 60), -1);
}

TEST(Mesh, GlobalSystemAndSections) {
    Mesh mesh;
    double a[3];
    double b[3];
    double c[3];
    mesh.globalSystem()->axisA(a);
    mesh.globalSystem()->axisB(b);
    mesh.globalSystem()->axisC(c);
    EXPECT_EQ(a[0], 1.0);
    EXPECT_EQ(b[1], 1.0);
    // Axis C is computed as A x B: its third component is 1 * 1 - 0 * 0 = 1.
    EXPECT_EQ(c[2], 1.0);
    mesh.resizeSections(1);
    // The section only borrows the global system. The mesh destroys its sections before that
    // system, so the pointer does not outlive its target.
    mesh.setSection(0, std::make_unique<PreformSection>(1, 2.0, 0.5, std::array{1.0, 2.0, 3.0, 4.0, 5.0, 6.0},
                                                        mesh.globalSystem()));
    double k[6];
    mesh.section(0)->permeability(k);
    // Position 3 is KZZ in the section's order, the fourth value passed in.
    EXPECT_EQ(k[3], 4.0);
    EXPECT_EQ(mesh.section(0)->system(), mesh.globalSystem());
}

} // namespace
