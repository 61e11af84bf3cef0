// A mesh element of one of the four kinds: family 1 shell (Tria3 kind 0, Quad4 kind 1), family 2
// solid (Tetra4 kind 2, Hexa8 kind 3). The kind indexes the finite-element prototype tables.
#pragma once

#include <brtm/mesh/IItem.h>

#include <cstddef>

namespace brtm::mesh {

class INode;
class ISection;

inline constexpr int kShellFamily = 1;
inline constexpr int kSolidFamily = 2;

enum ElementKind : int { kTria3 = 0, kQuad4 = 1, kTetra4 = 2, kHexa8 = 3 };
inline constexpr int kElementKindCount = 4;

class IElement : public IIndexedItem {
public:
    virtual int family() const = 0;
    virtual int kind() const = 0;
    virtual std::size_t nodeCount() const = 0;
    // Never null.
    virtual INode* node(std::size_t i) const = 0;
    virtual std::size_t edgeCount() const = 0;
    // The two nodes of edge i, in the element's edge order.
    virtual void edge(std::size_t i, INode*& first, INode*& second) const = 0;
    // Null until the model reader assigns one.
    virtual ISection* section() const = 0;
};

} // namespace brtm::mesh
