/*
 * Lays nodes out on a regular lattice and then joins them into cells of the requested kind. The
 * mesh takes ownership of each node as it is made, while a parallel list of raw pointers lets the
 * cell loops find corners by lattice position. Every element points to one section, which stays in
 * a local owner during the loops and moves into the mesh last.
 */
#include "StructuredMeshes.h"

#include <brtm/mesh/Elements.h>
#include <brtm/mesh/PreformSection.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace bench {

namespace mesh = brtm::mesh;

Grid structuredGrid(GridKind kind, long nodeCount, double spacing, double thickness, bool centred) {
    const bool hexahedra = kind == GridKind::Hexa;
    // Rounding matters: a computed cube root of 1000 may fall just under 10, and truncation would
    // then give 9. The node count is only approximated: 1000 quad nodes give side 32, hence 1024
    // nodes.
    const int side = std::max(2, int(std::lround(std::pow(double(nodeCount), hexahedra ? 1.0 / 3 : 0.5))));
    const int layers = hexahedra ? side : 1;
    Grid grid{std::make_unique<mesh::Mesh>(), side};
    mesh::Mesh& m = *grid.mesh;
    const std::size_t count = std::size_t(side) * side * layers;
    m.resizeNodes(count);
    // With side 5 the middle is 2, so i - middle runs from -2 to 2. Only i and j are shifted; k
    // starts at zero.
    const long middle = centred ? (side - 1) / 2 : 0;
    std::vector<mesh::Node3D*> nodes(count);
    for (std::size_t n = 0; n < count; ++n) {
        const long i = long(n % side), j = long(n / side % side), k = long(n / side / side);
        auto node = std::make_unique<mesh::Node3D>(int(n) + 1, int(n), double(i - middle) * spacing,
                                                   double(j - middle) * spacing, double(k) * spacing);
        nodes[n] = node.get();
        m.setNode(n, std::move(node));
    }
    auto section = std::make_unique<mesh::PreformSection>(
        hexahedra ? 2 : 1, thickness, 0.5, std::array{1e-10, 1e-10, 0.0, 1e-10, 0.0, 0.0}, nullptr);
    const auto at = [&](int i, int j, int k) { return nodes[(std::size_t(k) * side + j) * side + i]; };
    const int cells = side - 1;
    const std::size_t perCell = kind == GridKind::Tria ? 2 : 1;
    m.resizeElements(perCell * std::size_t(cells) * cells * (hexahedra ? cells : 1));
    std::size_t e = 0;
    const auto add = [&](std::unique_ptr<mesh::BaseElement> element) {
        element->setSection(section.get());
        m.setElement(e++, std::move(element));
    };
    for (int k = 0; k < (hexahedra ? cells : 1); ++k)
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i) {
                const int id = int(e);
                switch (kind) {
                case GridKind::Hexa:
                    add(std::make_unique<mesh::Hexa8>(
                        id + 1, id,
                        std::array{at(i, j, k), at(i + 1, j, k), at(i + 1, j + 1, k), at(i, j + 1, k),
                                   at(i, j, k + 1), at(i + 1, j, k + 1), at(i + 1, j + 1, k + 1),
                                   at(i, j + 1, k + 1)}));
                    break;
                case GridKind::Quad:
                    add(std::make_unique<mesh::Quad4>(
                        id + 1, id,
                        std::array{at(i, j, 0), at(i + 1, j, 0), at(i + 1, j + 1, 0), at(i, j + 1, 0)}));
                    break;
                case GridKind::Tria:
                    add(std::make_unique<mesh::Tria3>(
                        id + 1, id, std::array{at(i, j, 0), at(i + 1, j, 0), at(i + 1, j + 1, 0)}));
                    // Shares the diagonal from (i, j) to (i + 1, j + 1) with the first triangle
                    // and keeps its turning direction.
                    add(std::make_unique<mesh::Tria3>(
                        id + 2, id + 1, std::array{at(i, j, 0), at(i + 1, j + 1, 0), at(i, j + 1, 0)}));
                    break;
                }
            }
    m.resizeSections(1);
    // The move changes the owner, not the address, so the pointers held by the elements stay
    // valid.
    m.setSection(0, std::move(section));
    return grid;
}

} // namespace bench
