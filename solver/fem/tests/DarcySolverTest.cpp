// The Darcy pressure solver against closed forms: 1-D channels of shells and solids, the linear
// patch test on distorted meshes of every element kind, the pinned values and the restored
// matrix, and the refusal of singular, indefinite and non-finite systems; the kept factor updated
// row by row against the penalty solve of a freshly assembled matrix.
#include "TestMeshes.h"

#include <brtm/fem/BoundaryConditions.h>
#include <brtm/fem/DarcySolver.h>
#include <brtm/mesh/INode.h>

#include <krLogger/krLogger.h>
#include <testkit/RecordingAppender.h>
#include <testkit/RecordingLogger.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

namespace {

using brtm::fem::BoundaryCondition;
using brtm::fem::DegreesOfFreedom;
using brtm::fem::darcy::DarcySolver;
using brtm::geom::Vector3D;

Vector3D position(const brtm::mesh::IMesh& mesh, std::size_t i) {
    return Vector3D::of(*mesh.node(i));
}

// Node indices whose position passes the test.
std::vector<int> nodesWhere(const brtm::mesh::IMesh& mesh, const std::function<bool(const Vector3D&)>& test) {
    // The indices come out in ascending order, and the list is empty when no node passes.
    std::vector<int> out;
    for (std::size_t i = 0; i < mesh.nodeCount(); ++i)
        if (test(position(mesh, i)))
            out.push_back(static_cast<int>(i));
    return out;
}

// The order of the members matters. The step is built from mesh.get() after the mesh has been
// moved in, and the solver, which is given raw pointers to step, mesh and inlet, comes last so
// that it is destroyed first.
struct Problem {
    std::unique_ptr<brtm::mesh::Mesh> mesh;
    std::unique_ptr<brtm::fem::cv::RtmStep> step;
    std::unique_ptr<BoundaryCondition> inlet;
    std::unique_ptr<DarcySolver> solver;

