// The sparse matrix against dense arithmetic: pattern, scatter, products, submatrices, moves and
// the direct solves, including their refusal of singular, indefinite and non-finite systems.
#include "DenseSparse.h"
#include "TestMeshes.h"

#include <brtm/fem/Assembly.h>
#include <brtm/fem/PressureElements.h>
#include <brtm/mtr/FactorisedMatrix.h>
#include <brtm/mtr/ParallelLoops.h>
#include <brtm/mtr/Sparse.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using brtm::mtr::AlignedArray;
using brtm::mtr::FactorisedMatrix;
using brtm::mtr::Sparse;
using densesparse::fromDense;

// Small matrices and generated meshes are pushed through pattern building, assembly, products,
// extraction and factorisation, and the results are compared with Armadillo's dense answers or
// with values worked out by hand. Type 2 matrices store just the upper triangle with the diagonal,
// while type 11 matrices store both triangles; many expectations follow from that difference.
// Assembly needs a pattern built first, because element matrices are added into existing entries.
// A kept factorisation has its own order: create, check the error, solve, and refactorise after
// the values of the matrix change.
arma::mat toDense(const Sparse<double>& a) {
    // Positions without a stored entry stay zero. For a type 2 matrix that includes everything
    // below the diagonal, so expected matrices are written as upper triangles and not as full
    // symmetric ones.
    arma::mat out(a.rows(), a.columns(), arma::fill::zeros);
    for (std::uint64_t r = 0; r < a.rows(); ++r)
        for (std::int32_t k = a.rowStarts()[r]; k < a.rowStarts()[r + 1]; ++k)
            out(r, a.columnIndices()[k]) = a.values()[k];
    return out;
}

// Lists the column indices of each row in stored order, so a comparison also catches columns that
// are present but unsorted.
std::vector<std::vector<int>> rowsOf(const Sparse<double>& a) {
    std::vector<std::vector<int>> rows(a.rows());
    for (std::uint64_t r = 0; r < a.rows(); ++r)
        rows[r].assign(a.columnIndices() + a.rowStarts()[r], a.columnIndices() + a.rowStarts()[r + 1]);
    return rows;
}

// A random sparse symmetric positive definite matrix (diagonally dominant).
arma::mat randomSpd(arma::uword n, unsigned seed) {
    // A fixed seed makes each matrix reproducible from its size and seed.
    arma::arma_rng::set_seed(seed);
    arma::sp_mat pattern = arma::sprandu<arma::sp_mat>(n, n, 0.05);
    arma::mat a(pattern);
    a = 0.5 * (a + a.t());
    // The row sum includes the diagonal itself, so each diagonal entry exceeds the sum of the
    // other magnitudes in its row by at least 1. With symmetry this puts every eigenvalue at 1 or
    // above.
    a.diag() += arma::sum(arma::abs(a), 1) + 1.0;
    return a;
}

TEST(SparsityPattern, OneTriangleAndTwoTriangles) {
    testmesh::MeshBuilder one;
    for (int i = 0; i < 3; ++i)
        one.addNode(i, i * i, 0);
    one.addElement<brtm::mesh::Tria3>(std::array{0, 1, 2});
    auto mesh = one.finish(1, testmesh::isotropic(1));
    Sparse<double> pattern;
    ASSERT_TRUE(brtm::fem::buildSparsityPattern(*mesh, pattern));
    EXPECT_EQ(pattern.type(), 2);
    // Three mutually connected nodes give nine pairs, of which the upper triangle with its
    // diagonal keeps six.
    EXPECT_EQ(pattern.nonZeros(), 6u);
    EXPECT_EQ(rowsOf(pattern), (std::vector<std::vector<int>>{{0, 1, 2}, {1, 2}, {2}}));

    testmesh::MeshBuilder two;
    for (int i = 0; i < 4; ++i)
        two.addNode(i % 2, i / 2, 0);
    two.addElement<brtm::mesh::Tria3>(std::array{0, 1, 2});
    two.addElement<brtm::mesh::Tria3>(std::array{1, 3, 2});
    mesh = two.finish(1, testmesh::isotropic(1));
    // The pattern object is reused: building again must replace the three-row pattern, not extend
    // it.
    ASSERT_TRUE(brtm::fem::buildSparsityPattern(*mesh, pattern));
    // The triangles share the edge between nodes 1 and 2. Nodes 0 and 3 have no element in common,
    // so row 0 has no column 3.
    EXPECT_EQ(rowsOf(pattern), (std::vector<std::vector<int>>{{0, 1, 2}, {1, 2, 3}, {2, 3}, {3}}));
    EXPECT_EQ(pattern.rows(), 4u);
    // Values start at zero because assembly adds to them.
    EXPECT_EQ(pattern.values()[0], 0.0);
}

