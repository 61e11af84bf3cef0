// One scalar shape function on the reference coordinates x, y, z of its element, stateless.
#pragma once

#include <brtm/geom/IPoint.h>

namespace brtm::fem {

using geom::IPoint;

class IShapeFunction {
public:
    virtual ~IShapeFunction() = default;
    virtual int dimension() const = 0;
    virtual int degree() const = 0;
    virtual double value(const IPoint& p) const = 0;
    virtual double dx(const IPoint& p) const = 0;
    virtual double dy(const IPoint& p) const = 0;
    // 0.0 for a 2D function.
    virtual double dz(const IPoint& p) const = 0;
    // Second derivatives: 0.0 for every function of the system, which never calls them.
    virtual double dxx(const IPoint& p) const = 0;
    virtual double dxy(const IPoint& p) const = 0;
    virtual double dxz(const IPoint& p) const = 0;
    virtual double dyx(const IPoint& p) const = 0;
    virtual double dyy(const IPoint& p) const = 0;
    virtual double dyz(const IPoint& p) const = 0;
    virtual double dzx(const IPoint& p) const = 0;
    virtual double dzy(const IPoint& p) const = 0;
    virtual double dzz(const IPoint& p) const = 0;
};

} // namespace brtm::fem
