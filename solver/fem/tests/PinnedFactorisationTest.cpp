// The pinned-row factorisation against dense solves of the reduced system K_ff x_f = -K_fp p_p: a
// factorisation, rows freed and pinned one by one, a uniform scale, and the refusal of matrices that
// are not positive definite on their free rows, whether they come in by a factorisation or by an
// update.
#include "TestMeshes.h"

#include "DenseSparse.h"

#include <brtm/fem/BoundaryConditions.h>
#include <brtm/fem/DarcySolver.h>
#include <brtm/mtr/PinnedFactorisation.h>
#include <brtm/mtr/Sparse.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using brtm::mtr::AlignedArray;
using brtm::mtr::PinnedFactorisation;
using brtm::mtr::Sparse;

// The upper triangle of a symmetric dense matrix, every diagonal entry stored.
Sparse<double> upperOf(const arma::mat& a) {
    return densesparse::fromDense(a, brtm::mtr::kSymmetricPositiveDefinite);
}

arma::mat denseOf(const Sparse<double>& a) {
    arma::mat out(a.rows(), a.columns(), arma::fill::zeros);
    for (std::uint64_t r = 0; r < a.rows(); ++r)
        for (std::int32_t k = a.rowStarts()[r]; k < a.rowStarts()[r + 1]; ++k) {
            out(r, a.columnIndices()[k]) = a.values()[k];
            out(a.columnIndices()[k], r) = a.values()[k];
        }
    return out;
}

// x with the pinned values in the pinned rows and K_ff \ (-K_fp p_p) in the free ones.
arma::vec reducedSolution(const arma::mat& k, const std::vector<std::uint8_t>& free, const arma::vec& p) {
    std::vector<arma::uword> f, q;
    for (arma::uword i = 0; i < free.size(); ++i)
        (free[i] ? f : q).push_back(i);
    arma::vec x = p;
    if (f.empty())
        return x;
    const arma::uvec fi(f), qi(q);
    const arma::vec rhs =
        q.empty() ? arma::vec(f.size(), arma::fill::zeros) : arma::vec(-k.submat(fi, qi) * p.elem(qi));
    x.elem(fi) = arma::solve(arma::mat(k.submat(fi, fi)), rhs);
    return x;
}

// The pressure matrix of a distorted mesh of quadrilaterals (9 x 7 nodes).
struct PressureMatrix {
    std::unique_ptr<brtm::mesh::Mesh> mesh =
        testmesh::shellGrid(8, 6, testmesh::distorted(8, 6, 0, 0.1, 0.25), false, testmesh::isotropic(2e-10));
    std::unique_ptr<brtm::fem::cv::RtmStep> step = testmesh::step(mesh.get(), 0.2);
    brtm::fem::BoundaryCondition inlet{std::vector<std::pair<int, double>>{}};
    brtm::fem::darcy::DarcySolver solver{nullptr, step.get(), mesh.get(), &inlet};

    PressureMatrix() { EXPECT_TRUE(solver.initialise()); }
    Sparse<double>& k() { return solver.matrix(); }
};

// Deterministic values in [-1, 1).
struct Sequence {
    std::uint64_t state = 12345;
    double next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return double(state >> 11) / double(1ull << 52) - 1.0;
    }
};

void expectSolution(PinnedFactorisation& f, const arma::mat& k, const arma::vec& pinned, const char* when) {
    std::vector<double> p(pinned.begin(), pinned.end());
    ASSERT_EQ(f.solve(p.data()), brtm::mtr::kSolverOk) << when;
    const arma::vec expected = reducedSolution(k, f.freeRows(), pinned);
    const double scale = arma::norm(expected, "inf");
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (!f.freeRows()[i])
            ASSERT_EQ(p[i], pinned(i)) << when << ": a pinned row keeps its value exactly";
        else
            ASSERT_NEAR(p[i], expected(i), 1e-11 * scale) << when << ", row " << i;
    }
}

