// A named set: one made from a node set holds nodes only, one made from an element set elements only.
#pragma once

#include <brtm/mesh/ISet.h>

#include <string>
#include <utility>
#include <vector>

namespace brtm::mesh {

class Set final : public ISet {
public:
    // A null name is taken as empty. Members are not owned.
    Set(const char* name, std::vector<INode*> nodes, std::vector<IElement*> elements)
        : name_(name ? name : ""), nodes_(std::move(nodes)), elements_(std::move(elements)) {}

    const char* name() const override { return name_.c_str(); }
    std::size_t nodeCount() const override { return nodes_.size(); }
    INode* node(std::size_t i) const override { return nodes_[i]; }
    std::size_t elementCount() const override { return elements_.size(); }
    IElement* element(std::size_t i) const override { return elements_[i]; }

private:
    std::string name_;
    std::vector<INode*> nodes_;
    std::vector<IElement*> elements_;
};

} // namespace brtm::mesh
