// The structured meshes of the solver benchmarks: side^2 nodes of quads or triangles (two per
// square), or side^3 nodes of hexahedra, with side the cube or square root of the node count asked
// for (at least 2). Node (i, j, k) has index (k side + j) side + i and id index + 1; one isotropic
// preform (K = 1e-10 m^2, fibre volume fraction 0.5) holds every element. A centred grid (odd side)
// has its middle node at the origin, so that mirrored nodes have exactly mirrored coordinates.
#pragma once

#include <brtm/mesh/Mesh.h>

#include <memory>

namespace bench {

enum class GridKind { Quad, Tria, Hexa };

struct Grid {
    std::unique_ptr<brtm::mesh::Mesh> mesh;
    int side = 0;
};

Grid structuredGrid(GridKind kind, long nodeCount, double spacing, double thickness, bool centred = false);

} // namespace bench
