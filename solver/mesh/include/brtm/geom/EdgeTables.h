// Edge order of the four element kinds (node positions within the element, first node then second).
// Elements, reference shapes, the dual mesh and the level-set time step all number edges by it.
#pragma once

#include <array>
#include <cstdint>

namespace brtm::geom {

using Edge = std::array<std::uint8_t, 2>;

inline constexpr std::array<Edge, 3> triangleEdges{{{0, 1}, {1, 2}, {2, 0}}};
inline constexpr std::array<Edge, 4> quadrilateralEdges{{{0, 1}, {1, 2}, {2, 3}, {3, 0}}};
inline constexpr std::array<Edge, 6> tetrahedronEdges{{{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}}};
inline constexpr std::array<Edge, 12> hexahedronEdges{
    {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}}};

} // namespace brtm::geom
