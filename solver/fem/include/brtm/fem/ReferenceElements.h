// The four reference elements: linear triangle, bilinear quadrilateral, linear tetrahedron and
// trilinear hexahedron, each with its shape functions and reference shape.
#pragma once

#include <brtm/fem/IReferenceElement.h>
#include <brtm/geom/ReferenceShapes.h>

#include <array>
#include <memory>

namespace brtm::fem {

// Pairs a reference shape with its N shape functions and serves both through the element
// interface. The four final classes only fix the shape type and N, and pass name, shape and
// functions up through the protected constructor.
template <typename Shape, std::size_t N> class ReferenceElement : public IReferenceElement {
public:
    const char* name() const override { return name_; }
    const geom::IShape& shape() const override { return shape_; }
    std::size_t nodeCount() const override { return N; }
    // The index is not checked, so i must be below N. The element keeps ownership: the pointer is
    // valid only as long as the element lives.
    const IShapeFunction* shapeFunction(std::size_t i) const override { return functions_[i].get(); }
    const IShapeFunction* extraShapeFunction() const override { return extra_.get(); }

protected:
    // Only the pointer to the name is kept, so its text must outlive the element, as a string
    // literal does.
    ReferenceElement(const char* name, const Shape& shape,
                     std::array<std::unique_ptr<IShapeFunction>, N> functions)
        : name_(name), shape_(shape), functions_(std::move(functions)) {}

private:
    const char* name_;
    Shape shape_;
    std::array<std::unique_ptr<IShapeFunction>, N> functions_;
    std::unique_ptr<IShapeFunction> extra_;
};

class FemTriaP1 final : public ReferenceElement<geom::utils::Triangle2D, 3> {
public:
    FemTriaP1();
};

class FemQuadQ1 final : public ReferenceElement<geom::utils::Quadrilateral2D, 4> {
public:
    FemQuadQ1();
};

class FemTetraP1 final : public ReferenceElement<geom::utils::Tetrahedron3D, 4> {
public:
    FemTetraP1();
};

class FemHexaQ1 final : public ReferenceElement<geom::utils::Hexahedron3D, 8> {
public:
    FemHexaQ1();
};

} // namespace brtm::fem