TEST(Scatter, SymmetricMatrixKeepsTheUpperTriangleOfTheElementMatrix) {
    // The nodes lie on one line, which does not matter here: the element matrix is given by hand,
    // so just the connectivity counts.
    testmesh::MeshBuilder b;
    for (int i = 0; i < 3; ++i)
        b.addNode(i, 0, 0);
    // Nodes listed out of order: local row 0 is global row 2.
    b.addElement<brtm::mesh::Tria3>(std::array{2, 0, 1});
    auto mesh = b.finish(1, testmesh::isotropic(1));
    Sparse<double> a;
    ASSERT_TRUE(brtm::fem::buildSparsityPattern(*mesh, a));
    // Nine different, unsymmetric values show which entry went where. Global (0, 2) is local (1,
    // 0) and receives 4, while its mirror, the 2 at local (0, 1), falls below the diagonal and is
    // dropped.
    const arma::mat ke{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    brtm::fem::scatterElementMatrix(*mesh->element(0), ke, a);
    // Global (r, c) = K_e(local of r, local of c) with local(0) = 1, local(1) = 2, local(2) = 0.
    const arma::mat expected{{5, 6, 4}, {0, 9, 7}, {0, 0, 1}};
    EXPECT_TRUE(arma::approx_equal(toDense(a), expected, "absdiff", 0.0));
    // The parallel assembly adds up the same entries.
    Sparse<double> assembled;
    ASSERT_TRUE(brtm::fem::buildSparsityPattern(*mesh, assembled));
    brtm::fem::assembleElementMatrices(
        *mesh,
        [&ke](const brtm::mesh::IElement&, arma::mat& out) {
            out = ke;
            return true;
        },
        assembled);
    EXPECT_TRUE(arma::approx_equal(toDense(assembled), expected, "absdiff", 0.0));
}

// The parallel assembly sums each entry in the order of a sequential scatter in element order: the
// result is the same to the last bit, whatever the thread count. The mesh is large enough for the
// loops over nodes and elements to run in parallel.
TEST(Assembly, ParallelAssemblyEqualsTheSequentialScatterBitForBit) {
    auto mesh = testmesh::shellGrid(60, 40, testmesh::distorted(60, 40, 0, 0.3, 0.25), true,
                                    testmesh::isotropic(2.0));
    // Without this guard a smaller mesh would let the test pass while comparing two sequential
    // runs.
    ASSERT_TRUE(brtm::mtr::worthParallel(std::int64_t(mesh->nodeCount())));
    // The prototype and the step are captured by reference and used from the parallel loop, so
    // buildStiffness must not change shared state.
    const brtm::fem::C2D3P prototype;
    const auto step = testmesh::step(mesh.get(), 0.7);
    Sparse<double> sequential, parallel;
    ASSERT_TRUE(brtm::fem::buildSparsityPattern(*mesh, sequential));
    ASSERT_TRUE(brtm::fem::buildSparsityPattern(*mesh, parallel));
    for (std::size_t e = 0; e < mesh->elementCount(); ++e) {
        arma::mat ke;
        ASSERT_TRUE(prototype.buildStiffness(*mesh->element(e), *step, ke));
        brtm::fem::scatterElementMatrix(*mesh->element(e), ke, sequential);
    }
    brtm::fem::assembleElementMatrices(
        *mesh,
        [&](const brtm::mesh::IElement& element, arma::mat& ke) {
            return prototype.buildStiffness(element, *step, ke);
        },
        parallel);
    // Guards the length of the byte comparison below. Floating-point addition is not associative,
    // so equal bytes show that the order of the sums was kept, which a tolerance would hide.
    ASSERT_EQ(parallel.nonZeros(), sequential.nonZeros());
    EXPECT_EQ(std::memcmp(parallel.values(), sequential.values(), sequential.nonZeros() * sizeof(double)), 0);
    // Every row of the full matrix sums to zero: constants are in its null space.
    const std::vector<double> ones(mesh->nodeCount(), 1.0);
    // Only half of the matrix is stored, so the product must also apply the mirrored entries; the
    // stored rows alone would not sum to zero.
    const AlignedArray<double> sums = parallel.multiply(ones.data());
    for (const double s : sums)
        EXPECT_NEAR(s, 0.0, 1e-13);
}

TEST(SparseMultiply, SymmetricAndGeneralProductsMatchDenseOnBothSidesOfOneHundred) {
    for (const arma::uword n : {100u, 101u, 257u}) {
        const arma::mat a = randomSpd(n, static_cast<unsigned>(n));
        const arma::vec x = arma::linspace(-1.0, 2.0, n);
        const arma::vec expected = a * x;
        const Sparse<double> symmetric = fromDense(a, 2);
        const AlignedArray<double> y = symmetric.multiply(x.memptr());
        ASSERT_EQ(y.size(), n);
        for (arma::uword i = 0; i < n; ++i)
            EXPECT_NEAR(y[i], expected(i), 1e-12 * arma::abs(expected).max()) << n;

        arma::mat general = a;
        // A change on one side of the diagonal makes the matrix unsymmetric. As x ends at 2, the
        // first result grows by 6 and the last stays the same; a product that mirrored the entry
        // would alter the last one too.
        general(0, n - 1) += 3.0;
        const arma::vec expectedGeneral = general * x;
        const AlignedArray<double> z = fromDense(general, 11).multiply(x.memptr());
        for (arma::uword i = 0; i < n; ++i)
            EXPECT_NEAR(z[i], expectedGeneral(i), 1e-12 * arma::abs(expectedGeneral).max()) << n;
    }
}

TEST(SparseSubmatrix, KeepsTypeForIdenticalListsAndReadsMirrorsOtherwise) {
    const arma::mat a{{4, 1, 2, 0}, {1, 5, 0, 3}, {2, 0, 6, 1}, {0, 3, 1, 7}};
    const Sparse<double> s = fromDense(a, 2);
    // Equal row and column lists keep the result symmetric, so it stays type 2 and stores three
    // entries: 4, 2 and 6.
    const Sparse<double> same = s.submatrix({0, 2}, {0, 2});
    EXPECT_EQ(same.type(), 2);
    EXPECT_EQ(same.nonZeros(), 3u);
    EXPECT_TRUE(arma::approx_equal(toDense(same), arma::mat{{4, 2}, {0, 6}}, "absdiff", 0.0));

    // Entry (2, 0) lies below the diagonal and is not stored, so its value 2 has to come from (0,
    // 2). Differing lists give a general matrix.
    const Sparse<double> mirror = s.submatrix({2}, {0});
    EXPECT_EQ(mirror.type(), 11);
    EXPECT_EQ(mirror.nonZeros(), 1u);
    EXPECT_EQ(mirror.values()[0], 2.0);

    // Rows follow the order of the list, not ascending order: row 3 comes first, and its entry in
    // column 1 is read from the stored (1, 3).
    const Sparse<double> block = s.submatrix({3, 1}, {0, 1, 2});
    EXPECT_EQ(block.type(), 11);
    EXPECT_TRUE(arma::approx_equal(toDense(block), arma::mat{{0, 3, 1}, {1, 5, 0}}, "absdiff", 0.0));
    // Here (0, 2) is 2 and (2, 0) is 5, so mirroring a general matrix by mistake would show.
    const arma::mat g{{1, 0, 2}, {0, 3, 4}, {5, 6, 0}};
    EXPECT_TRUE(arma::approx_equal(toDense(fromDense(g, 11).submatrix({2, 0}, {2, 0})),
                                   arma::mat{{0, 5}, {2, 1}}, "absdiff", 0.0));
}

TEST(SparseMatrix, DefaultMoveScaleAndFill) {
    Sparse<double> empty;
    EXPECT_EQ(empty.type(), 11);
    EXPECT_EQ(empty.rows(), 0u);
    // Even an empty matrix has one readable element in each array, and its row starts begin with
    // 0.
    EXPECT_EQ(empty.values()[0], 0.0);
    EXPECT_EQ(empty.rowStarts()[0], 0);
    EXPECT_EQ(empty.columnIndices()[0], 0);

    Sparse<double> a = fromDense(arma::mat{{2, 1}, {1, 3}}, 2);
    const double* values = a.values();
    empty.moveFrom(a);
    // The same address proves that the storage changed hands without a copy. The source is left
    // with a null value pointer and must not be read through it.
    EXPECT_EQ(empty.values(), values);
    EXPECT_EQ(empty.type(), 2);
    EXPECT_EQ(a.values(), nullptr);
    // Moving a matrix into itself must leave it intact instead of releasing its own storage.
    empty.moveFrom(empty);
    EXPECT_EQ(empty.values(), values);
    empty.scale(0.5);
    EXPECT_TRUE(arma::approx_equal(toDense(empty), arma::mat{{1, 0.5}, {0, 1.5}}, "absdiff", 0.0));
    // find returns a position in the value array, or -1 for an entry that is not stored. It does
    // not mirror, so (1, 0) is missing although (0, 1) sits at position 1.
    EXPECT_EQ(empty.find(1, 0), -1);
    EXPECT_EQ(empty.find(0, 1), 1);
    empty.fill(0.0);
    EXPECT_EQ(toDense(empty).max(), 0.0);
}

TEST(SparseSolve, SymmetricAndGeneralSystemsMatchDenseSolutions) {
    const arma::mat a = randomSpd(300, 7);
    const arma::vec b = arma::linspace(1.0, 3.0, 300);
    const arma::vec expected = arma::solve(a, b);
    // solve overwrites the right-hand side with the solution, so it works on a copy and b stays
    // usable for the dense reference.
    arma::vec x = b;
    ASSERT_EQ(fromDense(a, 2).solve(0, x.memptr()), 0);
    EXPECT_LT(arma::norm(x - expected, "inf"), 1e-12 * arma::norm(expected, "inf"));

    arma::mat g = a;
    // Neither change is mirrored, so the system is no longer symmetric and needs type 11.
    g(3, 100) += 2.0;
    g(200, 7) -= 1.5;
    const arma::vec expectedGeneral = arma::solve(g, b);
    arma::vec y = b;
    ASSERT_EQ(fromDense(g, 11).solve(0, y.memptr()), 0);
    EXPECT_LT(arma::norm(y - expectedGeneral, "inf"), 1e-12 * arma::norm(expectedGeneral, "inf"));
}

TEST(FactorisedMatrix, RefactorisesAfterTheValuesChange) {
    const arma::mat a = randomSpd(120, 3);
    Sparse<double> s = fromDense(a, 2);
    auto f = FactorisedMatrix::create(0, s);
    ASSERT_EQ(f->error(), 0);
    arma::vec b = arma::ones(120);
    ASSERT_EQ(f->solve(0, b.memptr()), 0);
    EXPECT_LT(arma::norm(a * b - arma::ones(120), "inf"), 1e-12);
    // The factorisation refers to s and reads its values again in refactorise, so s must outlive
    // it. With stale factors the solution would be four times too large and the residual below
    // would be 3 instead of 0.
    s.scale(4.0);
    ASSERT_EQ(f->refactorise(0), 0);
    arma::vec c = arma::ones(120);
    ASSERT_EQ(f->solve(0, c.memptr()), 0);
    EXPECT_LT(arma::norm(4.0 * a * c - arma::ones(120), "inf"), 1e-12);
}

// Every refused system gives a non-zero code, leaves the right-hand side of a kept factorisation
// as it was, and the solver recovers once the values are good again.
TEST(FactorisedMatrix, RefusesSingularIndefiniteAndNonFiniteSystems) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const arma::mat laplacian{{1, -1, 0}, {-1, 2, -1}, {0, -1, 1}}; // singular: constants
    // This matrix and the negative identity are both invertible; they are refused because type 2
    // requires positive definiteness.
    const arma::mat indefinite{{2, 1, 0}, {1, -3, 1}, {0, 1, 2}};
    const arma::mat negative = -arma::eye(3, 3);
    const arma::mat withNan{{2, nan, 0}, {nan, 2, 0}, {0, 0, 2}};
    const arma::mat withInf{{inf, 0, 0}, {0, 2, 0}, {0, 0, 2}};
    for (const arma::mat* a : {&laplacian, &indefinite, &negative, &withNan, &withInf}) {
        // Built afresh for each matrix, so no case depends on what an earlier call left behind.
        arma::vec b{1, 2, 3};
        EXPECT_NE(fromDense(*a, 2).solve(0, b.memptr()), 0) << *a;
    }
    // A singular general matrix goes to the LU solver.
    arma::vec b{1, 2, 3};
    EXPECT_NE(fromDense(arma::mat{{1, 2, 0}, {2, 4, 0}, {0, 0, 1}}, 11).solve(0, b.memptr()), 0);

    Sparse<double> s = fromDense(arma::mat{{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}}, 2);
    auto f = FactorisedMatrix::create(0, s);
    ASSERT_EQ(f->error(), 0);
    // The factorisation itself is good; the NaN in the right-hand side alone causes the refusal,
    // and the other entries keep their values.
    arma::vec rhs{1, 2, nan};
    EXPECT_NE(f->solve(0, rhs.memptr()), 0);
    EXPECT_EQ(rhs(1), 2.0);
    // The first stored value is the diagonal entry (0, 0), and a negative diagonal rules out
    // positive definiteness.
    s.values()[0] = -5.0;
    EXPECT_NE(f->refactorise(0), 0);
    arma::vec kept{1, 2, 3};
    // After a failed refactorisation, solve has to refuse too and not fall back on the earlier
    // factors.
    EXPECT_NE(f->solve(0, kept.memptr()), 0);
    EXPECT_EQ(kept(2), 3.0);
    s.values()[0] = 2.0;
    ASSERT_EQ(f->refactorise(0), 0);
    // The refused call left kept at {1, 2, 3}, so it serves as the right-hand side here. The first
    // row of the inverse is (3, 2, 1) / 4, giving (3 + 4 + 3) / 4 = 2.5.
    ASSERT_EQ(f->solve(0, kept.memptr()), 0);
    EXPECT_NEAR(kept(0), 2.5, 1e-14);
}

TEST(FactorisedMatrix, RefusesUnsupportedTypesAndEmptyMatrices) {
    // create returns an object even when it rejects the matrix, so callers must look at error()
    // before they solve.
    EXPECT_EQ(FactorisedMatrix::create(0, fromDense(arma::eye(2, 2), 3))->error(),
              brtm::mtr::kInputInconsistent);
    EXPECT_EQ(FactorisedMatrix::create(0, Sparse<double>())->error(), brtm::mtr::kInputInconsistent);
}

} // namespace
