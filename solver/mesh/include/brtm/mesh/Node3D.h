// The mesh node of the solver: three coordinates, user id, index and the elements that use it.
#pragma once

#include <brtm/mesh/INode.h>

#include <vector>

namespace brtm::mesh {

class Node3D final : public INode {
public:
    Node3D(int id, int index, double x, double y, double z);

    int id() const override { return id_; }
    int index() const override { return index_; }
    int dimension() const override { return 3; }
    double x() const override { return x_; }
    double y() const override { return y_; }
    double z() const override { return z_; }
    void coordinates(double out[3]) const override;
    std::size_t elementCount() const override { return elements_.size(); }
    IElement* element(std::size_t i) const override { return elements_[i]; }

    // Called by each element's constructor, so the list keeps construction order.
    void addElementToNode(IElement* element) { elements_.push_back(element); }
    // Capacity = length; an empty list releases its storage.
    void compactElementList();

private:
    double x_;
    double y_;
    double z_;
    int id_;
    int index_;
    std::vector<IElement*> elements_;
};

} // namespace brtm::mesh
