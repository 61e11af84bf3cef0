// Lookups over the mesh: the node of a user id and the compaction of the node element lists at the
// end of the import.
#pragma once

namespace brtm::mesh {

class IMesh;

// Internal index of the first node (in index order) with the user id; -1 when none has it.
int findNodeIndex(const IMesh& mesh, int userId);

// Gives every node's element list a capacity equal to its length. The mesh's nodes must be Node3D.
void compactNodeElementLists(IMesh& mesh);

} // namespace brtm::mesh
