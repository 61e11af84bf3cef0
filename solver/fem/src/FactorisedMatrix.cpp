// Kept factorisations on SuiteSparse: CHOLMOD (LL') for the symmetric positive definite type,
// UMFPACK for the general type. The upper triangle stored row by row is, read column by column,
// the lower triangle, so CHOLMOD reads our arrays in place (stype -1); UMFPACK reads the row arrays
// as the transpose and solves with it transposed.
#include "CholmodSupport.h"
#include <brtm/mtr/FactorisedMatrix.h>

#include <cholmod.h>
#include <omp.h>
#include <umfpack.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

// OpenBLAS's own thread control; its header is not on every include path.
extern "C" void openblas_set_num_threads(int count);

namespace brtm::mtr {

using cholmodsupport::allFinite;

// Keeps the factorisation of a sparse matrix so that new values or right-hand sides do not repeat
// the analysis. create() checks size and type, picks a CHOLMOD or UMFPACK backend, analyses the
// pattern once and factorises; refactorise() takes up new values on the same pattern. solve()
// replaces the right-hand side by the solution and is refused while the last recorded error
// stands. The backends refer to the matrix's own arrays, so the matrix must outlive the object and
// its pattern must not change.
struct FactorisedMatrix::Backend {
    virtual ~Backend() = default;
    virtual std::int32_t analyse(int messageLevel) = 0;
    virtual std::int32_t factorise(int messageLevel) = 0;
    virtual std::int32_t solve(int messageLevel, double* v) = 0;
};

namespace {

class CholmodBackend final : public FactorisedMatrix::Backend {
public:
    explicit CholmodBackend(const Sparse<double>& matrix) : matrix_(matrix) {
        cholmod_start(&common_);
        // Without a handler, failures are seen only through the return values and common_.status,
        // which the methods below translate.
        common_.error_handler = nullptr;
        // Simplicial LDL' accepts an indefinite matrix silently; LL' stops at the first pivot that
        // is not positive.
        common_.final_ll = 1;
        view_ = cholmodsupport::lowerView(matrix.rows(), matrix.rowStarts(), matrix.columnIndices(),
                                          matrix.values());
    }

    // The vectors and the factor are released through common_, so cholmod_finish() has to come
    // last. Those never allocated are still null, which the free functions accept.
    ~CholmodBackend() override {
        cholmod_free_dense(&x_, &common_);
        cholmod_free_dense(&y_, &common_);
        cholmod_free_dense(&e_, &common_);
        cholmod_free_factor(&factor_, &common_);
        cholmod_finish(&common_);
    }

    std::int32_t analyse(int messageLevel) override {
        setPrint(messageLevel);
        factor_ = cholmod_analyze(&view_, &common_);
        if (!factor_)
            return statusCode(kReorderingFailed);
        return kSolverOk;
    }

    std::int32_t factorise(int messageLevel) override {
        setPrint(messageLevel);
        // Cleared first, so that after any failure below solve() refuses instead of using a
        // half-made factor.
        factored_ = false;
        // The values may have been replaced since the view was made.
        view_.x = const_cast<double*>(matrix_.values());
        cholmod_factorize(&view_, factor_, &common_);
        // CHOLMOD reports a matrix that is not positive definite as a warning, which is a positive
        // status. The test for errors below looks for negative ones and would miss it, so this
        // comes first; minor < n tells that the factorisation stopped early.
        if (common_.status == CHOLMOD_NOT_POSDEF || factor_->minor < factor_->n)
            return kNumericalFailure;
        if (common_.status < CHOLMOD_OK)
            return statusCode(kInternalError);
        if (pivotCollapsed())
            return kNumericalFailure;
        factored_ = true;
        return kSolverOk;
    }

    // b is only a header around v, so the right-hand side is not copied. x_, y_ and e_ are kept
    // between calls for cholmod_solve2() to reuse as result and workspace.
    std::int32_t solve(int messageLevel, double* v) override {
        if (!factored_)
            return kNumericalFailure;
        setPrint(messageLevel);
        cholmod_dense b;
        std::memset(&b, 0, sizeof b);
        b.nrow = matrix_.rows();
        b.ncol = 1;
        b.nzmax = matrix_.rows();
        b.d = matrix_.rows();
        b.x = v;
        b.xtype = CHOLMOD_REAL;
        b.dtype = CHOLMOD_DOUBLE;
        if (!cholmod_solve2(CHOLMOD_A, factor_, &b, nullptr, &x_, nullptr, &y_, &e_, &common_))
            return statusCode(kInternalError);
        const double* x = static_cast<const double*>(x_->x);
        // Tested before the copy: on failure v still holds the right-hand side.
        if (!allFinite(x, matrix_.rows()))
            return kNumericalFailure;
        std::memcpy(v, x, matrix_.rows() * sizeof(double));
        return kSolverOk;
    }

private:
    void setPrint(int messageLevel) { common_.print = messageLevel > 0 ? 3 : 0; }

