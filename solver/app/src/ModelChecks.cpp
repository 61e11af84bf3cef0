// The two checks of the imported model: no element of zero or negative measure, and a warning for
// preform sections that no element uses.
#include "Project.h"

#include <brtm/geom/Measures.h>
#include <brtm/mesh/IElement.h>
#include <brtm/mesh/INode.h>

#include <map>
#include <set>
#include <string>

namespace brtm {

double elementSignedMeasure(const mesh::IElement& element) {
    auto p = [&element](size_t k) -> const geom::IPoint& { return *element.node(k); };
    switch (element.kind()) {
    case mesh::kTria3: {
        const auto p0 = geom::Vector3D::of(p(0)), p1 = geom::Vector3D::of(p(1)),
                   p2 = geom::Vector3D::of(p(2));
        // Half the length of the cross product of two edges, hence never negative: corners
        // (0,0,0), (1,0,0), (0,1,0) give 0.5. Only a collapsed triangle reaches 0.
        return 0.5 * (p0 - p2).cross(p0 - p1).length();
    }
    case mesh::kQuad4:
        return geom::quadrilateralArea(p(0), p(1), p(2), p(3));
    case mesh::kTetra4:
        return geom::tetrahedronVolume(p(0), p(1), p(2), p(3));
    case mesh::kHexa8:
        return geom::hexahedronVolume(p(0), p(1), p(2), p(3), p(4), p(5), p(6), p(7));
    default:
        // Zero makes checkElementVolumes flag an element of an unknown kind, so a new kind needs
        // its own case here.
        return 0.0;
    }
}

bool Project::checkModel() {
    // Both checks run before their results are combined; calling them inside the && would skip the
    // preform warning whenever a volume fails.
    const bool volumes = checkElementVolumes();
    const bool preforms = checkPreformUsage();
    return volumes && preforms;
}

bool Project::checkElementVolumes() {
    // The set lists the ids in ascending order and holds each once, so the count in the message is
    // of distinct ids.
    std::set<int> flagged;
    for (size_t i = 0; i < mesh_->elementCount(); ++i) {
        const mesh::IElement& element = *mesh_->element(i);
        if (elementSignedMeasure(element) <= 0.0)
            flagged.insert(element.id());
    }
    if (flagged.empty())
        return true;
    std::string text = "There are " + std::to_string(flagged.size()) +
                       " elements with negative volume. Please check your mesh definition. Elements are: ";
    for (int id : flagged)
        text += std::to_string(id) + ", ";
    if (flagged.size() > 10)
        text += "...";
    getLogger("SOLVER")->logAndDispose(newEventStr(2, text.c_str()));
    return false;
}

bool Project::checkPreformUsage() {
    std::map<const mesh::ISection*, size_t> uses;
    // Every section starts at zero so that one without elements still has an entry to be counted
    // below.
    for (size_t i = 0; i < mesh_->sectionCount(); ++i)
        uses[mesh_->section(i)] = 0;
    for (size_t i = 0; i < mesh_->elementCount(); ++i)
        if (auto it = uses.find(mesh_->element(i)->section()); it != uses.end())
            ++it->second;
    int unused = 0;
    for (const auto& [section, count] : uses)
        unused += count == 0;
    if (unused > 0)
        getLogger("SOLVER")->logAndDispose(newEventFrm(
            1,
            "There are %d PREFORM definitions with no assigned elements. Please check your model carefully.",
            unused));
    // Unused preforms only warn, at level 1, so this check never makes checkModel fail.
    return true;
}

} // namespace brtm
