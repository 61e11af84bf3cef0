// The in-memory model and its lookups.
#include <brtm/mesh/Mesh.h>
#include <brtm/mesh/Node3D.h>
#include <brtm/mesh/RectangularSystem.h>

namespace brtm::mesh {

// Holds the model's objects and answers lookups by set name and user id. A new mesh has only its
// global system; the arrays and sets are filled later.
Mesh::Mesh()
    : globalSystem_(std::make_unique<RectangularSystem>(std::array<double, 3>{0.0, 0.0, 0.0},
                                                        std::array<double, 3>{1.0, 0.0, 0.0},
                                                        std::array<double, 3>{0.0, 1.0, 0.0})) {}

// Nodes go before the elements that refer to them, so an element's destructor must not use its
// nodes.
Mesh::~Mesh() {
    // Nodes, elements, sections, systems, the sets, then the global system.
    nodes_.clear();
    elements_.clear();
    sections_.clear();
    systems_.clear();
    sets_.clear();
    globalSystem_.reset();
}

ISet* Mesh::findSet(const char* name) const {
    if (!name)
        return nullptr;
    const auto it = sets_.find(name);
    return it == sets_.end() ? nullptr : it->second.get();
}

bool Mesh::addSet(std::unique_ptr<ISet> set) {
    // The key points into the set's own name, so it is read before the move and stays valid while
    // the map owns the set. On a duplicate try_emplace leaves the argument unmoved, and it is
    // deleted on return.
    const char* key = set->name();
    return sets_.try_emplace(key, std::move(set)).second;
}

int findNodeIndex(const IMesh& mesh, int userId) {
    for (std::size_t i = 0; i < mesh.nodeCount(); ++i)
        if (mesh.node(i)->id() == userId)
            return mesh.node(i)->index();
    return -1;
}

void compactNodeElementLists(IMesh& mesh) {
    for (std::size_t i = 0; i < mesh.nodeCount(); ++i)
        if (auto* node = dynamic_cast<Node3D*>(mesh.node(i)))
            node->compactElementList();
}

} // namespace brtm::mesh
