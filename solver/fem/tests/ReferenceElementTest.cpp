// Reference elements and quadrature: the shape functions against their vertices, and each rule
// against the exact integrals of the monomials it must integrate exactly.
#include <brtm/fem/Quadrature.h>
#include <brtm/fem/ReferenceElements.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace brtm::fem;

// Elements and quadrature rules are compared here with values known in closed form. The element
// tests walk one table of cases, so a further element is covered by adding a row with its name and
// centroid value. The quadrature tests turn a rule into numbers through one helper that sums
// weighted monomials. No state is shared between the tests, so they can run in any order.
struct ReferenceCase {
    const char* name;
    std::shared_ptr<IReferenceElement> element;
    double centroidValue;
};

std::vector<ReferenceCase> referenceCases() {
    // The functions sum to one and are equal at the centroid, so the value is one over the vertex
    // count: 1/3 for three vertices, 1/8 for eight.
    return {{"FE_P1_2D", std::make_shared<FemTriaP1>(), 1.0 / 3.0},
            {"FE_Q1_2D", std::make_shared<FemQuadQ1>(), 0.25},
            {"FE_P1_3D", std::make_shared<FemTetraP1>(), 0.25},
            {"FE_Q1_3D", std::make_shared<FemHexaQ1>(), 0.125}};
}

TEST(ReferenceElements, KroneckerAtVerticesAndEqualAtTheCentroid) {
    for (const auto& c : referenceCases()) {
        const IReferenceElement& e = *c.element;
        EXPECT_STREQ(e.name(), c.name);
        EXPECT_EQ(e.extraShapeFunction(), nullptr);
        // The loops below use one index for both nodes and vertices, so unequal counts must end
        // the test here.
        ASSERT_EQ(e.nodeCount(), e.shape().vertexCount());
        for (std::size_t v = 0; v < e.nodeCount(); ++v)
            for (std::size_t f = 0; f < e.nodeCount(); ++f)
                EXPECT_EQ(e.shapeFunction(f)->value(e.shape().vertex(v)), f == v ? 1.0 : 0.0)
                    << c.name << " function " << f << " at vertex " << v;
        for (std::size_t f = 0; f < e.nodeCount(); ++f) {
            EXPECT_DOUBLE_EQ(e.shapeFunction(f)->value(e.shape().centroid()), c.centroidValue) << c.name;
            EXPECT_EQ(e.shapeFunction(f)->degree(), 1);
            EXPECT_EQ(e.shapeFunction(f)->dxy(e.shape().centroid()), 0.0);
        }
    }
}

TEST(ReferenceElements, DerivativesSumToZeroAndMatchDifferences) {
    // The point is off-centre so that the product terms of the quadrilateral and hexahedron
    // contribute. It lies outside the unit triangle (y is negative), which is harmless because the
    // functions are polynomials defined everywhere.
    const QuadraturePoint3D p(1.0, 0.3, -0.2, 0.1);
    for (const auto& c : referenceCases()) {
        const IReferenceElement& e = *c.element;
        // Shape functions that sum to one everywhere have derivatives that sum to zero in each
        // direction.
        double sum[3] = {0, 0, 0};
        for (std::size_t f = 0; f < e.nodeCount(); ++f) {
            const IShapeFunction& n = *e.shapeFunction(f);
            sum[0] += n.dx(p);
            sum[1] += n.dy(p);
            sum[2] += n.dz(p);
            // Multilinear functions: the central difference is exact up to rounding.
            const double h = 1e-3;
            // Dividing by 2h = 0.002 magnifies a rounding error of about 1e-16 to about 5e-14,
            // well inside the 1e-10 allowed.
            const QuadraturePoint3D px(1, p.x() + h, p.y(), p.z()), mx(1, p.x() - h, p.y(), p.z());
            const QuadraturePoint3D pz(1, p.x(), p.y(), p.z() + h), mz(1, p.x(), p.y(), p.z() - h);
            EXPECT_NEAR(n.dx(p), (n.value(px) - n.value(mx)) / (2 * h), 1e-10) << c.name << f;
            // A planar element must ignore z altogether, so its derivative is compared with zero
            // exactly, although the point has z = 0.1.
            if (n.dimension() == 3)
                EXPECT_NEAR(n.dz(p), (n.value(pz) - n.value(mz)) / (2 * h), 1e-10) << c.name << f;
            else
                EXPECT_EQ(n.dz(p), 0.0);
        }
        for (const double s : sum)
            EXPECT_NEAR(s, 0.0, 1e-15) << c.name;
    }
}

TEST(Quadrature, GaussPointIsTheDoubleNearestOneOverRootThree) {
    std::uint64_t bits = 0;
    // Copying the bytes reads the representation without breaking the aliasing rules; comparing
    // bits leaves no room for a neighbouring double.
    std::memcpy(&bits, &kGaussPoint, sizeof bits);
    EXPECT_EQ(bits, 0x3FE279A74590331DULL);
    EXPECT_EQ(kGaussPoint, 1.0 / std::sqrt(3.0));
}

