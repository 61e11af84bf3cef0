// The level-set transport solver on its own: the lumped mass of a triangle grid, a linear level
// set carried by a uniform velocity (exact for the Taylor-Galerkin step away from the in- and
// outflow ends), and the meshes and steps it refuses.
#include "FillingTestSupport.h"

#include <brtm/fem/DataFields.h>
#include <brtm/fem/lset/LevelSetSolver.h>

#include <gtest/gtest.h>

namespace {

using namespace brtm::fem;

// Puts velocity, time-step and level-set fields on a step over a small shell mesh, then drives a
// level-set solver through initialise and advance. Input and result share the step's named fields:
// a test writes its values there and reads the moved level set back from the same place. The
// levelSet field has to exist before initialise, which is also where an unsuitable mesh is turned
// down. Numerical results are compared with values derived by hand, to tolerances near rounding
// error.
struct Grid {
    std::unique_ptr<brtm::mesh::Mesh> mesh;
    std::unique_ptr<cv::RtmStep> step;
    fillingtest::RecordingLogger logger{"SOLVER"};

    // The step is built from mesh.get() because m is already empty by then. This depends on mesh
    // being declared before step, as members are initialised in declaration order.
    explicit Grid(std::unique_ptr<brtm::mesh::Mesh> m)
        : mesh(std::move(m)), step(testmesh::step(mesh.get(), 1.0)) {}

    // Passing false leaves out levelSet alone, which gives a step that the solver must refuse. The
    // nodal fields take their row count from the mesh, so node index i is also the row index.
    void addFields(bool levelSet = true) {
        const std::size_t n = mesh->nodeCount();
        step->addField("nVelocity", std::make_unique<cv::MatrixField>(n, 3));
        step->addField("dVelocity", std::make_unique<cv::MatrixField>(n, 3));
        step->addField("deltaTime", std::make_unique<cv::ScalarField>(0.0));
        if (levelSet)
            step->addField("levelSet", std::make_unique<cv::MatrixField>(n, 1));
    }

    double phi(std::size_t i) const { return step->value("levelSet", i, 0); }
};

constexpr int kColumns = 40;
constexpr double kH = 0.05;

// The strip is 40 cells of 0.05 long, so x runs from 0 to 2.0. The flag true splits the cells into
// triangles; with false the same helper makes a mesh the solver refuses.
std::unique_ptr<brtm::mesh::Mesh> triangleStrip(int rows = 2) {
    return testmesh::shellGrid(kColumns, rows, testmesh::regular(kH, kH, 0), true, testmesh::isotropic(1.0));
}

TEST(LevelSetSolver, MassIsEachNodesShareOfItsTrianglesArea) {
    Grid g(testmesh::shellGrid(4, 3, testmesh::distorted(4, 3, 0, 0.5, 0.2), true, testmesh::isotropic(1.0)));
    g.addFields();
    lset::LevelSetSolver solver(&g.logger, g.step.get(), g.mesh.get());
    ASSERT_TRUE(solver.initialise());
    // The expected mass is summed element by element from the geometry, independently of the
    // solver's own assembly.
    std::vector<double> expected(g.mesh->nodeCount(), 0.0);
    double total = 0.0;
    for (std::size_t e = 0; e < g.mesh->elementCount(); ++e) {
        const auto& element = *g.mesh->element(e);
        const auto p = [&](std::size_t a) { return brtm::geom::Vector3D::of(*element.node(a)); };
        // The cross product of two edges is twice the triangle's area, and its length does not
        // depend on the orientation of the nodes.
        const double area = 0.5 * (p(1) - p(0)).cross(p(2) - p(0)).length();
        for (std::size_t a = 0; a < 3; ++a)
            expected[static_cast<std::size_t>(element.node(a)->index())] += area / 3.0;
        total += area;
    }
    // Four by three cells of size 0.5 cover 2.0 by 1.5, so the areas must add up to 3. This checks
    // the reference values before they are used on the solver.
    EXPECT_NEAR(total, 2.0 * 1.5, 1e-12);
    const auto& m = solver.massMatrix();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto r = static_cast<std::int32_t>(i);
        // Row r occupies the entries from rowStarts()[r] up to, but not including, rowStarts()[r +
        // 1]. A lumped matrix may store off-diagonal entries, but they have to be zero.
        for (std::int64_t k = m.rowStarts()[r]; k < m.rowStarts()[r + 1]; ++k)
            EXPECT_NEAR(m.values()[k], m.columnIndices()[k] == r ? expected[i] : 0.0, 1e-14) << "row " << i;
    }
}

