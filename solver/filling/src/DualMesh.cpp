// Dual cells of the four element kinds and the dual mesh that keeps the control volumes of the
// nodes that are not yet filled.
#include <brtm/fem/cv/DualMesh.h>
#include <brtm/geom/Measures.h>
#include <brtm/geom/Vector3D.h>
#include <brtm/mesh/IElement.h>
#include <brtm/mesh/IMesh.h>
#include <brtm/mesh/INode.h>
#include <brtm/mesh/ISection.h>

#include <optional>

namespace brtm::mesh {

namespace {

using geom::Vector3D;

Vector3D position(const IElement& element, std::size_t a) {
    return Vector3D::of(*element.node(a));
}

Vector3D midpoint(const Vector3D& a, const Vector3D& b) {
    return (a + b) * 0.5;
}

// Half the length of the cross product, so the result is never negative and does not depend on the
// order of the corners.
double triangleArea(const Vector3D& a, const Vector3D& b, const Vector3D& c) {
    return 0.5 * (b - a).cross(c - a).length();
}

// The edge number must be the element's own: buildInflowTerms hands it to faceVelocityOperator to
// get the velocity that crosses this face.
utils::DualFace face(const Vector3D& normal, double area, std::size_t edge) {
    return utils::DualFace({normal.x, normal.y, normal.z}, area, static_cast<std::uint8_t>(edge));
}

// Two faces, from the midpoints of the node's two edges to the centroid; the normals lie in the
// shell and point towards the node.
utils::DualCell shellCell(const IElement& element, std::size_t a, double thickness, double porosity) {
    const std::size_t n = element.nodeCount();
    // Edge k is taken to run from node k to node k + 1, so the node's two edges are p and a. For a
    // = 0 in a triangle, p = 2 and q = 1, and the faces carry edges 2 and 0.
    const std::size_t p = (a + n - 1) % n, q = (a + 1) % n;
    const Vector3D x0 = position(element, a);
    const Vector3D c = geom::elementCentroid(element);
    const Vector3D mp = midpoint(x0, position(element, p)), mq = midpoint(x0, position(element, q));
    const Vector3D s1 = c - mp, s2 = c - mq;
    const Vector3D normal = s1.cross(s2);
    // The centroid lies on both faces, so the sign of v.dot(x0 - c) tells which side v points to.
    // The solver counts flow along the normal as inflow; a reversed normal would make it negative,
    // and computeFlowRates would cut it to 0.
    const auto towardsNode = [&](Vector3D v) { return v.dot(x0 - c) < 0 ? v * -1.0 : v; };

    // The two triangles make up the node's quadrilateral of the shell. In a triangle with corners
    // (0,0), (1,0) and (0,1), node 0 gets 1/12 + 1/12 = 1/6, a third of the area 1/2.
    utils::DualCell cell(&element, static_cast<std::uint8_t>(a),
                         porosity * thickness * (triangleArea(x0, mp, c) + triangleArea(x0, mq, c)));
    cell.addFace(face(towardsNode(geom::unit(s1.cross(normal))), s1.length() * thickness, p));
    cell.addFace(face(towardsNode(geom::unit(s2.cross(normal))), s2.length() * thickness, a));
    return cell;
}

Vector3D faceCentroid(const IElement& element, std::initializer_list<int> corners) {
    Vector3D sum;
    for (const int k : corners)
        sum += position(element, static_cast<std::size_t>(k));
    // The plain mean of the corners depends on the face's nodes alone, so two elements that share
    // a face put its centre at the same point.
    return sum * (1.0 / static_cast<double>(corners.size()));
}

Vector3D edgeMidpoint(const IElement& element, std::size_t e) {
    INode* first = nullptr;
    INode* second = nullptr;
    element.edge(e, first, second);
    return midpoint(Vector3D::of(*first), Vector3D::of(*second));
}

// Groups (edge, first face, second face) of each local node, and the corners of the faces.
constexpr int kTetraGroups[4][3][3] = {{{2, 2, 0}, {0, 0, 1}, {3, 1, 2}},
                                       {{0, 1, 0}, {1, 0, 3}, {4, 3, 1}},
                                       {{1, 3, 0}, {2, 0, 2}, {5, 2, 3}},
                                       {{4, 1, 3}, {5, 3, 2}, {3, 2, 1}}};

Vector3D tetraFace(const IElement& element, int f) {
    switch (f) {
    case 0:
        return faceCentroid(element, {0, 2, 1});
    case 1:
        return faceCentroid(element, {0, 1, 3});
    case 2:
        return faceCentroid(element, {0, 3, 2});
    default:
        return faceCentroid(element, {1, 2, 3});
    }
}

// One dual face per edge that meets at the node. The cell's volume is the sum of the pyramids from
// the node to these faces, each split into two tetrahedra along the line from m to c.
utils::DualCell tetraCell(const IElement& element, std::size_t a, double porosity) {
    const Vector3D x0 = position(element, a);
    const Vector3D c = geom::elementCentroid(element);
    double volume = 0.0;
    std::array<utils::DualFace, 3> faces;
    for (int g = 0; g < 3; ++g) {
        // Both faces of a group contain its edge: for node 0 the group {2, 2, 0} names faces 2 and
        // 0, whose common nodes are 0 and 2.
        const auto& [e, f1, f2] = kTetraGroups[a][g];
        const Vector3D m = edgeMidpoint(element, static_cast<std::size_t>(e));
        const Vector3D g1 = tetraFace(element, f1), g2 = tetraFace(element, f2);
        // No flip follows here as in the shell cell: the direction comes from the order of f1 and
        // f2. The two end nodes of an edge list the same faces in opposite order, so their normals
        // are opposite.
        faces[static_cast<std::size_t>(g)] =
            face(geom::unit((g1 - c).cross(m - c)), geom::quadrilateralArea(m, g1, c, g2),
                 static_cast<std::size_t>(e));
        volume += geom::tetrahedronVolume(m, c, g1, x0) + geom::tetrahedronVolume(m, g2, c, x0);
    }
    utils::DualCell cell(&element, static_cast<std::uint8_t>(a), porosity * volume);
    for (const auto& f : faces)
        cell.addFace(f);
    return cell;
}

// (e1, f1, e2, e3, f2, f3) of each local node.
constexpr int kHexaGroups[8][6] = {{0, 0, 3, 8, 5, 2},  {1, 0, 0, 9, 4, 5}, {2, 0, 1, 10, 3, 4},
                                   {3, 0, 2, 11, 2, 3}, {7, 1, 4, 8, 2, 5}, {4, 1, 5, 9, 5, 4},
                                   {5, 1, 6, 10, 4, 3}, {6, 1, 7, 11, 3, 2}};

Vector3D hexaFace(const IElement& element, int f) {
    switch (f) {
    case 0:
        return faceCentroid(element, {0, 1, 2, 3});
    case 1:
        return faceCentroid(element, {4, 5, 6, 7});
    case 2:
        return faceCentroid(element, {0, 3, 7, 4});
    case 3:
        return faceCentroid(element, {2, 6, 7, 3});
    case 4:
        return faceCentroid(element, {1, 2, 6, 5});
    default:
        return faceCentroid(element, {0, 1, 5, 4});
    }
}

// The quadrilateral (P0, P1, C, P3) with the normal of (P1 - P0) x (C - P0).
utils::DualFace hexaDualFace(const Vector3D& p0, const Vector3D& p1, const Vector3D& c, const Vector3D& p3,
                             int edge) {
    // The normal uses three corners only, while the area takes all four; on a warped quadrilateral
    // P3 does not affect the direction.
    return face(geom::unit((p1 - p0).cross(c - p0)), geom::quadrilateralArea(p0, p1, c, p3),
                static_cast<std::size_t>(edge));
}

utils::DualCell hexaCell(const IElement& element, std::size_t a, double porosity) {
    // Edges e1 and e2 lie in face f1, e1 and e3 in f2, e2 and e3 in f3; the corners and the dual
    // faces below rely on this.
    const auto& [e1, f1, e2, e3, f2, f3] = kHexaGroups[a];
    const Vector3D x0 = position(element, a);
    const Vector3D c = geom::elementCentroid(element);
    const Vector3D m1 = edgeMidpoint(element, static_cast<std::size_t>(e1));
    const Vector3D m2 = edgeMidpoint(element, static_cast<std::size_t>(e2));
    const Vector3D m3 = edgeMidpoint(element, static_cast<std::size_t>(e3));
    const Vector3D g1 = hexaFace(element, f1), g2 = hexaFace(element, f2), g3 = hexaFace(element, f3);
    // The node's part as a hexahedron of its own: the first four corners go round the side in face
    // f1, the last four lie opposite them in the same order. In a unit cube its volume is 1/8.
    const Vector3D corners[8] = {x0, m1, g1, m2, m3, g2, c, g3};
    utils::DualCell cell(&element, static_cast<std::uint8_t>(a), porosity * geom::hexahedronVolume(corners));
    // Each dual face holds the midpoint of the edge it cuts, the centres of the two faces that
    // share that edge, and the centroid. The argument order sets the normal's direction, towards
    // the node.
    cell.addFace(hexaDualFace(m1, g2, c, g1, e1));
    cell.addFace(hexaDualFace(m2, g1, c, g3, e2));
    cell.addFace(hexaDualFace(m3, g3, c, g2, e3));
    return cell;
}

// Empty for an element without a section or of a kind not handled here; the control volume then
// goes without that share.
std::optional<utils::DualCell> dualCell(const IElement& element, std::size_t a) {
    const ISection* section = element.section();
    if (!section)
        return std::nullopt;
    // Cell volumes count only the space left for resin: a volume fraction of 0.55 leaves 0.45 of
    // the geometric volume.
    const double porosity = 1.0 - section->volumeFraction();
    if (element.family() == kShellFamily)
        return shellCell(element, a, section->thickness(), porosity);
    if (element.kind() == kTetra4)
        return tetraCell(element, a, porosity);
    if (element.kind() == kHexa8)
        return hexaCell(element, a, porosity);
    return std::nullopt;
}

// Compares addresses, not indices, and returns nodeCount() when the node is not in the element.
std::size_t localIndex(const IElement& element, const INode& node) {
    for (std::size_t a = 0; a < element.nodeCount(); ++a)
        if (element.node(a) == &node)
            return a;
    return element.nodeCount();
}

} // namespace

// Porosity is already included, so the solver divides this by a flow rate directly to get a fill
// time. Without cells the sum is 0.
double utils::ControlVolume::volume() const {
    double sum = 0.0;
    for (const DualCell& cell : cells_)
        sum += cell.volume();
    return sum;
}

// The result is never null: a node whose elements give no cell gets a control volume without
// cells.
std::unique_ptr<utils::ControlVolume> buildControlVolume(const INode& node) {
    std::vector<utils::DualCell> cells;
    cells.reserve(node.elementCount());
    for (std::size_t i = 0; i < node.elementCount(); ++i) {
        const IElement& element = *node.element(i);
        const std::size_t a = localIndex(element, node);
        if (a == element.nodeCount())
            continue;
        if (auto cell = dualCell(element, a))
            cells.push_back(*cell);
    }
    return std::make_unique<utils::ControlVolume>(&node, std::move(cells));
}

DualMesh::DualMesh(const IMesh* mesh) : mesh_(mesh), slots_(mesh->nodeCount()) {}

// Built at the first request and kept until release(), which destroys it and leaves earlier
// pointers dangling. A later request builds it anew.
utils::ControlVolume* DualMesh::controlVolume(const INode* node) {
    auto& slot = slots_[static_cast<std::size_t>(node->index())];
    if (!slot)
        slot = buildControlVolume(*node);
    return slot.get();
}

// Does nothing when the slot is empty. The solver calls this once a node counts as filled, so
// memory is held mainly for nodes still in use.
void DualMesh::release(const INode* node) {
    slots_[static_cast<std::size_t>(node->index())].reset();
}

// False both before the first request and after a release.
bool DualMesh::isBuilt(const INode* node) const {
    return slots_[static_cast<std::size_t>(node->index())] != nullptr;
}

} // namespace brtm::mesh