// Integral over each reference domain of x^a y^b z^c, by the rule and in closed form.
struct MonomialCase {
    // Key into the map of rules; a name missing there makes at() throw and fails the test.
    const char* rule;
    int a, b, c;
    double exact;
};

double integrate(const IQuadratureRule& rule, int a, int b, int c) {
    double sum = 0.0;
    for (std::size_t q = 0; q < rule.size(); ++q) {
        const IQuadraturePoint& p = *rule.point(q);
        // pow(z, 0) is 1 even for z = 0, so planar rules pass through the same product. For the
        // triangle's x, weight 0.5 times 1/3 gives 1/6.
        sum += p.weight() * std::pow(p.x(), a) * std::pow(p.y(), b) * std::pow(p.z(), c);
    }
    return sum;
}

TEST(Quadrature, RulesIntegrateTheirPolynomialsExactly) {
    const GaussianTria1Pt tria;
    const GaussianQuad4Pt quad;
    const GaussianTetra1Pt tetra;
    const GaussianHexa8Pt hexa;
    // The map holds plain pointers, so the rules above must outlive it.
    const std::map<std::string, const IQuadratureRule*> rules{
        {"tria", &tria}, {"quad", &quad}, {"tetra", &tetra}, {"hexa", &hexa}};
    // On [-1, 1] the integral of x^2 is 2/3 and that of 1 is 2, hence 4/3 for x^2 on the square
    // and 8/27 for x^2 y^2 z^2 on the cube. Odd powers cancel by symmetry.
    const MonomialCase cases[] = {
        // Unit triangle, exact to degree 1.
        {"tria", 0, 0, 0, 0.5},
        {"tria", 1, 0, 0, 1.0 / 6.0},
        {"tria", 0, 1, 0, 1.0 / 6.0},
        // [-1, 1]^2, exact to degree 3 in each direction.
        {"quad", 0, 0, 0, 4.0},
        {"quad", 2, 0, 0, 4.0 / 3.0},
        {"quad", 0, 2, 0, 4.0 / 3.0},
        {"quad", 2, 2, 0, 4.0 / 9.0},
        {"quad", 3, 1, 0, 0.0},
        {"quad", 3, 2, 0, 0.0},
        {"quad", 1, 1, 0, 0.0},
        // Unit tetrahedron, exact to degree 1.
        {"tetra", 0, 0, 0, 1.0 / 6.0},
        {"tetra", 1, 0, 0, 1.0 / 24.0},
        {"tetra", 0, 0, 1, 1.0 / 24.0},
        // [-1, 1]^3, exact to degree 3 in each direction.
        {"hexa", 0, 0, 0, 8.0},
        {"hexa", 2, 0, 0, 8.0 / 3.0},
        {"hexa", 0, 2, 0, 8.0 / 3.0},
        {"hexa", 0, 0, 2, 8.0 / 3.0},
        {"hexa", 2, 2, 2, 8.0 / 27.0},
        {"hexa", 2, 0, 2, 8.0 / 9.0},
        {"hexa", 3, 3, 1, 0.0},
    };
    // The tolerance is absolute and very tight: just above 8 neighbouring doubles are already
    // about 1.8e-15 apart.
    for (const auto& c : cases)
        EXPECT_NEAR(integrate(*rules.at(c.rule), c.a, c.b, c.c), c.exact, 1e-15)
            << c.rule << " x^" << c.a << " y^" << c.b << " z^" << c.c;
}

TEST(Quadrature, NamesOrdersAndPointOrder) {
    const GaussianHexa8Pt hexa;
    EXPECT_STREQ(hexa.name(), "Quadrature rule 8 points on a hexahedron");
    EXPECT_EQ(hexa.order(), 2u);
    ASSERT_EQ(hexa.size(), 8u);
    // Lower layer first, in the vertex order of the reference hexahedron.
    EXPECT_EQ(hexa.point(2)->x(), kGaussPoint);
    // Positive x and y at index 2 tell the vertex order, which runs round the layer, from a nested
    // loop with x fastest, where x would be negative here.
    EXPECT_EQ(hexa.point(2)->y(), kGaussPoint);
    EXPECT_EQ(hexa.point(2)->z(), -kGaussPoint);
    EXPECT_EQ(hexa.point(7)->x(), -kGaussPoint);
    EXPECT_EQ(hexa.point(7)->z(), kGaussPoint);
    const GaussianTria1Pt tria;
    EXPECT_STREQ(tria.name(), "Quadrature rule 1 point on a triangle");
    EXPECT_EQ(tria.point(0)->z(), 0.0);
    EXPECT_EQ(tria.point(0)->dimension(), 2);
    EXPECT_STREQ(GaussianQuad4Pt().name(), "Quadrature rule 4 points on a quadrilateral");
    EXPECT_STREQ(GaussianTetra1Pt().name(), "Quadrature rule 1 point on a tetrahedron");
}

} // namespace