// phi = x - 0.6 under the velocity (1, 0, 0) at Courant number 1/2: the level set stays exactly
// linear and its zero contour moves with the velocity, except within reach of the two ends, where
// the weak form carries no boundary flux (each step widens that reach by one node).
TEST(LevelSetSolver, UniformVelocityCarriesALinearLevelSet) {
    Grid g(triangleStrip());
    g.addFields();
    const std::size_t n = g.mesh->nodeCount();
    for (std::size_t i = 0; i < n; ++i) {
        g.step->setValue("nVelocity", 1.0, i, 0);
        g.step->setValue("levelSet", g.mesh->node(i)->x() - 0.6, i, 0);
    }
    const double dt = 0.5 * kH;
    g.step->setValue("deltaTime", dt, 0, 0);
    lset::LevelSetSolver solver(&g.logger, g.step.get(), g.mesh.get());
    ASSERT_TRUE(solver.initialise());
    constexpr int steps = 10;
    for (int s = 0; s < steps; ++s)
        ASSERT_TRUE(solver.advance());
    // Ten steps of 0.025 at unit speed move the contour from 0.6 to 0.85.
    const double front = 0.6 + steps * dt;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = g.mesh->node(i)->x();
        // The reach is 11 * 0.05 = 0.55, one cell more than the ten steps spread the end effect.
        // Nodes between x = 0.55 and x = 1.45 are compared, which includes the front at 0.85.
        const double reach = (steps + 1) * kH;
        if (x > reach && x < kColumns * kH - reach) {
            EXPECT_NEAR(g.phi(i), x - front, 1e-12) << "node " << i;
        }
    }
}

// A constant has no gradient, so no velocity may change it. The velocity varies from node to node
// on a distorted mesh, so a term that fails to cancel for a constant would show up as a deviation
// from 2.5.
TEST(LevelSetSolver, ConstantLevelSetIsNotChanged) {
    Grid g(
        testmesh::shellGrid(5, 4, testmesh::distorted(5, 4, 0, 0.3, 0.25), true, testmesh::isotropic(1.0)));
    g.addFields();
    for (std::size_t i = 0; i < g.mesh->nodeCount(); ++i) {
        g.step->setValue("levelSet", 2.5, i, 0);
        g.step->setValue("nVelocity", std::sin(3.0 * i), i, 0);
        g.step->setValue("nVelocity", std::cos(2.0 * i), i, 1);
        g.step->setValue("dVelocity", 0.3 * std::sin(5.0 * i), i, 1);
    }
    g.step->setValue("deltaTime", 0.1, 0, 0);
    lset::LevelSetSolver solver(&g.logger, g.step.get(), g.mesh.get());
    ASSERT_TRUE(solver.initialise());
    ASSERT_TRUE(solver.advance());
    for (std::size_t i = 0; i < g.mesh->nodeCount(); ++i)
        EXPECT_NEAR(g.phi(i), 2.5, 1e-12);
}

// The flag false keeps the cells whole, so no node belongs to a triangle. The message names the
// node with id 1.
TEST(LevelSetSolver, RefusesNodesThatNoTriangleHolds) {
    Grid g(testmesh::shellGrid(3, 2, testmesh::regular(1, 1, 0), false, testmesh::isotropic(1.0)));
    g.addFields();
    lset::LevelSetSolver solver(&g.logger, g.step.get(), g.mesh.get());
    EXPECT_FALSE(solver.initialise());
    EXPECT_TRUE(g.logger.contains(2, "Node id=1 belongs to no 3-node shell element. The level set solver "
                                     "fills meshes of 3-node shell elements only."));
}

// After a failed initialise, advance must also return false instead of running on incomplete data.
// The refusal is silent here: the logger receives no event.
TEST(LevelSetSolver, NeedsTheLevelSetAndVelocityFields) {
    Grid g(triangleStrip());
    g.addFields(false);
    lset::LevelSetSolver solver(&g.logger, g.step.get(), g.mesh.get());
    EXPECT_FALSE(solver.initialise());
    EXPECT_FALSE(solver.advance());
    EXPECT_TRUE(g.logger.events().empty());
}

} // namespace