    std::int32_t statusCode(std::int32_t otherwise) const {
        return cholmodsupport::statusCode(common_, otherwise);
    }

    // A positive definite matrix in floating point can still be singular: a pivot that rounding
    // left barely above zero. Each pivot is compared with its row's diagonal entry.
    bool pivotCollapsed() const {
        const auto* perm = static_cast<const std::int32_t*>(factor_->Perm);
        const auto* lx = static_cast<const double*>(factor_->x);
        const std::int32_t n = static_cast<std::int32_t>(factor_->n);
        // Column j of the factor belongs to row perm[j] of the matrix, so the diagonal must be
        // looked up through the permutation. A diagonal entry that is not stored counts as 0, and
        // then only a pivot that is not positive fails.
        const auto check = [&](std::int32_t j, double pivot) {
            const std::int32_t row = perm ? perm[j] : j;
            const std::int64_t k = matrix_.find(row, row);
            const double diagonal = k < 0 ? 0.0 : matrix_.values()[k];
            return pivot <= FactorisedMatrix::kPivotTolerance * diagonal;
        };
        // A supernodal factor stores groups of columns as dense blocks, a simplicial one stores
        // each column by itself, so the pivots lie in different places.
        if (factor_->is_super) {
            const auto* super = static_cast<const std::int32_t*>(factor_->super);
            const auto* pi = static_cast<const std::int32_t*>(factor_->pi);
            const auto* px = static_cast<const std::int32_t*>(factor_->px);
            for (std::size_t s = 0; s < factor_->nsuper; ++s) {
                const std::int32_t rows = pi[s + 1] - pi[s];
                for (std::int32_t j = 0; j < super[s + 1] - super[s]; ++j) {
                    // Each block is stored column by column with "rows" entries per column: with 5
                    // rows, the diagonal of column 2 lies 2 + 2 * 5 = 12 places after the block's
                    // start. L holds the square root of the pivot, hence d * d.
                    const double d = lx[px[s] + j + static_cast<std::int64_t>(j) * rows];
                    if (check(super[s] + j, d * d))
                        return true;
                }
            }
            return false;
        }
        const auto* lp = static_cast<const std::int32_t*>(factor_->p);
        for (std::int32_t j = 0; j < n; ++j) {
            // The diagonal is the first entry of a simplicial column. In LL' form it is the root
            // of the pivot and is squared; in LDL' form it is the pivot itself.
            const double d = lx[lp[j]];
            if (check(j, factor_->is_ll ? d * d : d))
                return true;
        }
        return false;
    }

    const Sparse<double>& matrix_;
    cholmod_common common_;
    cholmod_sparse view_;
    cholmod_factor* factor_ = nullptr;
    cholmod_dense* x_ = nullptr;
    cholmod_dense* y_ = nullptr;
    cholmod_dense* e_ = nullptr;
    bool factored_ = false;
};

// Backend for general matrices. The pattern analysis and the numerical factors are separate
// UMFPACK objects, so refactorising replaces only the second.
class UmfpackBackend final : public FactorisedMatrix::Backend {
public:
    explicit UmfpackBackend(const Sparse<double>& matrix) : matrix_(matrix), solution_(matrix.rows()) {
        umfpack_di_defaults(control_);
    }

    ~UmfpackBackend() override {
        if (numeric_)
            umfpack_di_free_numeric(&numeric_);
        if (symbolic_)
            umfpack_di_free_symbolic(&symbolic_);
    }

    std::int32_t analyse(int messageLevel) override {
        control_[UMFPACK_PRL] = messageLevel > 0 ? 2 : 0;
        const std::int32_t n = static_cast<std::int32_t>(matrix_.rows());
        const int status = umfpack_di_symbolic(n, n, matrix_.rowStarts(), matrix_.columnIndices(),
                                               matrix_.values(), &symbolic_, control_, info_);
        return status == UMFPACK_OK ? kSolverOk : code(status, kReorderingFailed);
    }

    std::int32_t factorise(int messageLevel) override {
        control_[UMFPACK_PRL] = messageLevel > 0 ? 2 : 0;
        // Freeing also sets the pointer to null, so if the new factorisation fails the old factor
        // cannot be used by mistake.
        if (numeric_)
            umfpack_di_free_numeric(&numeric_);
        const int status = umfpack_di_numeric(matrix_.rowStarts(), matrix_.columnIndices(), matrix_.values(),
                                              symbolic_, &numeric_, control_, info_);
        if (status == UMFPACK_OK)
            return kSolverOk;
        // UMFPACK returns factors along with its warning for a singular matrix. They are discarded
        // here, so solve() finds no factor and refuses.
        if (numeric_)
            umfpack_di_free_numeric(&numeric_);
        return code(status, kNumericalFailure);
    }

