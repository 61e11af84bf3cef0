// The level-set transport element against matrices worked out by hand on the unit right triangle,
// and against the Galerkin integral of a linear level set on a triangle tilted in space.
#include "../../fem/tests/TestMeshes.h"

#include <brtm/fem/DataFields.h>
#include <brtm/fem/LevelSetElement.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace brtm::fem;
using Velocities = std::array<std::array<double, 3>, 3>;

struct OneTriangle {
    std::unique_ptr<brtm::mesh::Mesh> mesh;
    std::unique_ptr<cv::RtmStep> step;

    explicit OneTriangle(const std::array<testmesh::Point, 3>& points) {
        testmesh::MeshBuilder b;
        for (const auto& p : points)
            b.addNode(p.x, p.y, p.z);
        b.addElement<brtm::mesh::Tria3>(std::array{0, 1, 2});
        mesh = b.finish(brtm::mesh::kShellSection, testmesh::isotropic(1.0));
        step = testmesh::step(mesh.get(), 1.0);
    }

    const brtm::mesh::IElement& element() const { return *mesh->element(0); }

    void setVelocities(const Velocities& vn, const Velocities& dv) {
        for (const char* name : {"nVelocity", "dVelocity"})
            step->addField(name, std::make_unique<cv::MatrixField>(3, 3));
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t k = 0; k < 3; ++k) {
                step->setValue("nVelocity", vn[i][k], i, k);
                step->setValue("dVelocity", dv[i][k], i, k);
            }
    }

    void setFields(const Velocities& vn, const Velocities& dv, double dt) {
        setVelocities(vn, dv);
        step->addField("deltaTime", std::make_unique<cv::ScalarField>(dt));
    }
};

const std::array<testmesh::Point, 3> unitTriangle{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};

void expectMatrixNear(const arma::mat& actual, const arma::mat& expected) {
    ASSERT_EQ(actual.n_rows, 3u);
    ASSERT_EQ(actual.n_cols, 3u);
    for (arma::uword i = 0; i < 3; ++i)
        for (arma::uword j = 0; j < 3; ++j)
            EXPECT_NEAR(actual(i, j), expected(i, j), 1e-14) << "entry (" << i << ", " << j << ")";
}

TEST(LevelSetElement, NameReferenceAndRule) {
    const C2D3LS element;
    EXPECT_STREQ(element.name(), "CP3LS");
    EXPECT_STREQ(element.referenceElement().name(), "FE_P1_2D");
    EXPECT_EQ(element.quadratureRule().size(), 1u);
}

TEST(LevelSetElement, OnePointMassIsOneNinthOfTheAreaEverywhere) {
    for (const double scale : {1.0, 3.0}) {
        OneTriangle t({{{0, 0, 0}, {scale, 0, 0}, {0, scale, 0}}});
        arma::mat m;
        ASSERT_TRUE(C2D3LS().buildMass(t.element(), *t.step, m));
        expectMatrixNear(m, arma::mat(3, 3, arma::fill::value(scale * scale / 18.0)));
    }
}

// On the unit triangle grad N = (-1, -1), (1, 0), (0, 1). With the triangle's product integrals
// M_ik = (1 + [i = k]) / 24, a uniform W = (1, 0) gives C = [1 1 1]^T (-1, 1, 0) / 6 and
// D = (-1, 1, 0)^T (-1, 1, 0) / 2; W = (1, 0) at node 1 alone gives C_ij = M_i1 (-1, 1, 0)_j and
// D = (-1, 1, 0)^T (-1, 1, 0) / 12 + C (div W = 1).
struct TransportCase {
    const char* name;
    Velocities vn;
    Velocities dv;
    double dt;
    arma::mat expected;
};