TEST(PinnedFactorisation, FollowsRowsFreedAndPinnedOneByOne) {
    PressureMatrix m;
    const arma::mat k = denseOf(m.k());
    const std::size_t n = m.mesh->nodeCount();
    auto f = PinnedFactorisation::create(m.k());
    ASSERT_EQ(f->error(), brtm::mtr::kSolverOk);
    Sequence random;
    arma::vec pinned(n);
    for (double& v : pinned)
        v = 1e5 * random.next();
    // A third of the rows free to begin with; row 0 stays pinned, so that the pressure level is fixed.
    std::vector<std::uint8_t> free(n, 0);
    for (std::size_t i = 1; i < n; i += 3)
        free[i] = 1;
    ASSERT_EQ(f->factorise(free), brtm::mtr::kSolverOk);
    expectSolution(*f, k, pinned, "after the factorisation");
    for (int step = 0; step < 150; ++step) {
        const auto row =
            static_cast<std::int32_t>(1 + std::size_t((random.next() + 1.0) * 0.5 * double(n - 1)));
        const bool freeing = !f->freeRows()[std::size_t(row)];
        ASSERT_EQ(freeing ? f->freeRow(row) : f->pinRow(row), brtm::mtr::kSolverOk) << "step " << step;
        ASSERT_TRUE(f->factored());
        ASSERT_TRUE(f->matchesMatrix());
        expectSolution(*f, k, pinned, freeing ? "after a row was freed" : "after a row was pinned");
    }
    // Freeing an already free row, or pinning a pinned one, changes nothing.
    EXPECT_EQ(f->pinRow(0), brtm::mtr::kSolverOk);
    EXPECT_EQ(f->freeRow(-1), brtm::mtr::kInputInconsistent);
    expectSolution(*f, k, pinned, "at the end");
}

struct NotPositiveDefinite {
    const char* name;
    arma::mat matrix;
    std::vector<std::uint8_t> before; // positive definite on these rows
    std::int32_t freed;               // not positive definite once this row is freed too
};

