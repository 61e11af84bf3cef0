// The four element kinds. Each element points at its nodes (not owned) and, once the model reader
// has assigned one, at its section; constructing it appends it to each node's element list.
#pragma once

#include <brtm/geom/EdgeTables.h>
#include <brtm/mesh/IElement.h>
#include <brtm/mesh/Node3D.h>

#include <array>
#include <cstddef>

namespace brtm::mesh {

// Answers the element interface mostly from compile-time parameters. The base holds id, index and
// section, while the template below takes node count, family, kind and edge table as arguments, so
// a concrete class merely picks a combination. An edge query looks up two node positions in the
// table and returns the nodes stored there.
class BaseElement : public IElement {
public:
    int id() const override { return id_; }
    int index() const override { return index_; }
    ISection* section() const override { return section_; }
    void setSection(ISection* section) { section_ = section; }

protected:
    BaseElement(int id, int index) : id_(id), index_(index) {}

private:
    int id_;
    int index_;
    // Null until setSection is called, so readers must allow for an element without a section.
    ISection* section_ = nullptr;
};

// Nodes kept in a fixed array of N; Family is 1 (shell) or 2 (solid).
template <std::size_t N, int Family, int Kind, std::size_t E, const std::array<geom::Edge, E>& Edges>
class FixedElement : public BaseElement {
public:
    FixedElement(int id, int index, const std::array<Node3D*, N>& nodes) : BaseElement(id, index) {
        for (std::size_t i = 0; i < N; ++i)
            nodes_[i] = nodes[i];
        // Runs after nodes_ is filled, so no node receives a pointer to an element whose nodes are
        // still unset. The node pointers must not be null.
        for (Node3D* node : nodes)
            node->addElementToNode(this);
    }
    // A copy would skip the registration above and be missing from its nodes' element lists.
    FixedElement(const FixedElement&) = delete;
    FixedElement& operator=(const FixedElement&) = delete;

    int family() const override { return Family; }
    int kind() const override { return Kind; }
    std::size_t nodeCount() const override { return N; }
    INode* node(std::size_t i) const override { return nodes_[i]; }
    std::size_t edgeCount() const override { return E; }
    // For a triangle, edge 2 is {2, 0}: first is node 2 and second is node 0. i is not checked and
    // must be below E.
    void edge(std::size_t i, INode*& first, INode*& second) const override {
        first = nodes_[Edges[i][0]];
        second = nodes_[Edges[i][1]];
    }

private:
    std::array<INode*, N> nodes_;
};

// 2D means the shell family, not flat coordinates: the nodes are still Node3D.
template <std::size_t N, int Kind, std::size_t E, const std::array<geom::Edge, E>& Edges>
using Element2D = FixedElement<N, kShellFamily, Kind, E, Edges>;
template <std::size_t N, int Kind, std::size_t E, const std::array<geom::Edge, E>& Edges>
using Element3D = FixedElement<N, kSolidFamily, Kind, E, Edges>;

class Tria3 final : public Element2D<3, kTria3, 3, geom::triangleEdges> {
public:
    using FixedElement::FixedElement;
};

class Quad4 final : public Element2D<4, kQuad4, 4, geom::quadrilateralEdges> {
public:
    using FixedElement::FixedElement;
};

class Tetra4 final : public Element3D<4, kTetra4, 6, geom::tetrahedronEdges> {
public:
    using FixedElement::FixedElement;
};

class Hexa8 final : public Element3D<8, kHexa8, 12, geom::hexahedronEdges> {
public:
    using FixedElement::FixedElement;
};

} // namespace brtm::mesh
