// The pinned-row factorisation on CHOLMOD: one analysis of the whole pattern, a simplicial LDL'
// factor (the only form its Modify module updates) made from the free rows only, so that the
// factor holds no entries for rows still pinned, and cholmod_rowadd / cholmod_rowdel as rows are
// freed or pinned. LDL' takes an indefinite matrix without complaint, and an update never reports
// one: every pivot that a factorisation or an update produced is checked here. The solves run on
// the factor's arrays directly: the right-hand side -K_fp p_p is nonzero only next to pinned rows
// with a value other than 0 (the inlet, when "vacuum" is 0), so the forward solve visits only the
// columns those rows reach in the elimination tree; the backward solve visits every free column.
#include "CholmodSupport.h"
#include <brtm/mtr/PinnedFactorisation.h>

#include <cholmod.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

namespace brtm::mtr {

using cholmodsupport::allFinite;
using cholmodsupport::lowerView;

struct PinnedFactorisation::Cholmod {
    Cholmod() {
        cholmod_start(&common);
        common.error_handler = nullptr;
        common.print = 0;
        // Row additions need a simplicial LDL' factor with room in its columns.
        common.supernodal = CHOLMOD_SIMPLICIAL;
        common.final_ll = 0;
        common.final_pack = 0;
    }
    ~Cholmod() {
        cholmod_free_factor(&factor, &common);
        cholmod_finish(&common);
    }
    Cholmod(const Cholmod&) = delete;
    Cholmod& operator=(const Cholmod&) = delete;

    std::int32_t code(std::int32_t otherwise) const { return cholmodsupport::statusCode(common, otherwise); }

