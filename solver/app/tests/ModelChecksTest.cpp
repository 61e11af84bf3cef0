// The model checks on small meshes: flat and inverted elements, and preforms without elements.
#include "Project.h"

#include <brtm/mesh/Elements.h>
#include <brtm/mesh/Mesh.h>
#include <brtm/mesh/Node3D.h>
#include <brtm/mesh/PreformSection.h>

#include <testkit/RecordingAppender.h>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace brtm::mesh;

// Builds tiny meshes in memory, runs the volume and preform checks of a Project on them, and
// compares the verdicts and the messages logged to "SOLVER". MeshBuilder only collects points and
// element specs; build() turns them into a Mesh, which is handed to the Project before a check is
// called. The tests that compare messages share one recorder, so they call solverRecorder() first,
// which drops the events of earlier tests. The signed measures behind the volume check are also
// tested directly, without a Project.
testkit::RecordingAppender& solverRecorder() {
    static testkit::RecordingAppender recorder;
    // The static initialiser attaches the recorder on the first call only. Attached again on each
    // call, it could receive a message more than once.
    static const bool attached = getLogger("SOLVER")->addAppender(&recorder);
    (void)attached;
    recorder.clear();
    return recorder;
}

// A mesh builder: nodes by coordinates, elements by kind and node positions.
class MeshBuilder {
public:
    // Returns the zero-based position that element() expects, not the node's id, which build()
    // sets one higher.
    int node(double x, double y, double z) {
        points_.push_back({x, y, z});
        return int(points_.size()) - 1;
    }
    // A section outside 0 to sections_ - 1, such as -1, leaves the element without one.
    void element(int kind, int id, std::vector<int> nodes, int section = 0) {
        elements_.push_back({kind, id, std::move(nodes), section});
    }
    void sections(int count) { sections_ = count; }

    // Nodes and sections go in before the elements, because each element is given pointers to
    // both.
    std::unique_ptr<Mesh> build() const {
        auto mesh = std::make_unique<Mesh>();
        mesh->resizeNodes(points_.size());
        // Plain pointers are noted before setNode() takes each node over; the elements are wired
        // up through them.
        std::vector<Node3D*> nodes;
        for (size_t i = 0; i < points_.size(); ++i) {
            auto node =
                std::make_unique<Node3D>(int(i) + 1, int(i), points_[i][0], points_[i][1], points_[i][2]);
            nodes.push_back(node.get());
            mesh->setNode(i, std::move(node));
        }
        mesh->resizeSections(size_t(sections_));
        for (int s = 0; s < sections_; ++s)
            mesh->setSection(size_t(s),
                             std::make_unique<PreformSection>(
                                 kShellSection, 1.0, 0.5, std::array<double, 6>{1, 1, 0, 0, 0, 0}, nullptr));
        mesh->resizeElements(elements_.size());
        for (size_t e = 0; e < elements_.size(); ++e) {
            const auto& spec = elements_[e];
            // Only the type of the tag matters: its array length says how many positions are read,
            // 3 for a Tria3. The spec must list at least that many, as the index is unchecked.
            auto pick = [&](auto tag) {
                using Array = decltype(tag);
                Array array{};
                for (size_t k = 0; k < array.size(); ++k)
                    array[k] = nodes[size_t(spec.nodes[k])];
                return array;
            };
            std::unique_ptr<BaseElement> element;
            switch (spec.kind) {
            case kTria3:
                element = std::make_unique<Tria3>(spec.id, int(e), pick(std::array<Node3D*, 3>{}));
                break;
            case kQuad4:
                element = std::make_unique<Quad4>(spec.id, int(e), pick(std::array<Node3D*, 4>{}));
                break;
            case kTetra4:
                element = std::make_unique<Tetra4>(spec.id, int(e), pick(std::array<Node3D*, 4>{}));
                break;
            // Any kind not named above becomes a Hexa8 and so needs eight nodes.
            default:
                element = std::make_unique<Hexa8>(spec.id, int(e), pick(std::array<Node3D*, 8>{}));
            }
            if (spec.section >= 0 && spec.section < sections_)
                element->setSection(mesh->section(size_t(spec.section)));
            mesh->setElement(e, std::move(element));
        }
        return mesh;
    }

private:
    struct ElementSpec {
        int kind, id;
        std::vector<int> nodes;
        int section;
    };
    std::vector<std::array<double, 3>> points_;
    std::vector<ElementSpec> elements_;
    int sections_ = 1;
};