    Problem(std::unique_ptr<brtm::mesh::Mesh> m, double viscosity, double vacuum,
            std::vector<std::pair<int, double>> inletValues, ILogger* logger = nullptr)
        : mesh(std::move(m)), step(testmesh::step(mesh.get(), viscosity, vacuum)),
          inlet(std::make_unique<BoundaryCondition>(std::move(inletValues))),
          solver(std::make_unique<DarcySolver>(logger, step.get(), mesh.get(), inlet.get())) {}
};

// A channel of length L along x: inlet pressure at x = 0, the far-end nodes left out of the free
// set (they take "vacuum"), every node between free. p falls linearly; the Darcy velocity is
// k (P - vacuum) / (mu L) along x.
void expectLinearChannel(std::unique_ptr<brtm::mesh::Mesh> mesh, double length, double k) {
    const double inletPressure = 2.0e5, vacuum = 1.0e3, mu = 0.2;
    std::vector<std::pair<int, double>> inlet;
    // The exact comparison relies on the grid placing its first column at x = 0 without rounding.
    for (const int i : nodesWhere(*mesh, [](const Vector3D& p) { return p.x == 0.0; }))
        inlet.emplace_back(i, inletPressure);
    // The mesh moves into the problem here, so from now on it is read through m.
    Problem problem(std::move(mesh), mu, vacuum, inlet);
    const auto& m = *problem.mesh;
    ASSERT_TRUE(problem.solver->initialise());
    // Strict bounds on both sides leave out the inlet column, which is prescribed, and the far
    // column, which takes the vacuum value.
    const DegreesOfFreedom free(
        nodesWhere(m, [length](const Vector3D& p) { return p.x > 0.0 && p.x < length; }));
    ASSERT_TRUE(problem.solver->solvePressure(free));

    const arma::vec& p = problem.solver->pressure();
    for (std::size_t i = 0; i < m.nodeCount(); ++i) {
        // In the Quad4 channel of length 3, a node at x = 0.75 must have 1000 + 199000 * 0.75 =
        // 150250.
        const double expected = vacuum + (inletPressure - vacuum) * (1.0 - position(m, i).x / length);
        EXPECT_NEAR(p(i), expected, 1e-12 * inletPressure) << "node " << i;
    }
    // For the Quad4 channel this is 2e-10 * 199000 / (0.2 * 3), about 6.63e-5.
    const double speed = k * (inletPressure - vacuum) / (mu * length);
    for (std::size_t e = 0; e < m.elementCount(); ++e) {
        arma::vec v;
        problem.solver->elementVelocity(*m.element(e), v);
        EXPECT_NEAR(v(0), speed, 1e-12 * speed);
        EXPECT_NEAR(v(1), 0.0, 1e-12 * speed);
        EXPECT_NEAR(v(2), 0.0, 1e-12 * speed);
        // The velocity on a face must equal that of the element, because the gradient is the same
        // throughout the channel.
        problem.solver->faceVelocity(*m.element(e), 1, v);
        EXPECT_NEAR(v(0), speed, 1e-12 * speed);
    }
}

// 12 cells of 0.25 give the length 3. The thickness 0.004 is not passed to the check: it scales
// the whole matrix alike, so it must cancel from both pressure and velocity.
TEST(DarcyChannel, Quad4ShellsOfAnyThickness) {
    expectLinearChannel(
        testmesh::shellGrid(12, 1, testmesh::regular(0.25, 0.4, 0), false, testmesh::isotropic(2e-10), 0.004),
        3.0, 2e-10);
}

TEST(DarcyChannel, Hexa8Solids) {
    expectLinearChannel(
        testmesh::solidGrid(10, 1, 1, testmesh::regular(0.1, 0.05, 0.02), false, testmesh::isotropic(5e-11)),
        1.0, 5e-11);
}

// The flag true splits the cells into triangles or tetrahedra. The lengths are 8 * 0.5 = 4 and 6 *
// 0.5 = 3.
TEST(DarcyChannel, TrianglesAndTetrahedra) {
    expectLinearChannel(
        testmesh::shellGrid(8, 2, testmesh::regular(0.5, 0.3, 0), true, testmesh::isotropic(1e-9)), 4.0,
        1e-9);
    expectLinearChannel(
        testmesh::solidGrid(6, 1, 1, testmesh::regular(0.5, 0.2, 0.2), true, testmesh::isotropic(1e-9)), 3.0,
        1e-9);
}

// Boundary nodes at the exact values of p = g . x + p0, interior nodes free: the interior must
// take the exact values, and every element the velocity -(K / mu) g.
struct PatchCase {
    const char* name;
    // A function rather than a mesh, so each mesh is built when its case runs and can then be
    // handed over to the Problem.
    std::function<std::unique_ptr<brtm::mesh::Mesh>()> make;
    // Decides which nodes are pinned at the exact pressure; the rest become free.
    std::function<bool(const Vector3D&)> boundary;
    // Conductivity times the gradient, global axes.
    std::function<Vector3D(const Vector3D&)> conduct;
};

// No component is zero, so an error along any axis shows. The vector also does not lie in the
// tilted shell plane, which makes the projection in the patch test count.
const Vector3D kGradient{1.5e4, -2.5e4, 0.8e4};

// Shells in the plane spanned by u and v through the origin.
testmesh::Placement inPlane(testmesh::Placement flat, const Vector3D& u, const Vector3D& v) {
    // Captures by value, because the returned function outlives the parameters. The flat point (2,
    // 1) lands at 2u + v; its z is ignored.
    return [=](int i, int j, int k) {
        const testmesh::Point p = flat(i, j, k);
        const Vector3D q = u * p.x + v * p.y;
        return testmesh::Point{q.x, q.y, q.z};
    };
}

TEST(DarcyPatchTest, LinearPressureIsReproducedOnDistortedMeshesOfEveryKind) {
    // Both vectors have length 1 and their product is -0.288 + 0.288 = 0. The tilt therefore keeps
    // lengths and angles, and p.dot(u) and p.dot(v) give back the plane coordinates.
    const Vector3D u{0.6, 0.8, 0.0}, v{-0.48, 0.36, 0.8};
    const double h = 0.1;
    // The tolerance absorbs rounding: in doubles 3 * 0.1 is not exactly 0.3. A boundary node
    // missed here would be left free, and the exact linear field would no longer be the solution.
    const auto onBox = [h](int nx, int ny, int nz) {
        return [=](const Vector3D& p) {
            const double eps = 1e-12;
            return std::abs(p.x) < eps || std::abs(p.y) < eps || std::abs(p.z) < eps ||
                   std::abs(p.x - nx * h) < eps || std::abs(p.y - ny * h) < eps ||
                   std::abs(p.z - nz * h) < eps;
        };
    };
    // A point is on the boundary of the tilted square when its plane coordinates are.
    const auto onSquare = [u, v, h](int nx, int ny) {
        return [=](const Vector3D& p) {
            const double a = p.dot(u), b = p.dot(v), eps = 1e-12;
            return std::abs(a) < eps || std::abs(b) < eps || std::abs(a - nx * h) < eps ||
                   std::abs(b - ny * h) < eps;
        };
    };
    const double k = 3e-10;
    const auto isotropic = [k](const Vector3D& g) { return g * k; };
    // Anisotropic solid in a material system e1 = y, e2 = z, e3 = x: k_y = 1, k_z = 2, k_x = 4 (x 1e-10).
    const std::array<double, 3> a{0, 1, 0}, b{0, 0, 1};
    // The same tensor written in global axes. For kGradient it gives (6e-6, -2.5e-6, 1.6e-6), and
    // with mu = 0.5 the expected velocity is (-1.2e-5, 5e-6, -3.2e-6).
    const auto anisotropic = [](const Vector3D& g) {
        return Vector3D{4e-10 * g.x, 1e-10 * g.y, 2e-10 * g.z};
    };
    // The lambdas capture the locals by reference, which holds because they are called before this
    // test returns.
    const PatchCase cases[] = {
        {"Quad4",
         [&] {
             return testmesh::shellGrid(6, 5, inPlane(testmesh::distorted(6, 5, 0, h, 0.25), u, v), false,
                                        testmesh::isotropic(k));
         },
         onSquare(6, 5), isotropic},
        {"Tria3",
         [&] {
             return testmesh::shellGrid(5, 6, inPlane(testmesh::distorted(5, 6, 0, h, 0.25), u, v), true,
                                        testmesh::isotropic(k));
         },
         onSquare(5, 6), isotropic},
        {"Hexa8",
         [&] {
             return testmesh::solidGrid(4, 4, 4, testmesh::distorted(4, 4, 4, h, 0.2), false,
                                        testmesh::isotropic(k));
         },
         onBox(4, 4, 4), isotropic},
        {"Tetra4",
         [&] {
             return testmesh::solidGrid(3, 4, 3, testmesh::distorted(3, 4, 3, h, 0.2), true,
                                        testmesh::isotropic(k));
         },
         onBox(3, 4, 3), isotropic},
        {"Hexa8 anisotropic",
         [&] {
             // The first, second and fourth values belong to e1, e2 and e3. The axes a and b make
             // these y, z and x, which agrees with the anisotropic function above.
             return testmesh::solidGrid(4, 4, 4, testmesh::distorted(4, 4, 4, h, 0.2), false,
                                        {1e-10, 2e-10, 0, 4e-10, 0, 0}, &a, &b);
         },
         onBox(4, 4, 4), anisotropic},
    };
    const double p0 = 1.0e5, mu = 0.5;
    for (const auto& c : cases) {
        auto mesh = c.make();
        // Reads the local mesh by reference, so it may be called only until that mesh is moved
        // into the Problem. The checks after the solve therefore write the formula out again.
        const auto exact = [&](std::size_t i) { return p0 + kGradient.dot(position(*mesh, i)); };
        std::vector<std::pair<int, double>> pinned;
        std::vector<int> interior;
        for (std::size_t i = 0; i < mesh->nodeCount(); ++i) {
            if (c.boundary(position(*mesh, i)))
                pinned.emplace_back(static_cast<int>(i), exact(i));
            else
                interior.push_back(static_cast<int>(i));
        }
        // Without interior nodes the pressure loop below would compare nothing and pass.
        ASSERT_FALSE(interior.empty()) << c.name;
        // Every node is either pinned or free, so the vacuum value 0 should appear nowhere in the
        // result.
        Problem problem(std::move(mesh), mu, 0.0, pinned);
        ASSERT_TRUE(problem.solver->initialise()) << c.name;
        ASSERT_TRUE(problem.solver->solvePressure(DegreesOfFreedom(interior))) << c.name;
        const auto& m = *problem.mesh;
        const arma::vec& p = problem.solver->pressure();
        for (const int i : interior)
            EXPECT_NEAR(p(i), p0 + kGradient.dot(position(m, static_cast<std::size_t>(i))), 1e-12 * p0)
                << c.name << " node " << i;

        // Shells see the part of the gradient in their plane.
        Vector3D g = kGradient;
        // Family 1 stands for the shells here, the cases that lie in the tilted plane. The normal
        // is (0.64, -0.48, 0.6) and g.dot(n) is 26400; taking that part away leaves (-1896,
        // -12328, -7840).
        if (m.element(0)->family() == 1) {
            const Vector3D n = u.cross(v);
            g = g - n * g.dot(n);
        }
        const Vector3D expected = c.conduct(g) * (-1.0 / mu);
        // The tolerance is relative to the length of the whole vector, since a single component
        // may be much smaller than the others.
        const double scale = expected.length();
        for (std::size_t e = 0; e < m.elementCount(); ++e) {
            arma::vec vel;
            problem.solver->elementVelocity(*m.element(e), vel);
            EXPECT_NEAR(vel(0), expected.x, 1e-10 * scale) << c.name << " element " << e;
            EXPECT_NEAR(vel(1), expected.y, 1e-10 * scale) << c.name << " element " << e;
            EXPECT_NEAR(vel(2), expected.z, 1e-10 * scale) << c.name << " element " << e;
        }
    }
}

// Starts each test from one successful solve on a distorted grid of 6 by 3 unit cells, with inlet
// pressure 10 and vacuum -2. The pressure and the matrix values after that solve are kept as good
// and before, and the tests compare against them after disturbing the system.
class PressureSolve : public ::testing::Test {
protected:
    void SetUp() override {
        auto mesh = testmesh::shellGrid(6, 3, testmesh::distorted(6, 3, 0, 1.0, 0.2), false,
                                        testmesh::isotropic(1.0));
        std::vector<std::pair<int, double>> inlet;
        for (const int i : nodesWhere(*mesh, [](const Vector3D& p) { return p.x == 0.0; }))
            inlet.emplace_back(i, 10.0);
        logger = getLogger("DarcySolverTest");
        logger->addAppender(&appender);
        problem = std::make_unique<Problem>(std::move(mesh), 1.0, -2.0, inlet, logger);
        ASSERT_TRUE(problem->solver->initialise());
        // Nodes x <= 3 free (inlet nodes excluded by the solver), the rest at vacuum.
        free = DegreesOfFreedom(
            nodesWhere(*problem->mesh, [](const Vector3D& p) { return p.x > 0.0 && p.x < 3.5; }));
        ASSERT_TRUE(problem->solver->solvePressure(free));
        // A copy, not a reference: later solves change the solver's own vector.
        good = problem->solver->pressure();
        before = values();
    }

