// The in-memory model: it owns its nodes, elements, sections, systems, sets and global system. The
// model reader sizes each array once and fills its slots, one concurrent task per array; sets are
// added one at a time (the map is not safe for concurrent insertion).
#pragma once

#include <brtm/mesh/IElement.h>
#include <brtm/mesh/IMesh.h>
#include <brtm/mesh/INode.h>
#include <brtm/mesh/ISection.h>
#include <brtm/mesh/ISet.h>
#include <brtm/mesh/ISystem.h>
#include <brtm/mesh/MeshLookups.h>

#include <krSystem/NoCase.h>

#include <map>
#include <memory>
#include <vector>

namespace brtm::mesh {

class Mesh final : public IMesh {
public:
    // Empty, with the global system: origin (0, 0, 0), axis A (1, 0, 0), axis B (0, 1, 0).
    Mesh();
    ~Mesh() override;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    std::size_t nodeCount() const override { return nodes_.size(); }
    INode* node(std::size_t i) const override { return nodes_[i].get(); }
    std::size_t elementCount() const override { return elements_.size(); }
    IElement* element(std::size_t i) const override { return elements_[i].get(); }
    std::size_t sectionCount() const override { return sections_.size(); }
    ISection* section(std::size_t i) const override { return sections_[i].get(); }
    ISet* findSet(const char* name) const override;
    ISystem* globalSystem() const override { return globalSystem_.get(); }

    // Each array is sized once (all slots empty) and then filled; the node and the element at
    // position i must have index i.
    void resizeNodes(std::size_t count) { nodes_.resize(count); }
    void resizeElements(std::size_t count) { elements_.resize(count); }
    void resizeSections(std::size_t count) { sections_.resize(count); }
    void resizeSystems(std::size_t count) { systems_.resize(count); }
    void setNode(std::size_t i, std::unique_ptr<INode> node) { nodes_[i] = std::move(node); }
    void setElement(std::size_t i, std::unique_ptr<IElement> element) { elements_[i] = std::move(element); }
    void setSection(std::size_t i, std::unique_ptr<ISection> section) { sections_[i] = std::move(section); }
    void setSystem(std::size_t i, std::unique_ptr<ISystem> system) { systems_[i] = std::move(system); }
    std::size_t systemCount() const { return systems_.size(); }
    ISystem* system(std::size_t i) const { return systems_[i].get(); }

    // Keeps the set under its own name; false (and the set is deleted) when a set of that name,
    // compared without regard to case, is already present.
    bool addSet(std::unique_ptr<ISet> set);

private:
    std::vector<std::unique_ptr<INode>> nodes_;
    std::vector<std::unique_ptr<IElement>> elements_;
    std::vector<std::unique_ptr<ISystem>> systems_;
    std::vector<std::unique_ptr<ISection>> sections_;
    std::map<const char*, std::unique_ptr<ISet>, sys::NoCaseLessNullFirst> sets_;
    std::unique_ptr<ISystem> globalSystem_;
};

} // namespace brtm::mesh
