// The four reference elements and the four Gauss rules.
#include <brtm/fem/Quadrature.h>
#include <brtm/fem/ReferenceElements.h>
#include <brtm/fem/ShapeFunctions.h>

namespace brtm::fem {

namespace {

// Entry i of the returned array is the i-th type of the argument list, because a braced list is
// evaluated left to right. The array owns the shape functions, and its length follows from the
// number of types.
template <typename... F> auto functions() {
    return std::array<std::unique_ptr<IShapeFunction>, sizeof...(F)>{std::make_unique<F>()...};
}

} // namespace

FemTriaP1::FemTriaP1()
    : ReferenceElement("FE_P1_2D", geom::utils::Triangle2D({0, 0, 1, 0, 0, 1}),
                       functions<FemTriaP1_1, FemTriaP1_2, FemTriaP1_3>()) {}

FemQuadQ1::FemQuadQ1()
    : ReferenceElement("FE_Q1_2D", geom::utils::Quadrilateral2D({-1, -1, 1, -1, 1, 1, -1, 1}),
                       functions<FemQuadQ1_1, FemQuadQ1_2, FemQuadQ1_3, FemQuadQ1_4>()) {}

FemTetraP1::FemTetraP1()
    : ReferenceElement("FE_P1_3D", geom::utils::Tetrahedron3D({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}),
                       functions<FemTetraP1_1, FemTetraP1_2, FemTetraP1_3, FemTetraP1_4>()) {}

FemHexaQ1::FemHexaQ1()
    : ReferenceElement("FE_Q1_3D", geom::utils::Hexahedron3D({-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, //
                                                              -1, -1, 1,  1, -1, 1,  1, 1, 1,  -1, 1, 1}),
                       functions<FemHexaQ1_1, FemHexaQ1_2, FemHexaQ1_3, FemHexaQ1_4, FemHexaQ1_5, FemHexaQ1_6,
                                 FemHexaQ1_7, FemHexaQ1_8>()) {}

// The weight 0.5 is the area of the triangle (0,0), (1,0), (0,1), and the point is its centroid.
GaussianTria1Pt::GaussianTria1Pt() : QuadratureRule(1, "Quadrature rule 1 point on a triangle") {
    add(std::make_unique<QuadraturePoint2D>(0.5, 1.0 / 3.0, 1.0 / 3.0));
}

// Four weights of 1 add up to 4, the area of the square from -1 to 1.
GaussianQuad4Pt::GaussianQuad4Pt() : QuadratureRule(2, "Quadrature rule 4 points on a quadrilateral") {
    const double g = kGaussPoint;
    // The first pair names the element type for the bare braces after it. The signs run through
    // the corners in the order of FemQuadQ1.
    for (const auto& [x, y] : {std::pair{-g, -g}, {g, -g}, {g, g}, {-g, g}})
        add(std::make_unique<QuadraturePoint2D>(1.0, x, y));
}

// The weight 1/6 is the volume of the tetrahedron in FemTetraP1, and 0.25 three times is its
// centroid.
GaussianTetra1Pt::GaussianTetra1Pt() : QuadratureRule(1, "Quadrature rule 1 point on a tetrahedron") {
    add(std::make_unique<QuadraturePoint3D>(1.0 / 6.0, 0.25, 0.25, 0.25));
}

GaussianHexa8Pt::GaussianHexa8Pt() : QuadratureRule(2, "Quadrature rule 8 points on a hexahedron") {
    const double g = kGaussPoint;
    // With z outermost the lower four points come first, in the corner order of FemHexaQ1. The
    // weights add up to 8.
    for (const double z : {-g, g})
        for (const auto& [x, y] : {std::pair{-g, -g}, {g, -g}, {g, g}, {-g, g}})
            add(std::make_unique<QuadraturePoint3D>(1.0, x, y, z));
}

} // namespace brtm::fem
