// Identification of mesh items: the user id from the model database and, for nodes and elements,
// the internal zero-based index (the position in the mesh's array).
#pragma once

namespace brtm::mesh {

class IItem {
public:
    virtual ~IItem() = default;
    virtual int id() const = 0;
};

class IIndexedItem : public IItem {
public:
    virtual int index() const = 0;
};

} // namespace brtm::mesh
