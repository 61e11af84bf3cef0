// The compressed sparse row matrix: construction, moves, scaling, products and submatrices. The
// products run as OpenMP loops with static scheduling in which each iteration writes its own row.
#include <brtm/mtr/FactorisedMatrix.h>
#include <brtm/mtr/ParallelLoops.h>
#include <brtm/mtr/Sparse.h>

#include <algorithm>
#include <type_traits>
#include <utility>

namespace brtm::mtr {

template <typename T> Sparse<T>::Sparse() : values_(1), rowStarts_(1), columnIndices_(1) {}

// Takes over the arrays without checking them. The methods rely on rows + 1 row starts, where row
// r occupies the positions from starts[r] up to but not including starts[r + 1], and find() also
// needs ascending columns within a row.
template <typename T>
Sparse<T>::Sparse(AlignedArray<T> values, AlignedArray<std::int32_t> rowStarts,
                  AlignedArray<std::int32_t> columns, std::uint64_t rows, std::uint64_t columnCount,
                  std::int32_t type)
    : type_(type), rows_(rows), columnCount_(columnCount), values_(std::move(values)),
      rowStarts_(std::move(rowStarts)), columnIndices_(std::move(columns)) {}

template <typename T> Sparse<T>::~Sparse() = default;

template <typename T> Sparse<T>::Sparse(Sparse&& other) noexcept {
    moveFrom(other);
}

template <typename T> Sparse<T>& Sparse<T>::operator=(Sparse&& other) noexcept {
    moveFrom(other);
    return *this;
}

// Without the self test the resets at the end would throw away the matrix's own arrays. The source
// keeps its type and sizes but loses its arrays, so afterwards it is fit for assignment or
// destruction, not for reading.
template <typename T> void Sparse<T>::moveFrom(Sparse& other) {
    if (&other == this)
        return;
    type_ = other.type_;
    rows_ = other.rows_;
    columnCount_ = other.columnCount_;
    values_ = std::move(other.values_);
    rowStarts_ = std::move(other.rowStarts_);
    columnIndices_ = std::move(other.columnIndices_);
    other.values_.reset();
    other.rowStarts_.reset();
    other.columnIndices_.reset();
}

// Touches the stored values and leaves the pattern alone. In symmetric storage an off-diagonal
// pair is one value, so one multiplication scales both halves.
template <typename T> void Sparse<T>::scale(T factor) {
    const std::int64_t n = static_cast<std::int64_t>(nonZeros());
    T* v = values_.data();
#pragma omp parallel for schedule(static) if (worthParallelEntries(n))
    for (std::int64_t k = 0; k < n; ++k)
        v[k] *= factor;
}

template <typename T> void Sparse<T>::fill(T value) {
    const std::int64_t n = static_cast<std::int64_t>(nonZeros());
    T* v = values_.data();
#pragma omp parallel for schedule(static) if (worthParallelEntries(n))
    for (std::int64_t k = 0; k < n; ++k)
        v[k] = value;
}

// Returns the position in values_, or -1 for a row out of range or an entry that is not stored. A
// symmetric matrix is searched as stored: with (1, 3) held, find(3, 1) gives -1.
template <typename T> std::int64_t Sparse<T>::find(std::int32_t row, std::int32_t column) const {
    if (row < 0 || static_cast<std::uint64_t>(row) >= rows_)
        return -1;
    const std::int32_t* first = columnIndices_.data() + rowStarts_[row];
    const std::int32_t* last = columnIndices_.data() + rowStarts_[row + 1];
    const std::int32_t* it = std::lower_bound(first, last, column);
    // Counted from the start of all columns, not of the row, so the result indexes values_
    // directly.
    return it != last && *it == column ? it - columnIndices_.data() : -1;
}

// Builds a column-wise index of the off-diagonal entries by a counting sort, without copying
// values. Stored entries (0,0), (0,2), (1,1), (1,2), (2,2) at positions 0 to 4 give starts 0, 0,
// 0, 2, rows 0, 1 and positions 1, 3. The starts are sized by the rows but indexed by column, so
// the matrix has to be square.
template <typename T> typename Sparse<T>::Transpose Sparse<T>::transpose() const {
    Transpose t;
    const std::int64_t n = static_cast<std::int64_t>(rows_);
    t.starts.assign(static_cast<std::size_t>(n) + 1, 0);
    for (std::int64_t r = 0; r < n; ++r)
        for (std::int64_t k = rowStarts_[r]; k < rowStarts_[r + 1]; ++k)
            if (columnIndices_[k] != r)
                ++t.starts[static_cast<std::size_t>(columnIndices_[k]) + 1];
    // Turns the counts, kept one place to the right, into the offset at which each column's group
    // begins.
    for (std::int64_t c = 0; c < n; ++c)
        t.starts[c + 1] += t.starts[c];
    t.rows.resize(static_cast<std::size_t>(t.starts[n]));
    t.positions.resize(static_cast<std::size_t>(t.starts[n]));
    // The next free slot of each column. It is a copy because the starts themselves must survive
    // the filling.
    std::vector<std::int64_t> next(t.starts.begin(), t.starts.end() - 1);
    for (std::int64_t r = 0; r < n; ++r)
        for (std::int64_t k = rowStarts_[r]; k < rowStarts_[r + 1]; ++k)
            if (columnIndices_[k] != r) {
                // Rows are visited in ascending order, so they also ascend within a column's
                // group.
                const std::int64_t slot = next[columnIndices_[k]]++;
                t.rows[slot] = static_cast<std::int32_t>(r);
                t.positions[slot] = k;
            }
    return t;
}

// x must hold one value per column. For a symmetric type the transposed index is built again on
// each call, which costs two passes over the entries before the product itself.
template <typename T> AlignedArray<T> Sparse<T>::multiply(const T* x) const {
    AlignedArray<T> y(rows_);
    const std::int64_t n = static_cast<std::int64_t>(rows_);
    const std::int32_t* starts = rowStarts_.data();
    const std::int32_t* cols = columnIndices_.data();
    const T* v = values_.data();
    T* out = y.data();
    if (!isSymmetricType(type_)) {
#pragma omp parallel for schedule(static) if (worthParallel(n))
        for (std::int64_t r = 0; r < n; ++r) {
            T sum = 0;
            for (std::int64_t k = starts[r]; k < starts[r + 1]; ++k)
                sum += v[k] * x[cols[k]];
            out[r] = sum;
        }
        return y;
    }
    // The lower half is read through the transposed index, so each row is still summed by one
    // iteration and no two threads write one entry.
    const Transpose t = transpose();
    const std::int64_t* tStarts = t.starts.data();
    const std::int32_t* tRows = t.rows.data();
    const std::int64_t* tPositions = t.positions.data();
#pragma omp parallel for schedule(static) if (worthParallel(n))
    for (std::int64_t r = 0; r < n; ++r) {
        T sum = 0;
        for (std::int64_t k = starts[r]; k < starts[r + 1]; ++k)
            sum += v[k] * x[cols[k]];
        // Adds the mirrored half. In the example at transpose(), row 2 gets v[1] * x[0] + v[3] *
        // x[1] here. The diagonal is not in the index, otherwise it would count twice.
        for (std::int64_t k = tStarts[r]; k < tStarts[r + 1]; ++k)
            sum += v[tPositions[k]] * x[tRows[k]];
        out[r] = sum;
    }
    return y;
}

template <typename T>
Sparse<T> Sparse<T>::submatrix(const std::vector<int>& rowList, const std::vector<int>& columnList) const {
    const bool symmetric = isSymmetricType(type_);
    const bool identical = rowList == columnList;
    // l of each column of A that C holds, -1 elsewhere.
    std::vector<std::int32_t> position(columnCount_, -1);
    // For columnList {4, 2} this sets position[4] = 0 and position[2] = 1. A column listed twice
    // keeps its later place. The indices in both lists are not checked and must lie inside the
    // matrix.
    for (std::size_t l = 0; l < columnList.size(); ++l)
        position[static_cast<std::size_t>(columnList[l])] = static_cast<std::int32_t>(l);
    Transpose t;
    if (symmetric && !identical)
        t = transpose();

    std::vector<std::pair<std::int32_t, T>> entries;
    std::vector<std::int32_t> starts(1, 0);
    std::vector<std::int32_t> cols;
    std::vector<T> vals;
    for (const int r : rowList) {
        entries.clear();
        for (std::int64_t k = rowStarts_[r]; k < rowStarts_[r + 1]; ++k)
            if (const std::int32_t l = position[static_cast<std::size_t>(columnIndices_[k])]; l >= 0)
                entries.emplace_back(l, values_[k]);
        // Below the diagonal a symmetric matrix holds the mirror (c, r); with identical lists
        // those entries are left out, so the result keeps its upper triangle.
        if (symmetric && !identical)
            for (std::int64_t k = t.starts[r]; k < t.starts[r + 1]; ++k)
                if (const std::int32_t l = position[static_cast<std::size_t>(t.rows[k])]; l >= 0)
                    entries.emplace_back(l, values_[t.positions[k]]);
        // The columns may be listed in any order and mirrored entries are appended last, so the
        // row has to be sorted again for find().
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [l, value] : entries) {
            cols.push_back(l);
            vals.push_back(value);
        }
        starts.push_back(static_cast<std::int32_t>(cols.size()));
    }