    std::int32_t solve(int messageLevel, double* v) override {
        if (!numeric_)
            return kNumericalFailure;
        control_[UMFPACK_PRL] = messageLevel > 0 ? 2 : 0;
        // The row arrays read as columns are A'; solving with that transposed solves A x = b.
        const int status = umfpack_di_solve(UMFPACK_At, matrix_.rowStarts(), matrix_.columnIndices(),
                                            matrix_.values(), solution_.data(), v, numeric_, control_, info_);
        // The solution is built in solution_ and copied only when it is finite, so a failed solve
        // leaves v as it was.
        if (status != UMFPACK_OK)
            return code(status, kInternalError);
        if (!allFinite(solution_.data(), solution_.size()))
            return kNumericalFailure;
        std::memcpy(v, solution_.data(), solution_.size() * sizeof(double));
        return kSolverOk;
    }

private:
    // Singularity, bad input and lack of memory get their own codes; for other statuses the caller
    // names the code that fits its stage.
    static std::int32_t code(int status, std::int32_t otherwise) {
        switch (status) {
        case UMFPACK_ERROR_out_of_memory:
            return kOutOfMemory;
        case UMFPACK_WARNING_singular_matrix:
            return kNumericalFailure;
        case UMFPACK_ERROR_invalid_matrix:
        case UMFPACK_ERROR_n_nonpositive:
            return kInputInconsistent;
        default:
            return otherwise;
        }
    }

    const Sparse<double>& matrix_;
    std::vector<double> solution_;
    double control_[UMFPACK_CONTROL];
    double info_[UMFPACK_INFO];
    void* symbolic_ = nullptr;
    void* numeric_ = nullptr;
};

} // namespace

// The row count is capped so that the conversion to 32 bits is defined; create() then refuses a
// matrix with more rows than that.
FactorisedMatrix::FactorisedMatrix(const Sparse<double>& matrix)
    : matrix_(&matrix), n_(static_cast<std::int32_t>(std::min<std::uint64_t>(matrix.rows(), INT32_MAX))),
      type_(matrix.type()) {}

FactorisedMatrix::~FactorisedMatrix() = default;

// Always returns an object, never null; success or failure is read from error().
std::unique_ptr<FactorisedMatrix> FactorisedMatrix::create(int messageLevel, const Sparse<double>& matrix) {
    std::unique_ptr<FactorisedMatrix> f(new FactorisedMatrix(matrix));
    // Both backends index with 32-bit integers, so rows and stored entries must each fit. Tested
    // before any backend is built.
    if (matrix.rows() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ||
        matrix.nonZeros() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        f->error_ = kIndexOverflow;
        return f;
    }
    if (matrix.rows() != matrix.columns() || matrix.rows() == 0 ||
        (matrix.type() != kSymmetricPositiveDefinite && matrix.type() != kGeneral)) {
        f->error_ = kInputInconsistent;
        return f;
    }
    try {
        if (matrix.type() == kSymmetricPositiveDefinite)
            f->backend_ = std::make_unique<CholmodBackend>(matrix);
        else
            f->backend_ = std::make_unique<UmfpackBackend>(matrix);
        f->error_ = f->backend_->analyse(messageLevel);
    } catch (const std::bad_alloc&) {
        f->backend_.reset();
        f->error_ = kOutOfMemory;
    }
    // Factorising needs a finished analysis. Its outcome goes into error_, so the return value can
    // be ignored here.
    if (f->error_ == kSolverOk)
        f->refactorise(messageLevel);
    return f;
}

// Factorises the present values on the kept analysis. The result replaces error_, so a success
// after a failure makes solve() usable again.
std::int32_t FactorisedMatrix::refactorise(int messageLevel) {
    if (!backend_)
        return error_ == kSolverOk ? kInternalError : error_;
    // NaN or infinity in the values is reported as bad input instead of reaching the backend.
    if (!allFinite(matrix_->values(), matrix_->nonZeros()))
        error_ = kInputInconsistent;
    else
        error_ = backend_->factorise(messageLevel);
    return error_;
}

// Errors met here are returned but not stored in error_: a right-hand side with a NaN is refused,
// and the next solve can still use the same factor.
std::int32_t FactorisedMatrix::solve(int messageLevel, double* v) {
    if (error_ != kSolverOk || !backend_)
        return error_ != kSolverOk ? error_ : kInternalError;
    if (!allFinite(v, static_cast<std::size_t>(n_)))
        return kInputInconsistent;
    try {
        return backend_->solve(messageLevel, v);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

// OpenMP and OpenBLAS keep separate thread counts, so both are set. A count below 1 leaves them
// unchanged.
void setThreadCount(int count) {
    if (count < 1)
        return;
    omp_set_num_threads(count);
    openblas_set_num_threads(count);
}

} // namespace brtm::mtr
