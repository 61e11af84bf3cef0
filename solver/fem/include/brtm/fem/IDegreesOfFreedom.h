// A set of node indices (zero-based positions in the mesh's node array), sorted ascending: the free
// nodes of a pressure solve, the nodes of a boundary condition.
#pragma once

#include <cstddef>

namespace brtm::fem {

class IDegreesOfFreedom {
public:
    virtual ~IDegreesOfFreedom() = default;
    virtual std::size_t size() const = 0;
    virtual int id(std::size_t i) const = 0;
    virtual bool contains(int index) const = 0;
    // The size() indices, ascending.
    virtual const int* ids() const = 0;
};

} // namespace brtm::fem
