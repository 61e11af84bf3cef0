// The table readers of the model database, the set blob, the validation and the mesh import that
// runs the readers as concurrent tasks. Every reader logs its own failures on the given logger and
// prepares, steps and finalises its own statements, so that the readers can share one connection.
#pragma once

#include "FlatMap.h"

#include <brtm/mesh/Elements.h>
#include <brtm/mesh/Mesh.h>
#include <brtm/mesh/Node3D.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ILogger;
struct sqlite3;

namespace brtm::mesh::drv {

using NodeMap = sys::flat_map<Node3D>;
using SystemMap = sys::flat_map<ISystem>;
using SectionMap = sys::flat_map<ISection>;
using ElementMap = sys::flat_map<BaseElement>;

// The members of one named set as the set readers collect them; the rows of one name (compared
// without regard to case) are merged in row order.
struct SetMembers {
    std::string name;
    std::vector<INode*> nodes;
    std::vector<IElement*> elements;
};
using SetList = std::vector<SetMembers>;

bool readNodes(ILogger& log, sqlite3* db, Mesh& mesh, NodeMap& nodes);
bool readSystems(ILogger& log, sqlite3* db, Mesh& mesh, SystemMap& systems);
bool readSections(ILogger& log, sqlite3* db, Mesh& mesh, SectionMap& sections, const SystemMap& systems);
bool readElements(ILogger& log, sqlite3* db, Mesh& mesh, ElementMap& elements, const NodeMap& nodes);
bool readNodeSets(ILogger& log, sqlite3* db, SetList& sets, const NodeMap& nodes);
// Also gives each element of a set the set's preform section when their kinds agree.
bool readElementSets(ILogger& log, sqlite3* db, SetList& sets, const ElementMap& elements,
                     const SectionMap& sections);
// One mesh set per name: a node set and an element set of one name become one set, whose nodes
// are the node set's (they serve the inlet gates) and whose elements are the element set's.
void addSets(Mesh& mesh, SetList nodeSets, SetList elementSets);

// The members of one set blob; empty for a blob of zero bytes or one that is not an int32 array.
std::vector<int32_t> decodeSetBlob(const void* bytes, std::size_t size);

// The NAMES name of a section, or "Unknown".
std::string sectionName(sqlite3* db, int sectionId);
// The checks of the sections, elements and nodes in ascending user id; false at the first failure.
bool validateModel(ILogger& log, sqlite3* db, const SectionMap& sections, const ElementMap& elements,
                   const NodeMap& nodes);
// Exact comparison of the permeabilities; a NaN is not isotropic.
bool isIsotropic(const ISection& section);

// The six readers, the validation and the compaction; null (after the messages) on any failure.
std::unique_ptr<Mesh> importMesh(ILogger& log, sqlite3* db);

} // namespace brtm::mesh::drv
