// Prescribed nodal values over a set of node indices, possibly varying with the injection time.
#pragma once

#include <brtm/fem/IDegreesOfFreedom.h>

namespace brtm::fem {

class IBoundaryCondition : public IDegreesOfFreedom {
public:
    // 1 for every condition of the system.
    virtual int kind() const = 0;
    // The prescribed value of the i-th index.
    virtual double value(std::size_t i) const = 0;
    // The time last set.
    virtual double time() const = 0;
    // Always true.
    virtual bool setTime(double t) = 0;
};

} // namespace brtm::fem
