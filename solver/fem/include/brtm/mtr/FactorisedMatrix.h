// A kept factorisation of one sparse matrix for repeated solves: Cholesky (LL') for the symmetric
// positive definite type, LU for the general type. The ordering and symbolic analysis are done once,
// by create; refactorise redoes only the numeric factorisation after the values have changed.
#pragma once

#include <brtm/mtr/Sparse.h>

#include <cstdint>
#include <memory>

namespace brtm::mtr {

class FactorisedMatrix {
public:
    // Analysis and factorisation. The matrix is borrowed: it must stay alive, with the same
    // pattern, while the factorisation exists. The result is never null; error() tells whether it
    // may be used.
    static std::unique_ptr<FactorisedMatrix> create(int messageLevel, const Sparse<double>& matrix);
    // Releases the solver's memory.
    ~FactorisedMatrix();
    FactorisedMatrix(const FactorisedMatrix&) = delete;
    FactorisedMatrix& operator=(const FactorisedMatrix&) = delete;

    // The code of the last analysis or factorisation (0 on success).
    std::int32_t error() const { return error_; }
    std::int32_t type() const { return type_; }
    std::int32_t size() const { return n_; }
    // Numeric factorisation of the matrix's current values over the kept analysis.
    std::int32_t refactorise(int messageLevel);
    // Solves with v (size() values) as right-hand side; on 0, v holds the solution. A failed
    // factorisation, a right-hand side or solution that is not finite give a code and leave v as
    // it was.
    std::int32_t solve(int messageLevel, double* v);
    // A Cholesky pivot below this fraction of its row's diagonal counts as zero: the matrix is
    // numerically singular. Rounding leaves singular pressure matrices at 1e-15 to 1e-12 (larger
    // meshes higher); sound ones, even with element aspect and anisotropy of 100 each, stay above
    // 1e-6. A system this close to singular would have lost ten digits anyway.
    static constexpr double kPivotTolerance = 1e-10;

    struct Backend;

private:
    FactorisedMatrix(const Sparse<double>& matrix);

    const Sparse<double>* matrix_;
    std::int32_t n_ = 0;
    std::int32_t type_ = 0;
    std::int32_t error_ = kSolverOk;
    std::unique_ptr<Backend> backend_;
};

// The thread count of the run, for the parallel loops and for the BLAS under the direct solver.
void setThreadCount(int count);

} // namespace brtm::mtr
