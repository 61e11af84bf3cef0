// Lookups over the mesh: the case-insensitive name order of the set map, the node of a user id and
// the compaction of the node element lists at the end of the import.
#pragma once

namespace brtm::mesh {

class IMesh;

// Strict order of two NUL-terminated texts, ASCII letters compared without regard to case; a null
// text comes before every other and two nulls are equivalent.
bool caseInsensitiveLess(const char* a, const char* b);

struct CaseInsensitiveLess {
    bool operator()(const char* a, const char* b) const { return caseInsensitiveLess(a, b); }
};

// Internal index of the first node (in index order) with the user id; -1 when none has it.
int findNodeIndex(const IMesh& mesh, int userId);

// Gives every node's element list a capacity equal to its length. The mesh's nodes must be Node3D.
void compactNodeElementLists(IMesh& mesh);

} // namespace brtm::mesh
