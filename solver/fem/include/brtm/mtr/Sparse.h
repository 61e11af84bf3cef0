// The solver's compressed sparse row matrix: type 2 (symmetric positive definite, stored as its
// upper triangle, column >= row) or 11 (general, every entry stored). Products and scatter treat
// types 2 and 3 as symmetric. Column indices ascend within each row.
#pragma once

#include <brtm/mtr/AlignedArray.h>

#include <cstdint>
#include <vector>

namespace brtm::mtr {

enum MatrixType : std::int32_t {
    kSymmetricPositiveDefinite = 2,
    kStructurallySymmetric = 3,
    kGeneral = 11,
};

inline bool isSymmetricType(std::int32_t type) {
    return type == kSymmetricPositiveDefinite || type == kStructurallySymmetric;
}

// Results of the direct solves: 0 or a negative code, the same for every backend.
enum SolverError : std::int32_t {
    kSolverOk = 0,
    // Unsupported type, a non-square matrix, or a matrix or right-hand side that is not finite.
    kInputInconsistent = -1,
    kOutOfMemory = -2,
    kReorderingFailed = -3,
    // Not positive definite, singular, or a solution that is not finite.
    kNumericalFailure = -4,
    kInternalError = -5,
    // A size beyond the 32-bit indices of the solver.
    kIndexOverflow = -8,
};

template <typename T> class Sparse {
public:
    // Type 11, 0 x 0, one-element arrays holding 0.
    Sparse();
    // Takes the arrays: values and columns of rowStarts[rows] entries, rowStarts of rows + 1.
    Sparse(AlignedArray<T> values, AlignedArray<std::int32_t> rowStarts, AlignedArray<std::int32_t> columns,
           std::uint64_t rows, std::uint64_t columnCount, std::int32_t type);
    virtual ~Sparse();
    Sparse(Sparse&& other) noexcept;
    Sparse& operator=(Sparse&& other) noexcept;
    Sparse(const Sparse&) = delete;
    Sparse& operator=(const Sparse&) = delete;

    // Takes type, sizes and arrays of the other matrix, which is then only destroyed; moving a
    // matrix onto itself does nothing.
    void moveFrom(Sparse& other);
    void scale(T factor);
    void fill(T value);
    // y = A x with the full matrix (a symmetric type's upper triangle stands for both halves);
    // x has columns() entries.
    AlignedArray<T> multiply(const T* x) const;
    // Rows R(k), columns C(l), entries that A stores (distinct, in-range indices). A symmetric A
    // with R and C identical keeps its type and its upper triangle; otherwise the result is general.
    Sparse submatrix(const std::vector<int>& rowList, const std::vector<int>& columnList) const;
    // Solves A x = b with a fresh analysis and factorisation; on 0, b holds x. Other results are
    // SolverError codes, b then undefined.
    std::int32_t solve(int messageLevel, T* b) const;

    std::int32_t type() const { return type_; }
    std::uint64_t rows() const { return rows_; }
    std::uint64_t columns() const { return columnCount_; }
    std::size_t nonZeros() const {
        return rows_ == 0 || !rowStarts_ ? 0 : static_cast<std::size_t>(rowStarts_[rows_]);
    }
    T* values() { return values_.data(); }
    const T* values() const { return values_.data(); }
    const std::int32_t* rowStarts() const { return rowStarts_.data(); }
    const std::int32_t* columnIndices() const { return columnIndices_.data(); }
    // Position of the stored entry (row, column) among the values, or -1 when it is not stored.
    std::int64_t find(std::int32_t row, std::int32_t column) const;

private:
    // For a symmetric type, the positions of the stored entries above the diagonal grouped by
    // column, ascending rows within each: the lower half read row by row.
    struct Transpose {
        std::vector<std::int64_t> starts;
        std::vector<std::int32_t> rows;
        std::vector<std::int64_t> positions;
    };
    Transpose transpose() const;

    std::int32_t type_ = kGeneral;
    std::uint64_t rows_ = 0;
    std::uint64_t columnCount_ = 0;
    AlignedArray<T> values_;
    AlignedArray<std::int32_t> rowStarts_;
    AlignedArray<std::int32_t> columnIndices_;
};

extern template class Sparse<double>;

} // namespace brtm::mtr
