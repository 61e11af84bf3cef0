// A named node set or element set of the model.
#pragma once

#include <cstddef>

namespace brtm::mesh {

class IElement;
class INode;

class ISet {
public:
    virtual ~ISet() = default;
    virtual const char* name() const = 0;
    virtual std::size_t nodeCount() const = 0;
    virtual INode* node(std::size_t i) const = 0;
    virtual std::size_t elementCount() const = 0;
    virtual IElement* element(std::size_t i) const = 0;
};

} // namespace brtm::mesh
