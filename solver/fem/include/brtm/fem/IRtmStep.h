// A filling step: a step with inlet conditions, stop criteria, result writers and its mesh.
#pragma once

#include <brtm/fem/IStep.h>

#include <vector>

namespace brtm::mesh {
class IMesh;
}

namespace brtm::fem {
class IBoundaryCondition;
namespace drv {
class IResultWriter;
}
} // namespace brtm::fem

namespace brtm::fem::cv {

class ITerminator;

class IRtmStep : public IStep {
public:
    // Each replaces the caller's list with a copy of the step's; the pointers stay the step's.
    virtual void boundaryConditions(std::vector<IBoundaryCondition*>& out) const = 0;
    virtual void terminators(std::vector<ITerminator*>& out) const = 0;
    virtual void writers(std::vector<drv::IResultWriter*>& out) const = 0;
    virtual mesh::IMesh* mesh() const = 0;
};

} // namespace brtm::fem::cv
