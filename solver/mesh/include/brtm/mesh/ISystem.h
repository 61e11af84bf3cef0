// A rectangular coordinate system: origin and axes in global components (axis C = A x B).
#pragma once

namespace brtm::mesh {

class ISystem {
public:
    virtual ~ISystem() = default;
    virtual void origin(double out[3]) const = 0;
    virtual void axisA(double out[3]) const = 0;
    virtual void axisB(double out[3]) const = 0;
    virtual void axisC(double out[3]) const = 0;
};

} // namespace brtm::mesh