TEST(PinnedFactorisation, AnUpdateLetsNoMatrixThatIsNotPositiveDefiniteThrough) {
    // Neumann Laplacian of a chain: singular with every row free.
    const arma::mat chain = {{1, -1, 0, 0}, {-1, 2, -1, 0}, {0, -1, 2, -1}, {0, 0, -1, 1}};
    const arma::mat indefinite = {{1, 2, 0}, {2, 1, 0}, {0, 0, 3}};
    const arma::mat negative = {{2, -1, 0}, {-1, 2, 0}, {0, 0, -1}};
    // Whichever of the two coupled rows the ordering puts first, one of the two orders gives the
    // negative pivot to the freed row, the other to a row that the update changes further down.
    const NotPositiveDefinite cases[] = {
        {"indefinite, second row freed", indefinite, {1, 0, 1}, 1},
        {"indefinite, first row freed", indefinite, {0, 1, 1}, 0},
        {"negative diagonal", negative, {1, 1, 0}, 2},
        {"singular: the last pinned row of a Neumann chain", chain, {1, 1, 1, 0}, 3},
        {"singular: an inner row of a Neumann chain", chain, {1, 0, 1, 1}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sparse<double> a = upperOf(c.matrix);
        auto f = PinnedFactorisation::create(a);
        ASSERT_EQ(f->factorise(c.before), brtm::mtr::kSolverOk);
        arma::vec pinned(c.matrix.n_rows, arma::fill::ones);
        expectSolution(*f, c.matrix, pinned, "before");

        EXPECT_EQ(f->freeRow(c.freed), brtm::mtr::kNumericalFailure);
        EXPECT_FALSE(f->factored());
        std::vector<double> p(pinned.begin(), pinned.end());
        EXPECT_NE(f->solve(p.data()), brtm::mtr::kSolverOk);
        EXPECT_EQ(p, std::vector<double>(pinned.begin(), pinned.end())) << "a refused solve leaves p";
        // A fresh factorisation refuses the same rows, and takes the sound ones again.
        std::vector<std::uint8_t> after = c.before;
        after[std::size_t(c.freed)] = 1;
        EXPECT_EQ(f->factorise(after), brtm::mtr::kNumericalFailure);
        ASSERT_EQ(f->factorise(c.before), brtm::mtr::kSolverOk);
        expectSolution(*f, c.matrix, pinned, "factorised again");
    }
}

TEST(PinnedFactorisation, PinningRowsKeepsTheRestExact) {
    PressureMatrix m;
    const arma::mat k = denseOf(m.k());
    const std::size_t n = m.mesh->nodeCount();
    auto f = PinnedFactorisation::create(m.k());
    std::vector<std::uint8_t> free(n, 1);
    free[0] = 0;
    ASSERT_EQ(f->factorise(free), brtm::mtr::kSolverOk);
    arma::vec pinned(n, arma::fill::zeros);
    pinned(0) = 3.0;
    for (std::size_t i = n - 1; i > 0; i -= 7) {
        pinned(i) = -1.0;
        ASSERT_EQ(f->pinRow(std::int32_t(i)), brtm::mtr::kSolverOk);
        expectSolution(*f, k, pinned, "pinned");
        if (i < 7)
            break;
    }
}

TEST(PinnedFactorisation, FollowsAUniformScaleAndNoticesAnyOtherChange) {
    PressureMatrix m;
    const std::size_t n = m.mesh->nodeCount();
    auto f = PinnedFactorisation::create(m.k());
    std::vector<std::uint8_t> free(n, 0);
    for (std::size_t i = 2; i < n; i += 2)
        free[i] = 1;
    ASSERT_EQ(f->factorise(free), brtm::mtr::kSolverOk);
    arma::vec pinned(n, arma::fill::zeros);
    pinned(0) = 1e5;
    expectSolution(*f, denseOf(m.k()), pinned, "before the scale");

    m.k().scale(7.5);
    ASSERT_TRUE(f->followScale(7.5));
    EXPECT_TRUE(f->matchesMatrix());
    // Rows freed after the scale are taken back to the factor's scale.
    ASSERT_EQ(f->freeRow(3), brtm::mtr::kSolverOk);
    ASSERT_EQ(f->freeRow(5), brtm::mtr::kSolverOk);
    expectSolution(*f, denseOf(m.k()), pinned, "after the scale");

    for (const double bad :
         {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(f->followScale(bad)) << bad;
    EXPECT_TRUE(f->matchesMatrix());
    m.k().scale(-1.0);
    EXPECT_FALSE(f->matchesMatrix()) << "a scale the factor did not follow";
    m.k().scale(-1.0);
    EXPECT_TRUE(f->matchesMatrix());
    m.k().values()[4] *= 1.5;
    EXPECT_FALSE(f->matchesMatrix()) << "one value changed";
}

TEST(PinnedFactorisation, RefusesValuesThatAreNotFinite) {
    PressureMatrix m;
    const std::size_t n = m.mesh->nodeCount();
    auto f = PinnedFactorisation::create(m.k());
    std::vector<std::uint8_t> free(n, 1);
    free[0] = 0;
    ASSERT_EQ(f->factorise(free), brtm::mtr::kSolverOk);
    std::vector<double> p(n, 0.0);
    p[0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(f->solve(p.data()), brtm::mtr::kInputInconsistent);
    EXPECT_TRUE(std::isnan(p[0]));
    EXPECT_EQ(p[1], 0.0);

    const double kept = m.k().values()[1];
    m.k().values()[1] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(f->factorise(free), brtm::mtr::kInputInconsistent);
    m.k().values()[1] = kept;
    ASSERT_EQ(f->factorise(std::vector<std::uint8_t>(n, 0)), brtm::mtr::kSolverOk);
    // A row freed with a value that is not finite.
    m.k().values()[m.k().find(1, 1)] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(f->freeRow(1), brtm::mtr::kInputInconsistent);
    EXPECT_FALSE(f->factored());
}

TEST(PinnedFactorisation, RefusesMatricesItCannotFactorise) {
    const arma::mat a = {{2, 1}, {1, 2}};
    Sparse<double> general = upperOf(a);
    Sparse<double> typed(AlignedArray<double>(3), AlignedArray<std::int32_t>(3),
                         AlignedArray<std::int32_t>(3), 2, 2, brtm::mtr::kGeneral);
    EXPECT_EQ(PinnedFactorisation::create(typed)->error(), brtm::mtr::kInputInconsistent);
    EXPECT_EQ(PinnedFactorisation::create(Sparse<double>())->error(), brtm::mtr::kInputInconsistent);
    auto f = PinnedFactorisation::create(general);
    EXPECT_EQ(f->error(), brtm::mtr::kSolverOk);
    EXPECT_FALSE(f->factored());
    double p[2] = {1.0, 2.0};
    EXPECT_NE(f->solve(p), brtm::mtr::kSolverOk) << "nothing factorised yet";
    EXPECT_EQ(f->factorise({1}), brtm::mtr::kInputInconsistent) << "a free set of the wrong size";
}

} // namespace