    cholmod_common common;
    cholmod_factor* factor = nullptr;
    // One column handed to a row addition: row indices in the factor's order and values.
    std::int32_t columnStarts[2] = {0, 0};
    std::vector<std::int32_t> columnRows;
    std::vector<double> columnValues;
    // The solve's vector in the factor's order, the columns that its forward part reaches and those
    // that a partial backward part solves, and a mark per column for each of the two sets.
    std::vector<double> rhs;
    std::vector<std::int32_t> reach, done;
    std::vector<std::uint64_t> reachMark, doneMark;
    std::uint64_t reachStamp = 0, doneStamp = 0;
    // The matrix of a factorisation: the free rows' entries, the pinned rows' unit diagonals.
    std::vector<std::int32_t> starts, rows;
    std::vector<double> values;
};

PinnedFactorisation::PinnedFactorisation(const Sparse<double>& matrix)
    : matrix_(&matrix), n_(static_cast<std::int32_t>(std::min<std::uint64_t>(matrix.rows(), INT32_MAX))) {}

PinnedFactorisation::~PinnedFactorisation() = default;

std::unique_ptr<PinnedFactorisation> PinnedFactorisation::create(const Sparse<double>& matrix) {
    std::unique_ptr<PinnedFactorisation> f(new PinnedFactorisation(matrix));
    if (matrix.rows() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ||
        matrix.nonZeros() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        f->error_ = kIndexOverflow;
        return f;
    }
    if (matrix.rows() != matrix.columns() || matrix.rows() == 0 ||
        matrix.type() != kSymmetricPositiveDefinite) {
        f->error_ = kInputInconsistent;
        return f;
    }
    try {
        const std::int32_t n = f->n_;
        const std::int32_t* starts = matrix.rowStarts();
        const std::int32_t* columns = matrix.columnIndices();
        f->free_.assign(std::size_t(n), 0);
        f->diagonal_.assign(std::size_t(n), -1);
        f->lowerStarts_.assign(std::size_t(n) + 1, 0);
        for (std::int32_t r = 0; r < n; ++r)
            for (std::int32_t k = starts[r]; k < starts[r + 1]; ++k) {
                if (columns[k] == r)
                    f->diagonal_[std::size_t(r)] = k;
                else if (columns[k] > r)
                    ++f->lowerStarts_[std::size_t(columns[k]) + 1];
            }
        for (std::int32_t c = 0; c < n; ++c)
            f->lowerStarts_[std::size_t(c) + 1] += f->lowerStarts_[std::size_t(c)];
        f->lowerRows_.resize(std::size_t(f->lowerStarts_.back()));
        f->lowerPositions_.resize(f->lowerRows_.size());
        std::vector<std::int32_t> next(f->lowerStarts_.begin(), f->lowerStarts_.end() - 1);
        std::size_t widest = 0;
        for (std::int32_t r = 0; r < n; ++r) {
            for (std::int32_t k = starts[r]; k < starts[r + 1]; ++k)
                if (columns[k] > r) {
                    const std::int32_t slot = next[std::size_t(columns[k])]++;
                    f->lowerRows_[std::size_t(slot)] = r;
                    f->lowerPositions_[std::size_t(slot)] = k;
                }
        }
        for (std::int32_t r = 0; r < n; ++r)
            widest = std::max(widest, std::size_t(starts[r + 1] - starts[r]) +
                                          std::size_t(f->lowerStarts_[std::size_t(r) + 1] -
                                                      f->lowerStarts_[std::size_t(r)]));

        f->cholmod_ = std::make_unique<Cholmod>();
        Cholmod& c = *f->cholmod_;
        c.columnRows.resize(widest);
        c.columnValues.resize(widest);
        c.rhs.resize(std::size_t(n));
        c.reachMark.assign(std::size_t(n), 0);
        c.doneMark.assign(std::size_t(n), 0);
        // The analysis reads the pattern only.
        cholmod_sparse view = lowerView(matrix.rows(), starts, columns, matrix.values());
        c.factor = cholmod_analyze(&view, &c.common);
        if (!c.factor) {
            f->error_ = c.code(kReorderingFailed);
            return f;
        }
        const auto* perm = static_cast<const std::int32_t*>(c.factor->Perm);
        f->position_.resize(std::size_t(n));
        for (std::int32_t k = 0; k < n; ++k)
            f->position_[std::size_t(perm ? perm[k] : k)] = k;
    } catch (const std::bad_alloc&) {
        f->cholmod_.reset();
        f->error_ = kOutOfMemory;
    }
    return f;
}

std::int32_t PinnedFactorisation::fail(std::int32_t code) {
    factored_ = false;
    pending_ = false;
    error_ = code;
    return code;
}

std::int32_t PinnedFactorisation::factorise(const std::vector<std::uint8_t>& freeRows) {
    if (!cholmod_ || freeRows.size() != std::size_t(n_))
        return fail(cholmod_ ? kInputInconsistent : error_ == kSolverOk ? kInternalError : error_);
    factored_ = false;
    pending_ = false;
    try {
        const Sparse<double>& a = *matrix_;
        snapshot_.assign(a.values(), a.values() + a.nonZeros());
        scale_ = 1.0;
        free_ = freeRows;
        if (!allFinite(snapshot_.data(), snapshot_.size()))
            return fail(kInputInconsistent);
        Cholmod& c = *cholmod_;
        const std::int32_t* starts = a.rowStarts();
        const std::int32_t* columns = a.columnIndices();
        c.starts.assign(std::size_t(n_) + 1, 0);
        c.rows.clear();
        c.values.clear();
        for (std::int32_t r = 0; r < n_; ++r) {
            const bool rowFree = free_[std::size_t(r)] != 0;
            if (!rowFree) {
                c.rows.push_back(r);
                c.values.push_back(1.0);
            } else {
                for (std::int32_t k = starts[r]; k < starts[r + 1]; ++k)
                    if (columns[k] == r || free_[std::size_t(columns[k])]) {
                        c.rows.push_back(columns[k]);
                        c.values.push_back(snapshot_[std::size_t(k)]);
                    }
            }
            c.starts[std::size_t(r) + 1] = std::int32_t(c.rows.size());
        }
        cholmod_sparse view = lowerView(a.rows(), c.starts.data(), c.rows.data(), c.values.data());
        if (!cholmod_factorize(&view, c.factor, &c.common) || c.common.status < CHOLMOD_OK)
            return fail(c.code(kInternalError));
        if (c.factor->is_super || c.factor->is_ll)
            return fail(kInternalError);
        for (std::int64_t j = 0; j < n_; ++j)
            if (!pivotHolds(j))
                return fail(kNumericalFailure);
    } catch (const std::bad_alloc&) {
        return fail(kOutOfMemory);
    }
    factored_ = true;
    error_ = kSolverOk;
    return kSolverOk;
}

bool PinnedFactorisation::pivotHolds(std::int64_t column) const {
    const cholmod_factor& l = *cholmod_->factor;
    const auto* perm = static_cast<const std::int32_t*>(l.Perm);
    const std::int32_t row = perm ? perm[column] : std::int32_t(column);
    const double pivot = static_cast<const double*>(l.x)[static_cast<const std::int32_t*>(l.p)[column]];
    double diagonal = 1.0;
    if (free_[std::size_t(row)]) {
        const std::int64_t k = diagonal_[std::size_t(row)];
        diagonal = k < 0 ? 0.0 : matrix_->values()[k] / scale_;
    }
    // A free row of a positive definite matrix has a positive diagonal, and so a positive pivot.
    return diagonal > 0.0 && pivot > kPivotTolerance * diagonal;
}

bool PinnedFactorisation::pivotsHoldFrom(std::int64_t column) const {
    const cholmod_factor& l = *cholmod_->factor;
    const auto* lp = static_cast<const std::int32_t*>(l.p);
    const auto* li = static_cast<const std::int32_t*>(l.i);
    const auto* lnz = static_cast<const std::int32_t*>(l.nz);
    // The parent of a column in the elimination tree is its first entry below the diagonal.
    for (std::int64_t j = column; j >= 0; j = lnz[j] > 1 ? li[lp[j] + 1] : -1)
        if (!pivotHolds(j))
            return false;
    return true;
}

bool PinnedFactorisation::gatherColumn(std::int32_t row) {
    Cholmod& c = *cholmod_;
    const Sparse<double>& a = *matrix_;
    const std::int32_t* starts = a.rowStarts();
    const std::int32_t* columns = a.columnIndices();
    const double* values = a.values();
    std::size_t count = 0;
    const auto add = [&](std::int32_t other, std::int64_t k) {
        c.columnRows[count] = position_[std::size_t(other)];
        c.columnValues[count] = values[k] / scale_;
        ++count;
    };
    for (std::int32_t k = starts[row]; k < starts[row + 1]; ++k)
        if (columns[k] == row || free_[std::size_t(columns[k])])
            add(columns[k], k);
    for (std::int32_t k = lowerStarts_[std::size_t(row)]; k < lowerStarts_[std::size_t(row) + 1]; ++k)
        if (free_[std::size_t(lowerRows_[std::size_t(k)])])
            add(lowerRows_[std::size_t(k)], lowerPositions_[std::size_t(k)]);
    c.columnStarts[1] = std::int32_t(count);
    return allFinite(c.columnValues.data(), count);
}

std::int32_t PinnedFactorisation::freeRow(std::int32_t row) {
    if (row < 0 || row >= n_)
        return kInputInconsistent;
    if (!factored_)
        return error_ == kSolverOk ? kInternalError : error_;
    if (free_[std::size_t(row)])
        return kSolverOk;
    pending_ = false;
    Cholmod& c = *cholmod_;
    free_[std::size_t(row)] = 1;
    if (!gatherColumn(row))
        return fail(kInputInconsistent);
    cholmod_sparse column;
    std::memset(&column, 0, sizeof column);
    column.nrow = std::size_t(n_);
    column.ncol = 1;
    column.nzmax = std::max<std::size_t>(1, c.columnRows.size());
    column.p = c.columnStarts;
    column.i = c.columnRows.data();
    column.x = c.columnValues.data();
    column.itype = CHOLMOD_INT;
    column.xtype = CHOLMOD_REAL;
    column.dtype = CHOLMOD_DOUBLE;
    column.packed = 1;
    const std::int64_t k = position_[std::size_t(row)];
    if (!cholmod_rowadd(std::size_t(k), &column, c.factor, &c.common) || c.common.status < CHOLMOD_OK)
        return fail(c.code(kInternalError));
    if (!pivotsHoldFrom(k))
        return fail(kNumericalFailure);
    return kSolverOk;
}

std::int32_t PinnedFactorisation::pinRow(std::int32_t row) {
    if (row < 0 || row >= n_)
        return kInputInconsistent;
    if (!factored_)
        return error_ == kSolverOk ? kInternalError : error_;
    if (!free_[std::size_t(row)])
        return kSolverOk;
    pending_ = false;
    Cholmod& c = *cholmod_;
    const cholmod_factor& l = *c.factor;
    const std::int64_t k = position_[std::size_t(row)];
    // The deletion changes the columns above k in the elimination tree, which k no longer names.
    const auto* lnz = static_cast<const std::int32_t*>(l.nz);
    const std::int64_t parent =
        lnz[k] > 1 ? static_cast<const std::int32_t*>(l.i)[static_cast<const std::int32_t*>(l.p)[k] + 1] : -1;
    free_[std::size_t(row)] = 0;
    if (!cholmod_rowdel(std::size_t(k), nullptr, c.factor, &c.common) || c.common.status < CHOLMOD_OK)
        return fail(c.code(kInternalError));
    if (!pivotHolds(k) || (parent >= 0 && !pivotsHoldFrom(parent)))
        return fail(kNumericalFailure);
    return kSolverOk;
}

bool PinnedFactorisation::matchesMatrix() const {
    const Sparse<double>& a = *matrix_;
    return snapshot_.size() == a.nonZeros() &&
           std::memcmp(snapshot_.data(), a.values(), snapshot_.size() * sizeof(double)) == 0;
}

bool PinnedFactorisation::followScale(double factor) {
    if (!(std::isfinite(factor) && factor > 0.0))
        return false;
    // The same product, entry by entry, as Sparse::scale: the snapshot stays equal to the matrix.
    for (double& v : snapshot_)
        v *= factor;
    scale_ *= factor;
    return true;
}

std::int32_t PinnedFactorisation::solve(double* p, const std::vector<std::int32_t>* needed,
                                        const std::vector<std::int32_t>* valued) {
    if (!factored_)
        return error_ == kSolverOk ? kInternalError : error_;
    pending_ = false;
    Cholmod& c = *cholmod_;
    const cholmod_factor& l = *c.factor;
    const auto* perm = static_cast<const std::int32_t*>(l.Perm);
    const auto* lp = static_cast<const std::int32_t*>(l.p);
    const auto* li = static_cast<const std::int32_t*>(l.i);
    const auto* lnz = static_cast<const std::int32_t*>(l.nz);
    const auto* lx = static_cast<const double*>(l.x);
    const std::int32_t n = n_;
    double* y = c.rhs.data();
    c.reach.clear();
    ++c.reachStamp;

    // y = P b with b = -K_fp p_p: only the free neighbours of the pinned rows whose value is not 0.
    // Their ancestors in the elimination tree are all that the forward solve then touches; y holds
    // 0 elsewhere, so only the reach is cleared.
    const Sparse<double>& a = *matrix_;
    const std::int32_t* starts = a.rowStarts();
    const std::int32_t* columns = a.columnIndices();
    const double* values = a.values();
    const auto seed = [&](std::int32_t row, double value) {
        const std::int32_t first = position_[std::size_t(row)];
        for (std::int32_t j = first; j >= 0 && c.reachMark[std::size_t(j)] != c.reachStamp;
             j = lnz[j] > 1 ? li[lp[j] + 1] : -1) {
            c.reachMark[std::size_t(j)] = c.reachStamp;
            y[j] = 0.0;
            c.reach.push_back(j);
        }
        y[first] -= value;
    };
    const auto pinnedRow = [&](std::int32_t r) {
        if (r < 0 || r >= n || free_[std::size_t(r)] || p[r] == 0.0)
            return true;
        if (!std::isfinite(p[r]))
            return false;
        for (std::int32_t k = starts[r]; k < starts[r + 1]; ++k)
            if (columns[k] != r && free_[std::size_t(columns[k])])
                seed(columns[k], values[k] / scale_ * p[r]);
        for (std::int32_t k = lowerStarts_[std::size_t(r)]; k < lowerStarts_[std::size_t(r) + 1]; ++k)
            if (free_[std::size_t(lowerRows_[std::size_t(k)])])
                seed(lowerRows_[std::size_t(k)], values[lowerPositions_[std::size_t(k)]] / scale_ * p[r]);
        return true;
    };
    if (valued) {
        for (const std::int32_t r : *valued)
            if (!pinnedRow(r))
                return kInputInconsistent;
    } else {
        for (std::int32_t r = 0; r < n; ++r)
            if (!pinnedRow(r))
                return kInputInconsistent;
    }
    for (const std::int32_t j : c.reach)
        if (!std::isfinite(y[j]))
            return kInputInconsistent;

    // L z = y over the reach (a child comes before its parent in ascending order), then D.
    std::sort(c.reach.begin(), c.reach.end());
    for (const std::int32_t j : c.reach) {
        const double yj = y[j];
        if (yj == 0.0)
            continue;
        for (std::int32_t k = lp[j] + 1; k < lp[j] + lnz[j]; ++k)
            y[li[k]] -= lx[k] * yj;
    }
    for (const std::int32_t j : c.reach)
        y[j] /= lx[lp[j]];
    if (needed) {
        // The columns the needed rows depend on: their ancestors in the elimination tree.
        c.done.clear();
        ++c.doneStamp;
        for (const std::int32_t row : *needed) {
            if (row < 0 || row >= n || !free_[std::size_t(row)])
                continue;
            for (std::int32_t j = position_[std::size_t(row)];
                 j >= 0 && c.doneMark[std::size_t(j)] != c.doneStamp; j = lnz[j] > 1 ? li[lp[j] + 1] : -1) {
                c.doneMark[std::size_t(j)] = c.doneStamp;
                c.done.push_back(j);
            }
        }
        std::sort(c.done.begin(), c.done.end(), std::greater<>());
        for (const std::int32_t j : c.done)
            backSolveColumn(j);
        for (const std::int32_t j : c.done)
            if (!std::isfinite(y[j]))
                return kNumericalFailure;
        for (const std::int32_t j : c.done)
            if (const std::int32_t row = perm ? perm[j] : j; free_[std::size_t(row)])
                p[row] = y[j];
        pending_ = true;
        return kSolverOk;
    }
    pending_ = false;
    for (std::int32_t j = n - 1; j >= 0; --j)
        backSolveColumn(j);
    return finishSolve(p);
}

void PinnedFactorisation::backSolveColumn(std::int32_t j) {
    const cholmod_factor& l = *cholmod_->factor;
    const auto* perm = static_cast<const std::int32_t*>(l.Perm);
    const auto* lp = static_cast<const std::int32_t*>(l.p);
    const auto* li = static_cast<const std::int32_t*>(l.i);
    const auto* lnz = static_cast<const std::int32_t*>(l.nz);
    const auto* lx = static_cast<const double*>(l.x);
    Cholmod& c = *cholmod_;
    double* y = c.rhs.data();
    // A pinned column is a column of the identity.
    if (!free_[std::size_t(perm ? perm[j] : j)]) {
        y[j] = 0.0;
        return;
    }
    // Outside the forward solve's reach z is 0 (y holds an earlier solve's values there).
    if (c.reachMark[std::size_t(j)] != c.reachStamp)
        y[j] = 0.0;
    // Four partial sums: the loads of a column overlap instead of waiting on one chain of adds.
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    std::int32_t k = lp[j] + 1;
    const std::int32_t end = lp[j] + lnz[j];
    for (; k + 3 < end; k += 4) {
        s0 += lx[k] * y[li[k]];
        s1 += lx[k + 1] * y[li[k + 1]];
        s2 += lx[k + 2] * y[li[k + 2]];
        s3 += lx[k + 3] * y[li[k + 3]];
    }
    for (; k < end; ++k)
        s0 += lx[k] * y[li[k]];
    y[j] -= (s0 + s1) + (s2 + s3);
}

std::int32_t PinnedFactorisation::finishSolve(double* p) {
    const auto* perm = static_cast<const std::int32_t*>(cholmod_->factor->Perm);
    const double* y = cholmod_->rhs.data();
    for (std::int32_t j = 0; j < n_; ++j)
        if (!std::isfinite(y[j]))
            return kNumericalFailure;
    for (std::int32_t j = 0; j < n_; ++j) {
        const std::int32_t row = perm ? perm[j] : j;
        if (free_[std::size_t(row)])
            p[row] = y[j];
    }
    return kSolverOk;
}

std::int32_t PinnedFactorisation::completeSolve(double* p) {
    if (!pending_)
        return factored_ ? kSolverOk : (error_ == kSolverOk ? kInternalError : error_);
    pending_ = false;
    Cholmod& c = *cholmod_;
    // The solve's columns hold every ancestor of theirs: walking the others downwards, each column
    // reads only finished values.
    for (std::int32_t j = n_ - 1; j >= 0; --j)
        if (c.doneMark[std::size_t(j)] != c.doneStamp)
            backSolveColumn(j);
    return finishSolve(p);
}

} // namespace brtm::mtr
