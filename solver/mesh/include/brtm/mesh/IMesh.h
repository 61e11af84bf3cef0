// The model of one simulation: nodes, elements, preform sections and named sets, read by everything
// after the import and never changed by it.
#pragma once

#include <cstddef>

namespace brtm::mesh {

class IElement;
class INode;
class ISection;
class ISet;
class ISystem;

class IMesh {
public:
    virtual ~IMesh() = default;
    virtual std::size_t nodeCount() const = 0;
    virtual INode* node(std::size_t i) const = 0;
    virtual std::size_t elementCount() const = 0;
    virtual IElement* element(std::size_t i) const = 0;
    virtual std::size_t sectionCount() const = 0;
    virtual ISection* section(std::size_t i) const = 0;
    // Looked up without regard to case; null for an unknown or null name.
    virtual ISet* findSet(const char* name) const = 0;
    virtual ISystem* globalSystem() const = 0;
};

} // namespace brtm::mesh