    std::vector<double> values() const {
        const auto& k = problem->solver->matrix();
        // The two pointers form a range, so this is a snapshot of the stored values and does not
        // follow later changes.
        return {k.values(), k.values() + k.nonZeros()};
    }

    // The solve fails, and pressure and matrix are those of the last good solve.
    void expectRefusedKeepingState() {
        EXPECT_FALSE(problem->solver->solvePressure(free));
        EXPECT_NE(problem->solver->lastError(), 0);
        // Tolerance 0 asks for identical numbers. The matrix is left to the callers, who have just
        // altered it on purpose and compare it once they have put it back.
        EXPECT_TRUE(arma::approx_equal(problem->solver->pressure(), good, "absdiff", 0.0));
    }

    testkit::RecordingAppender appender;
    ILogger* logger = nullptr;
    std::unique_ptr<Problem> problem;
    DegreesOfFreedom free;
    arma::vec good;
    std::vector<double> before;
};

TEST_F(PressureSolve, PinsInletAndVacuumExactlyAndRestoresTheMatrix) {
    const auto& m = *problem->mesh;
    for (std::size_t i = 0; i < m.nodeCount(); ++i) {
        const double x = position(m, i).x;
        // Prescribed nodes must carry their values without any rounding, hence EXPECT_EQ. Free
        // nodes have to lie strictly between vacuum and inlet, as no source adds or removes fluid.
        if (x == 0.0)
            EXPECT_EQ(good(i), 10.0);
        else if (x >= 3.5)
            EXPECT_EQ(good(i), -2.0);
        else
            EXPECT_TRUE(good(i) > -2.0 && good(i) < 10.0) << good(i);
    }
    // Compared bit for bit: a solve may not leave even a rounding difference in the matrix, or
    // differences would pile up over many steps.
    EXPECT_EQ(values(), before);
    EXPECT_TRUE(appender.events().empty());
}

// The right-hand side collects both prescriptions, 1 + 3 = 4 times the penalty. Removing them must
// bring back the value from before the first one; subtracting a large penalty would leave rounding
// behind, and the exact comparison would show it.
TEST_F(PressureSolve, PenaltyOnARowPrescribedTwiceIsUndoneExactly) {
    const int row = free.id(1);
    std::vector<double> rhs(problem->mesh->nodeCount(), 0.0);
    ASSERT_TRUE(
        problem->solver->applyPenaltyConditions(rhs.data(), BoundaryCondition({{row, 1.0}, {row, 3.0}})));
    EXPECT_EQ(rhs[static_cast<std::size_t>(row)], 4.0 * brtm::fem::FemSolver::kPenalty);
    problem->solver->removeConditions();
    EXPECT_EQ(values(), before);
    // An index outside the matrix changes nothing.
    EXPECT_FALSE(
        problem->solver->applyPenaltyConditions(rhs.data(), BoundaryCondition({{row, 1.0}, {-1, 0.0}})));
    // The valid row 1.0 stands before the bad index -1 in the list, so this also shows that a
    // refused call leaves no half of its conditions in the matrix.
    EXPECT_EQ(values(), before);
}

// Runs after the solve in SetUp, so the solved pressures have to be overwritten and not just left
// at their first values.
TEST_F(PressureSolve, InitialPressureIsVacuumWithInletValues) {
    ASSERT_TRUE(problem->solver->initialisePressure());
    const arma::vec& p = problem->solver->pressure();
    for (std::size_t i = 0; i < problem->mesh->nodeCount(); ++i)
        EXPECT_EQ(p(i), position(*problem->mesh, i).x == 0.0 ? 10.0 : -2.0);
}

// The factor multiplies the free part of the matrix and the terms from the prescribed pressures
// alike, so it cancels. The scaling bypasses the solver here; DarcyUpdatePath covers
// scaleMatrix().
TEST_F(PressureSolve, UniformScaleOfTheMatrixLeavesThePressure) {
    problem->solver->matrix().scale(7.5);
    ASSERT_TRUE(problem->solver->solvePressure(free));
    EXPECT_LT(arma::norm(problem->solver->pressure() - good, "inf"), 1e-12 * 10.0);
}

TEST_F(PressureSolve, GrowingFreeSetsReuseTheAnalysis) {
    // Each limit lies between two columns of the distorted grid and frees one more column. At 7.0
    // the last column is free too, no node is left at vacuum, and the inlet value 10 spreads
    // everywhere.
    for (const double limit : {4.5, 5.5, 7.0}) {
        const DegreesOfFreedom more(
            nodesWhere(*problem->mesh, [limit](const Vector3D& p) { return p.x > 0.0 && p.x < limit; }));
        ASSERT_TRUE(problem->solver->solvePressure(more));
    }
    // All but the inlet free: the pressure is uniform at the inlet value.
    EXPECT_LT(arma::norm(problem->solver->pressure() - 10.0, "inf"), 1e-12 * 10.0);
}

TEST_F(PressureSolve, RefusesASingularSystem) {
    // Without an inlet and with every node free nothing fixes the pressure level.
    BoundaryCondition none({});
    DarcySolver floating(nullptr, problem->step.get(), problem->mesh.get(), &none);
    ASSERT_TRUE(floating.initialise());
    // Copied before the attempt, since pressure() gives access to the solver's own vector.
    const arma::vec initial = floating.pressure();
    std::vector<int> all(problem->mesh->nodeCount());
    std::iota(all.begin(), all.end(), 0);
    // Adding a constant to all pressures changes no flow, so the matrix maps the constant vector
    // to zero and has no inverse.
    EXPECT_FALSE(floating.solvePressure(DegreesOfFreedom(all)));
    EXPECT_TRUE(arma::approx_equal(floating.pressure(), initial, "absdiff", 0.0));
}

TEST_F(PressureSolve, RefusesAnIndefiniteSystem) {
    // A negative diagonal on a free row.
    auto& k = problem->solver->matrix();
    const std::int64_t diagonal = k.find(free.id(0), free.id(0));
    ASSERT_GE(diagonal, 0);
    // For a positive definite matrix the product e.K.e with a unit vector e equals the diagonal
    // entry and must be positive. One entry of -50 on a free row is enough to break that.
    k.values()[diagonal] = -50.0;
    expectRefusedKeepingState();
    // The refused solve must leave the altered entry as it was set. Putting the saved value back
    // then has to be enough for the next solve to succeed.
    EXPECT_EQ(k.values()[diagonal], -50.0);
    k.values()[diagonal] = before[static_cast<std::size_t>(diagonal)];
    EXPECT_EQ(values(), before);
    EXPECT_TRUE(problem->solver->solvePressure(free));
}

TEST_F(PressureSolve, RefusesNaNInTheMatrixOrTheValues) {
    problem->solver->matrix().values()[3] = std::numeric_limits<double>::quiet_NaN();
    expectRefusedKeepingState();
    // Has to be put back before the second part, so that the next refusal comes from the vacuum
    // value alone. The final comparison needs it as well, because NaN never equals itself.
    problem->solver->matrix().values()[3] = before[3];

    // The matrix is sound again; this NaN reaches the system through the prescribed pressures. It
    // also shows that the solver reads the vacuum field at each solve.
    problem->step->setValue("vacuum", std::numeric_limits<double>::quiet_NaN(), 0, 0);
    expectRefusedKeepingState();
    EXPECT_EQ(values(), before);
}

// A mesh that claims more nodes than 32-bit indices reach; nothing else of it is read.
class OversizedMesh final : public brtm::mesh::IMesh {
public:
    // 2^31 = 2147483648, one more than the largest 32-bit signed integer.
    std::size_t nodeCount() const override { return std::size_t{1} << 31; }
    brtm::mesh::INode* node(std::size_t) const override { return nullptr; }
    std::size_t elementCount() const override { return 0; }
    brtm::mesh::IElement* element(std::size_t) const override { return nullptr; }
    std::size_t sectionCount() const override { return 0; }
    brtm::mesh::ISection* section(std::size_t) const override { return nullptr; }
    brtm::mesh::ISet* findSet(const char*) const override { return nullptr; }
    brtm::mesh::ISystem* globalSystem() const override { return nullptr; }
};

TEST(FemSolver, RefusesAPatternBeyondThirtyTwoBitIndices) {
    testkit::RecordingAppender appender;
    ILogger* logger = getLogger("FemSolverSizeTest");
    logger->addAppender(&appender);
    OversizedMesh mesh;
    auto step = testmesh::step(nullptr, 1.0);
    brtm::fem::FemSolver solver(logger, step.get(), &mesh);
    // The refusal must come from the node count alone, before storage for such a matrix is
    // requested. The null nodes of this mesh could not be read, and the matrix stays at 0 rows.
    EXPECT_FALSE(solver.initialise());
    EXPECT_EQ(appender.events(),
              (std::vector<testkit::RecordedEvent>{
                  {2, "The pressure matrix of 2147483648 nodes exceeds the 32-bit indices of the "
                      "sparse solver."}}));
    EXPECT_EQ(solver.matrix().rows(), 0u);
}

// The mesh of the PressureSolve cases with a logger of the test's own: inlet at x = 0, the nodes
// up to x = 3 free.
struct LoggedProblem {
    // Declared before the problem so that it is destroyed after the solver, which is given its
    // address.
    testkit::RecordingLogger log;
    std::unique_ptr<Problem> problem;
    DegreesOfFreedom free;

