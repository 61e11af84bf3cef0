// The solver's mesh node.
#include <brtm/mesh/Node3D.h>

namespace brtm::mesh {

// Stores a node's data and manages the storage of its element list, which starts with room for
// four.
Node3D::Node3D(int id, int index, double x, double y, double z)
    : x_(x), y_(y), z_(z), id_(id), index_(index) {
    elements_.reserve(4);
}

void Node3D::coordinates(double out[3]) const {
    out[0] = x_;
    out[1] = y_;
    out[2] = z_;
}

void Node3D::compactElementList() {
    // shrink_to_fit is only a request; swapping with a temporary hands the old storage over to be
    // freed.
    if (elements_.empty())
        std::vector<IElement*>().swap(elements_);
    else
        elements_.shrink_to_fit();
}

} // namespace brtm::mesh