bool checkVolumes(const MeshBuilder& builder) {
    const char* argv[] = {"fillSolver"};
    brtm::Project project(1, argv);
    // release() keeps the mesh alive past this statement; the temporary pointer would otherwise
    // destroy it while the project still refers to it.
    project.setMesh(builder.build().release());
    return project.checkElementVolumes();
}

TEST(ModelChecks, SignedMeasuresOfTheFourKinds) {
    MeshBuilder b;
    const int o = b.node(0, 0, 0), x = b.node(2, 0, 0), y = b.node(0, 3, 0), z = b.node(0, 0, 4),
              xy = b.node(2, 3, 0);
    const int ox = b.node(2, 0, 4), oy = b.node(0, 3, 4), oxy = b.node(2, 3, 4);
    b.element(kTria3, 1, {o, x, y});
    b.element(kQuad4, 2, {o, x, xy, y});
    b.element(kTetra4, 3, {o, x, y, z});
    b.element(kTetra4, 4, {o, y, x, z});
    // The bottom face comes first, then the top face in the same order, each corner above its
    // partner.
    b.element(kHexa8, 5, {o, x, xy, y, z, ox, oxy, oy});
    const auto mesh = b.build();
    // For edges 2, 3 and 4: triangle 2*3/2 = 3, quad 2*3 = 6, tetrahedron 2*3*4/6 = 4, hexahedron
    // 2*3*4 = 24. Swapping x and y in the second tetrahedron flips its sign.
    const double expected[] = {3.0, 6.0, 4.0, -4.0, 24.0};
    for (size_t e = 0; e < 5; ++e)
        EXPECT_NEAR(brtm::elementSignedMeasure(*mesh->element(e)), expected[e], 1e-12) << e;
}

TEST(ModelChecks, FlatAndInvertedElementsAreListedInAscendingOrder) {
    auto& recorder = solverRecorder();
    MeshBuilder b;
    const int o = b.node(0, 0, 0), x = b.node(1, 0, 0), y = b.node(0, 1, 0), z = b.node(0, 0, 1),
              x2 = b.node(2, 0, 0);
    // Ids 9, 4, 6 are added out of order, so the expected "4, 9" shows sorting by id rather than
    // mesh order. Element 4 has its nodes on one line and area 0, which counts as flagged too.
    b.element(kTetra4, 9, {o, y, x, z}); // inverted
    b.element(kTria3, 4, {o, x, x2});    // flat
    b.element(kTetra4, 6, {o, x, y, z}); // sound
    EXPECT_FALSE(checkVolumes(b));
    EXPECT_EQ(
        recorder.events(),
        (std::vector<testkit::RecordedEvent>{
            {2, "There are 2 elements with negative volume. Please check your mesh definition. Elements "
                "are: 4, 9, "}}));
}

TEST(ModelChecks, ElevenFlaggedElementsAreAllListedWithAnEllipsis) {
    auto& recorder = solverRecorder();
    MeshBuilder b;
    const int o = b.node(0, 0, 0), x = b.node(1, 0, 0), x2 = b.node(2, 0, 0);
    std::string ids;
    for (int id = 1; id <= 11; ++id) {
        // All eleven share the same three collinear nodes; only the ids differ.
        b.element(kTria3, id, {o, x, x2});
        ids += std::to_string(id) + ", ";
    }
    EXPECT_FALSE(checkVolumes(b));
    ASSERT_EQ(recorder.events().size(), 1u);
    EXPECT_EQ(recorder.events()[0].text, "There are 11 elements with negative volume. Please check your mesh "
                                         "definition. Elements are: " +
                                             ids + "...");
}

TEST(ModelChecks, UnusedPreformsAreAWarningOnly) {
    auto& recorder = solverRecorder();
    MeshBuilder b;
    const int o = b.node(0, 0, 0), x = b.node(1, 0, 0), y = b.node(0, 1, 0);
    // Of sections 0, 1 and 2 only section 1 gets an element, which leaves the two reported below.
    b.sections(3);
    b.element(kTria3, 1, {o, x, y}, 1);
    b.element(kTria3, 2, {o, y, x}, -1); // no section: counted apart
    const char* argv[] = {"fillSolver"};
    brtm::Project project(1, argv);
    project.setMesh(b.build().release());
    EXPECT_TRUE(project.checkPreformUsage());
    EXPECT_EQ(recorder.events(), (std::vector<testkit::RecordedEvent>{
                                     {1, "There are 2 PREFORM definitions with no assigned elements. Please "
                                         "check your model carefully."}}));
    EXPECT_TRUE(project.checkElementVolumes()) << "a shell of either orientation has a positive area";
}

} // namespace
