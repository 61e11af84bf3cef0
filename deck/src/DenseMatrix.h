// Small dense matrices of doubles (the instance rotation): mtr::Vector holds the elements, mtr::Full
// adds rows and columns, elements stored row by row. Allocation failures are reported on standard
// output with reportMatrixError; the failed matrix is left empty (0 x 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mtr {

class Vector {
public:
    Vector() = default;
    explicit Vector(std::vector<double> elements) : elements_(std::move(elements)) {}
    virtual ~Vector() = default;
    Vector(const Vector& other);
    Vector& operator=(const Vector& other);

    uint64_t count() const { return elements_.size(); }
    const double* data() const { return elements_.data(); }

protected:
    std::vector<double> elements_;
};

class Full : public Vector {
public:
    Full() = default;
    // Row-major values; fewer than rows x columns are padded with 0.
    Full(uint64_t rows, uint64_t columns, std::vector<double> values);
    Full(const Full& other) = default;
    Full& operator=(const Full& other) = default;

    uint64_t rows() const { return rows_; }
    uint64_t columns() const { return columns_; }
    double operator()(uint64_t row, uint64_t column) const { return elements_[row * columns_ + column]; }

private:
    friend Full operator*(const Full& a, const Full& b);

    uint64_t rows_ = 0;
    uint64_t columns_ = 0;
};

// The matrix product; a 1 x 1 factor scales the other. Columns of a that differ from the rows of b
// give an empty matrix (reported as "wrong dimensions").
Full operator*(const Full& a, const Full& b);

// Writes "<severity label> from Matrix library:\nClass ..... : <class>\nFunction .. : <function>\n
// Message ... : <the code's text>" and, for code 8, the caller's message; severity 4 or more ends
// the process with the code as exit status.
void reportMatrixError(int code, int severity, const char* className, const char* function,
                       const char* format = nullptr, ...) __attribute__((format(printf, 5, 6)));

} // namespace mtr