const Velocities none{};
const Velocities uniformX{{{1, 0, 0}, {1, 0, 0}, {1, 0, 0}}};
const Velocities atNode1{{{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}};

const TransportCase transportCases[] = {
    // -C - D / 2
    {"uniform velocity, dt 1",
     uniformX,
     none,
     1.0,
     {{-1.0 / 12, 1.0 / 12, 0}, {5.0 / 12, -5.0 / 12, 0}, {1.0 / 6, -1.0 / 6, 0}}},
    // -2 C - 2 D
    {"uniform velocity, dt 2",
     uniformX,
     none,
     2.0,
     {{-2.0 / 3, 2.0 / 3, 0}, {4.0 / 3, -4.0 / 3, 0}, {1.0 / 3, -1.0 / 3, 0}}},
    // -C / 2: the change of velocity enters at half weight and without a streamline term
    {"uniform change of velocity",
     none,
     uniformX,
     1.0,
     {{1.0 / 12, -1.0 / 12, 0}, {1.0 / 12, -1.0 / 12, 0}, {1.0 / 12, -1.0 / 12, 0}}},
    {"velocity at node 1 alone",
     atNode1,
     none,
     1.0,
     {{1.0 / 48, -1.0 / 48, 0}, {1.0 / 6, -1.0 / 6, 0}, {1.0 / 16, -1.0 / 16, 0}}},
    {"no time increment", uniformX, uniformX, 0.0, arma::mat(3, 3, arma::fill::zeros)},
};

TEST(LevelSetElement, TransportMatricesOfTheUnitTriangle) {
    for (const TransportCase& c : transportCases) {
        SCOPED_TRACE(c.name);
        OneTriangle t(unitTriangle);
        t.setFields(c.vn, c.dv, c.dt);
        arma::mat a;
        ASSERT_TRUE(C2D3LS().buildStiffness(t.element(), *t.step, a));
        expectMatrixNear(a, c.expected);
        // A constant level set is left as it is.
        EXPECT_LT(arma::abs(a * arma::vec(3, arma::fill::ones)).max(), 1e-14);
    }
}

// With dt = 1 and only dV = 2 W, A = -C(W), and for a linear level set phi = g . x every row of
// C phi is the Galerkin integral of N_i W . g over the triangle, (area / 3) W . g, whatever the
// triangle's position and orientation in space.
TEST(LevelSetElement, TransportsALinearLevelSetOnATiltedTriangle) {
    const std::array<testmesh::Point, 3> p{{{0.3, -0.2, 1.0}, {2.1, 0.4, 1.6}, {0.8, 1.9, 0.1}}};
    OneTriangle t(p);
    const brtm::geom::Vector3D x0{p[0].x, p[0].y, p[0].z}, x1{p[1].x, p[1].y, p[1].z},
        x2{p[2].x, p[2].y, p[2].z};
    const brtm::geom::Vector3D e1 = x1 - x0, e2 = x2 - x0;
    const double area = 0.5 * e1.cross(e2).length();
    // An in-plane velocity and a level set whose gradient lies in the plane.
    const brtm::geom::Vector3D w = e1 * 0.7 + e2 * 0.4;
    const brtm::geom::Vector3D g = e1 * -0.3 + e2 * 1.1;
    Velocities dv{};
    for (auto& row : dv)
        row = {2 * w.x, 2 * w.y, 2 * w.z};
    t.setFields(none, dv, 1.0);
    arma::mat a;
    ASSERT_TRUE(C2D3LS().buildStiffness(t.element(), *t.step, a));
    const arma::vec phi{g.dot(x0), g.dot(x1), g.dot(x2)};
    const arma::vec aphi = a * phi;
    for (arma::uword i = 0; i < 3; ++i)
        EXPECT_NEAR(aphi(i), -area / 3.0 * w.dot(g), 1e-12);
}

TEST(LevelSetElement, RefusesAStepWithoutTheVelocityFields) {
    OneTriangle t(unitTriangle);
    arma::mat a(2, 2, arma::fill::value(7.0));
    EXPECT_FALSE(C2D3LS().buildStiffness(t.element(), *t.step, a));
    EXPECT_EQ(a.n_rows, 2u);
}

TEST(LevelSetElement, MissingTimeIncrementGivesNaN) {
    OneTriangle t(unitTriangle);
    t.setVelocities(uniformX, none);
    arma::mat a;
    ASSERT_TRUE(C2D3LS().buildStiffness(t.element(), *t.step, a));
    EXPECT_TRUE(a.has_nan());
}

TEST(LevelSetElement, InterpolatesLinearlyAndHasNoGradient) {
    OneTriangle t(unitTriangle);
    const C2D3LS element;
    double value = 0.0;
    ASSERT_TRUE(element.interpolate(t.element(), arma::vec{3.0, 6.0, 9.0},
                                    element.referenceElement().shape().centroid(), value));
    EXPECT_DOUBLE_EQ(value, 6.0);

    arma::vec out;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(element.computeGradient(t.element(), *t.step, arma::vec{1, 2, 3},
                                         element.referenceElement().shape().centroid(), out));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DBG: method CP3LS::computeGradient() not implemented yet\n");
}

} // namespace
