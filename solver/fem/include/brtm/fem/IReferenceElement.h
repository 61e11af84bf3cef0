// A reference element: its reference shape and one shape function per node, in node order.
#pragma once

#include <brtm/fem/IShapeFunction.h>
#include <brtm/geom/IShape.h>

#include <cstddef>

namespace brtm::fem {

class IReferenceElement {
public:
    virtual ~IReferenceElement() = default;
    virtual const char* name() const = 0;
    virtual const geom::IShape& shape() const = 0;
    virtual std::size_t nodeCount() const = 0;
    virtual const IShapeFunction* shapeFunction(std::size_t i) const = 0;
    // Null in every reference element of the system.
    virtual const IShapeFunction* extraShapeFunction() const = 0;
};

} // namespace brtm::fem