    explicit LoggedProblem(bool withInlet = true) {
        auto mesh = testmesh::shellGrid(6, 3, testmesh::distorted(6, 3, 0, 1.0, 0.2), false,
                                        testmesh::isotropic(1.0));
        std::vector<std::pair<int, double>> inlet;
        if (withInlet)
            for (const int i : nodesWhere(*mesh, [](const Vector3D& p) { return p.x == 0.0; }))
                inlet.emplace_back(i, 10.0);
        problem = std::make_unique<Problem>(std::move(mesh), 1.0, -2.0, inlet, &log);
        // EXPECT and not ASSERT, because the fatal googletest macros return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(problem->solver->initialise());
        // Unlike in PressureSolve, the condition lets the nodes at x = 0 into the set. With an
        // inlet they are prescribed, and the solver leaves them out; without one they are really
        // free.
        free = DegreesOfFreedom(nodesWhere(*problem->mesh, [](const Vector3D& p) { return p.x < 3.5; }));
    }
    DarcySolver& solver() { return *problem->solver; }
};

TEST(DarcyUpdatePath, FollowsScaleMatrixWithoutANewFactorisation) {
    LoggedProblem m;
    ASSERT_TRUE(m.solver().solvePressure(m.free));
    const arma::vec good = m.solver().pressure();
    // Scaling through the solver lets it adjust the kept factor along with the matrix. The empty
    // event list shows that no second factorisation was needed, in contrast to values changed
    // through matrix().
    m.solver().scaleMatrix(7.5);
    ASSERT_TRUE(m.solver().solvePressure(m.free));
    EXPECT_LT(arma::norm(m.solver().pressure() - good, "inf"), 1e-12 * 10.0);
    EXPECT_TRUE(m.log.events().empty());
    // A factor that is not positive and finite is not followed: the solve fails as it must.
    const arma::vec scaled = m.solver().pressure();
    // A negative factor makes the matrix negative definite. The solve has to fail and leave the
    // pressure from the scaled solve exactly as it was.
    m.solver().scaleMatrix(-1.0);
    EXPECT_FALSE(m.solver().solvePressure(m.free));
    EXPECT_TRUE(arma::approx_equal(m.solver().pressure(), scaled, "absdiff", 0.0));
}

TEST(DarcyUpdatePath, FactorisesValuesChangedOtherwiseAgainWithAMessage) {
    LoggedProblem m;
    ASSERT_TRUE(m.solver().solvePressure(m.free));
    const arma::vec good = m.solver().pressure();
    auto& k = m.solver().matrix();
    // Changes every third value by a varying amount: i = 3 gets the factor 1.03, i = 6 gets 1.06
    // and i = 9 gets 1.02. A uniform factor would cancel from the pressure and prove nothing.
    for (std::size_t i = 0; i < k.nonZeros(); i += 3)
        k.values()[i] *= 1.0 + 0.01 * double(i % 7);
    ASSERT_TRUE(m.solver().solvePressure(m.free));
    const arma::vec updated = m.solver().pressure();
    EXPECT_EQ(m.log.events(),
              (std::vector<testkit::RecordedEvent>{
                  {0, "The pressure matrix has changed since it was factorised; factorising it again."}}));
    // Solves the same changed matrix by the penalty method, as a reference that does not go
    // through the kept factor.
    ASSERT_TRUE(m.solver().solvePressureByPenalty(m.free));
    EXPECT_LT(arma::norm(m.solver().pressure() - updated, "inf"), 1e-12 * 10.0);
    // Makes sure that the change moves the pressure noticeably; otherwise a solve with the
    // outdated factor could pass as well.
    EXPECT_GT(arma::norm(updated - good, "inf"), 1e-3) << "the new values count";
}

TEST(DarcyUpdatePath, FactorisesAgainWithAMessageWhenAnUpdateFails) {
    // Without an inlet the last node that becomes free leaves nothing to fix the pressure level.
    LoggedProblem m(false);
    std::vector<int> all(m.problem->mesh->nodeCount());
    std::iota(all.begin(), all.end(), 0);
    // Leaves out node 0, which takes the vacuum value and so fixes the pressure level. This solve
    // succeeds and gives the solver a factor to update.
    ASSERT_TRUE(m.solver().solvePressure(DegreesOfFreedom(std::vector<int>(all.begin() + 1, all.end()))));
    const arma::vec kept = m.solver().pressure();
    // Freeing node 0 makes the system singular. The update fails first, which logs the message,
    // and the fresh factorisation then fails too, which gives the numerical failure. The pressure
    // of the earlier solve must survive both.
    EXPECT_FALSE(m.solver().solvePressureFreeing({0}));
    EXPECT_EQ(m.solver().lastError(), brtm::mtr::kNumericalFailure);
    EXPECT_TRUE(arma::approx_equal(m.solver().pressure(), kept, "absdiff", 0.0));
    EXPECT_EQ(m.log.events(),
              (std::vector<testkit::RecordedEvent>{
                  {0, "An update of the pressure factorisation failed; factorising the matrix again."}}));
}

TEST(DarcyUpdatePath, FinishesAPartialSolveOnDemandAndAfterAFailedSolve) {
    auto mesh =
        testmesh::shellGrid(8, 4, testmesh::distorted(8, 4, 0, 1.0, 0.2), false, testmesh::isotropic(1.0));
    const auto step = testmesh::step(mesh.get(), 1.0, -2.0);
    const std::vector<int> gate = nodesWhere(*mesh, [](const Vector3D& p) { return p.x == 0.0; });
    // 10 at first, 20 later, then a value that is no number: that solve fails.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The times used below are 1.5 and 3.0, where the table gives 20, and 7.0, which lies past the
    // last row and gives NaN.
    brtm::fem::VariableBoundaryCondition inlet(
        brtm::fem::AmplitudeTable{{0.0, 10.0}, {1.0, 20.0}, {5.0, 20.0}, {6.0, nan}}, DegreesOfFreedom(gate));
    testkit::RecordingLogger log;
    DarcySolver solver(&log, step.get(), mesh.get(), &inlet);
    ASSERT_TRUE(solver.initialise());
    // Computes the reference with a new solver at the inlet's current time, so it must be called
    // before setTime moves on. It returns a copy because the solver ends with the call, and uses
    // EXPECT because ASSERT needs a function returning void.
    const auto penalty = [&](const DegreesOfFreedom& free) {
        DarcySolver reference(nullptr, step.get(), mesh.get(), &inlet);
        EXPECT_TRUE(reference.initialise());
        EXPECT_TRUE(reference.solvePressureByPenalty(free));
        return arma::vec(reference.pressure());
    };
    ASSERT_TRUE(solver.solvePressure(
        DegreesOfFreedom(nodesWhere(*mesh, [](const Vector3D& p) { return p.x > 0.0 && p.x < 2.5; }))));

    // Two more columns free; only the nodes of column 4 are asked for.
    inlet.setTime(1.5);
    const std::vector<int> more = nodesWhere(*mesh, [](const Vector3D& p) { return p.x > 2.5 && p.x < 4.5; });
    const std::vector<int> needed =
        nodesWhere(*mesh, [](const Vector3D& p) { return p.x > 3.5 && p.x < 4.5; });
    // Frees columns 3 and 4 but asks for column 4 alone. Pressures elsewhere are not to be relied
    // on until completePressure() has run, so the loop below checks just the needed nodes.
    ASSERT_TRUE(solver.solvePressureFreeing(more, &needed));
    const arma::vec expected = penalty(solver.freeNodes());
    for (const int i : needed)
        EXPECT_NEAR(solver.pressure()(arma::uword(i)), expected(arma::uword(i)), 1e-12 * 20.0)
            << "node " << i;
    // Finishes the remaining nodes of the same solve, after which the whole vector must match the
    // reference.
    ASSERT_TRUE(solver.completePressure());
    EXPECT_LT(arma::norm(solver.pressure() - expected, "inf"), 1e-12 * 20.0);
    EXPECT_TRUE(solver.completePressure()) << "nothing left to do";

    // A partial solve, then one that fails: the partial one is made again, completely.
    const std::vector<int> column5 =
        nodesWhere(*mesh, [](const Vector3D& p) { return p.x > 4.5 && p.x < 5.5; });
    ASSERT_TRUE(solver.solvePressureFreeing(column5, &column5));
    // Taken while the inlet still gives 20. After setTime(7.0) the reference solver would itself
    // run into the NaN.
    const arma::vec lastGood = penalty(solver.freeNodes());
    inlet.setTime(7.0);
    const std::vector<int> column6 =
        nodesWhere(*mesh, [](const Vector3D& p) { return p.x > 5.5 && p.x < 6.5; });
    // The NaN is reported as inconsistent input, not as the numerical failure that a singular
    // matrix gives.
    EXPECT_FALSE(solver.solvePressureFreeing(column6, &column6));
    EXPECT_EQ(solver.lastError(), brtm::mtr::kInputInconsistent);
    // Must yield the complete pressure of the last good solve, with the inlet at 20 and column 6
    // not yet free, even though the inlet holds NaN at this moment.
    ASSERT_TRUE(solver.completePressure());
    EXPECT_LT(arma::norm(solver.pressure() - lastGood, "inf"), 1e-12 * 20.0);

    // The next good solve takes the factor, made again for the earlier free set, to the new one.
    inlet.setTime(3.0);
    // No new nodes are named, yet the free set must now reach column 6: the nodes given to the
    // failed call stay in it. The size check below, against all nodes with 0 < x < 6.5, confirms
    // this.
    ASSERT_TRUE(solver.solvePressureFreeing({}, nullptr));
    EXPECT_LT(arma::norm(solver.pressure() - penalty(solver.freeNodes()), "inf"), 1e-12 * 20.0);
    const std::vector<int> six = nodesWhere(*mesh, [](const Vector3D& p) { return p.x > 0.0 && p.x < 6.5; });
    EXPECT_EQ(solver.freeNodes().size(), six.size());
    EXPECT_TRUE(log.events().empty());
}

// A distorted mesh of each element kind filled from a corner: its nodes freed a few at a time in the
// order of their distance from the inlet, the inlet pressure and the viscosity changing on the way.
struct UpdateCase {
    const char* name;
    // Called once per case inside the test, so capturing h by reference is enough.
    std::function<std::unique_ptr<brtm::mesh::Mesh>()> make;
};

TEST(DarcyUpdatePath, GivesThePenaltyPressureAsTheFreeSetGrows) {
    const double h = 0.01;
    const UpdateCase cases[] = {
        {"Tria3",
         [&] {
             return testmesh::shellGrid(9, 7, testmesh::distorted(9, 7, 0, h, 0.25), true,
                                        testmesh::isotropic(1e-10), 0.004);
         }},
        {"Quad4",
         [&] {
             // An anisotropic tensor with a coupling term, so this case does not rest on equal
             // permeability in all directions.
             return testmesh::shellGrid(9, 7, testmesh::distorted(9, 7, 0, h, 0.25), false,
                                        {1e-10, 3e-11, 1e-11, 2e-10, 0, 0}, 0.004);
         }},
        {"Tetra4",
         [&] {
             return testmesh::solidGrid(4, 3, 3, testmesh::distorted(4, 3, 3, h, 0.2), true,
                                        testmesh::isotropic(1e-10));
         }},
        {"Hexa8",
         [&] {
             return testmesh::solidGrid(5, 4, 3, testmesh::distorted(5, 4, 3, h, 0.2), false,
                                        testmesh::isotropic(1e-10));
         }},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = c.make();
        const auto step = testmesh::step(mesh.get(), 0.1);
        std::vector<int> gate;
        // For the shells this is the single node at the origin; for the solids it is the whole
        // edge x = y = 0 along z.
        for (const int i : nodesWhere(*mesh, [](const Vector3D& p) { return p.x == 0.0 && p.y == 0.0; }))
            gate.push_back(i);
        brtm::fem::VariableBoundaryCondition inlet(brtm::fem::AmplitudeTable{{0.0, 1e5}, {10.0, 3e5}},
                                                   DegreesOfFreedom(gate));
        testkit::RecordingLogger logger;
        DarcySolver updated(&logger, step.get(), mesh.get(), &inlet);
        ASSERT_TRUE(updated.initialise());
        // Every other node in the order of its distance from the inlet corner.
        std::vector<int> order;
        for (std::size_t i = 0; i < mesh->nodeCount(); ++i)
            if (!inlet.contains(int(i)))
                order.push_back(int(i));
        // The sort is stable, so nodes at equal distance stay in index order and the sequence of
        // free sets is the same on each run.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return position(*mesh, std::size_t(a)).length() < position(*mesh, std::size_t(b)).length();
        });
        std::size_t next = 0, solves = 0;
        double time = 0.0, viscosity = 0.1;
        while (next < order.size()) {
            std::vector<int> newlyFree;
            // The batches have 1, 2, 3, 1, 2, 3 ... nodes, so updates by one row and by several
            // both occur. The second condition cuts the last batch short when the nodes run out.
            for (std::size_t k = 0; k < 1 + solves % 3 && next < order.size(); ++k)
                newlyFree.push_back(order[next++]);
            time += 0.4;
            inlet.setTime(time);
            // Holds at solves 3, 7, 11 and so on, with the factors 1.5 and 0.7 in turn: 0.1
            // becomes 0.15 and then 0.105.
            if (solves % 4 == 3) {
                const double later = viscosity * (solves % 8 == 3 ? 1.5 : 0.7);
                // The matrix is proportional to 1 / viscosity, so going from 0.1 to 0.15
                // multiplies it by 2/3. The step of this solver keeps its first viscosity; the
                // change reaches the solver through this call alone.
                updated.scaleMatrix(viscosity / later);
                viscosity = later;
            }
            ASSERT_TRUE(updated.solvePressureFreeing(newlyFree)) << "solve " << solves;
            ++solves;

            // The penalty solve of a matrix assembled afresh, at the viscosity of the moment.
            const auto now = testmesh::step(mesh.get(), viscosity);
            DarcySolver penalty(nullptr, now.get(), mesh.get(), &inlet);
            ASSERT_TRUE(penalty.initialise());
            // Takes the free set from the updated solver, so both solve for the same unknowns. The
            // inlet is shared and thus stands at the same time.
            ASSERT_TRUE(penalty.solvePressureByPenalty(updated.freeNodes()));
            const double scale = arma::norm(penalty.pressure(), "inf");
            // The factor is carried from solve to solve, so this bound also limits the error that
            // builds up over the whole chain of updates.
            ASSERT_LT(arma::norm(updated.pressure() - penalty.pressure(), "inf"), 1e-9 * scale)
                << "solve " << solves << ", " << next << " nodes free";
        }
        // All nodes outside the inlet have become free by the end, so the chain ran to the full
        // mesh.
        EXPECT_EQ(updated.freeNodes().size(), order.size());
        EXPECT_TRUE(logger.events().empty()) << "every solve updated the one factor";
    }
}

TEST(DarcySolver, NaNViscosityAssemblesAMatrixThatIsRefused) {
    auto mesh = testmesh::shellGrid(3, 1, testmesh::regular(1, 1, 0), false, testmesh::isotropic(1.0));
    // The grid has two rows of four nodes. Nodes 0 and 4 are the inlet, 1, 2, 5 and 6 are free,
    // and 3 and 7 are left at vacuum.
    Problem problem(std::move(mesh), std::numeric_limits<double>::quiet_NaN(), 0.0, {{0, 1.0}, {4, 1.0}});
    // Assembly does not judge the values: NaN goes into the matrix and is refused at the solve.
    // Node 1 then still has the vacuum value 0 from the start.
    ASSERT_TRUE(problem.solver->initialise());
    EXPECT_FALSE(problem.solver->solvePressure(DegreesOfFreedom({1, 2, 5, 6})));
    EXPECT_EQ(problem.solver->pressure()(1), 0.0);
}

} // namespace