    AlignedArray<T> outValues(vals.size());
    AlignedArray<std::int32_t> outStarts(starts.size());
    AlignedArray<std::int32_t> outColumns(cols.size());
    std::copy(vals.begin(), vals.end(), outValues.begin());
    std::copy(starts.begin(), starts.end(), outStarts.begin());
    std::copy(cols.begin(), cols.end(), outColumns.begin());
    // Differing lists cut a block that need not be symmetric. Its mirrored entries were written
    // out above, so it is marked general. Identical ascending lists keep the entries on their side
    // of the diagonal, and the type carries over.
    return Sparse(std::move(outValues), std::move(outStarts), std::move(outColumns), rowList.size(),
                  columnList.size(), symmetric && identical ? type_ : kGeneral);
}

// Factorises anew on each call and drops the factor on return, so for many right-hand sides a
// FactorisedMatrix that is kept is cheaper. If the factorisation fails, its code is returned and b
// is not touched.
template <typename T> std::int32_t Sparse<T>::solve(int messageLevel, T* b) const {
    if constexpr (std::is_same_v<T, double>) {
        const auto factorisation = FactorisedMatrix::create(messageLevel, *this);
        if (factorisation->error() != kSolverOk)
            return factorisation->error();
        return factorisation->solve(messageLevel, b);
    } else {
        return kInputInconsistent;
    }
}

// The member definitions live in this source file, so another value type needs its own
// instantiation here.
template class Sparse<double>;

} // namespace brtm::mtr
