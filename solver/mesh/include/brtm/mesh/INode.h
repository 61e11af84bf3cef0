// A mesh node: an indexed item whose coordinates are read through its IPoint side, with the list of
// the elements that use it (in the order they were made).
#pragma once

#include <brtm/geom/IPoint.h>
#include <brtm/mesh/IItem.h>

#include <cstddef>

namespace brtm::mesh {

class IElement;

class INode : public IIndexedItem, public geom::IPoint {
public:
    virtual std::size_t elementCount() const = 0;
    virtual IElement* element(std::size_t i) const = 0;
};

} // namespace brtm::mesh
