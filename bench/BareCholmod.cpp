/*
 * Each sample copies the solver's matrix values, adds the penalties to the copy, and times the
 * factorisation and solve; the index arrays are borrowed unchanged. The symbolic factor is made at
 * the first sample and reused until the destructor, so later samples must have the same sparsity
 * pattern.
 */
#include "BareCholmod.h"

#include "BenchSupport.h"

#include <brtm/fem/IBoundaryCondition.h>

#include <cmath>

namespace bench {

BareCholmod::BareCholmod() {
    cholmod_start(&common_);
    common_.final_ll = 1; // the LL' form the solver asks for
}

BareCholmod::~BareCholmod() {
    cholmod_free_factor(&factor_, &common_);
    cholmod_finish(&common_);
}

bool BareCholmod::sample(const brtm::fem::darcy::DarcySolver& darcy, const brtm::fem::IDegreesOfFreedom& free,
                         double vacuum) {
    const brtm::mtr::Sparse<double>& k = darcy.matrix();
    values_.assign(k.values(), k.values() + k.nonZeros());
    rhs_.assign(k.rows(), 0.0);
    const brtm::fem::IBoundaryCondition& inlet = *darcy.inletCondition();
    constexpr double penalty = brtm::fem::FemSolver::kPenalty;
    for (std::size_t i = 0; i < k.rows(); ++i) {
        const bool isInlet = inlet.contains(int(i));
        if (!isInlet && free.contains(int(i)))
            continue;
        // A large diagonal term pins the node without changing the pattern: a diagonal of 4
        // becomes (4 + P)x = vP + small terms, so x comes close to v. An inlet node is pinned even
        // when it is free.
        values_[std::size_t(k.find(std::int32_t(i), std::int32_t(i)))] += penalty;
        rhs_[i] += (isInlet ? inlet.value(0) : vacuum) * penalty;
    }
    cholmod_sparse a{};
    a.nrow = a.ncol = k.rows();
    a.nzmax = k.nonZeros();
    a.p = const_cast<std::int32_t*>(k.rowStarts());
    a.i = const_cast<std::int32_t*>(k.columnIndices());
    a.x = values_.data();
    // CHOLMOD reads the row arrays as columns, that is, as the transpose, which is the same for a
    // symmetric matrix; -1 makes it use only the lower triangle of that view.
    a.stype = -1;
    a.itype = CHOLMOD_INT;
    a.xtype = CHOLMOD_REAL;
    a.dtype = CHOLMOD_DOUBLE;
    a.sorted = a.packed = 1;
    if (!factor_)
        factor_ = cholmod_analyze(&a, &common_);
    cholmod_dense b{};
    b.nrow = b.nzmax = b.d = k.rows();
    b.ncol = 1;
    b.x = rhs_.data();
    b.xtype = CHOLMOD_REAL;
    b.dtype = CHOLMOD_DOUBLE;
    const auto start = Clock::now();
    cholmod_factorize(&a, factor_, &common_);
    cholmod_dense* x = cholmod_solve(CHOLMOD_A, factor_, &b, &common_);
    times_.push_back(seconds(start));
    cholmod_free_dense(&x, &common_);
    return common_.status == CHOLMOD_OK;
}

double BareCholmod::median() const {
    return bench::median(times_);
}

} // namespace bench
