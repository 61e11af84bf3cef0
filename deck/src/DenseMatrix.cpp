// Dense matrix copy and product, and the matrix error report.
#include "DenseMatrix.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace mtr {

namespace {
// Indexed by the code given to reportMatrixError, so the order is fixed: 1 is "allocation failed",
// 4 is "wrong dimensions". Entry 9 also serves codes outside 0 to 9.
const char* const kCodeTexts[] = {
    "reshape failed",         "allocation failed", "reallocating a vector declared static",
    "index out of bounds",    "wrong dimensions",  "wrong input parameter",
    "square matrix expected", "singular matrix",   "",
    "unknown error"};
const char* const kSeverityLabels[] = {"INFO", "WARNING", "ERROR", "FATAL ERROR"};

// A copy of the elements, or none (reported) when it cannot be allocated.
std::vector<double> copyElements(const std::vector<double>& elements, int severity, const char* className,
                                 const char* function) {
    try {
        std::vector<double> copy;
        copy.reserve(std::max<size_t>(elements.size(), 1));
        copy.assign(elements.begin(), elements.end());
        return copy;
    } catch (const std::bad_alloc&) {
        reportMatrixError(1, severity, className, function);
        return {};
    }
}
} // namespace

Vector::Vector(const Vector& other)
    : elements_(copyElements(other.elements_, 2, "mtr::Vector", "Vector()")) {}

Vector& Vector::operator=(const Vector& other) {
    if (this != &other)
        elements_ = copyElements(other.elements_, 2, "mtr::Vector", "Vector()");
    return *this;
}

Full::Full(uint64_t rows, uint64_t columns, std::vector<double> values)
    : Vector(std::move(values)), rows_(rows), columns_(columns) {
    // Makes the element count match the shape: missing values become 0 and surplus ones are cut
    // off. operator() relies on this, as it computes row * columns_ + column without a bounds
    // check.
    elements_.resize(rows * columns, 0.0);
}

Full operator*(const Full& a, const Full& b) {
    const auto scaled = [](const Full& m, double factor) {
        std::vector<double> values(m.data(), m.data() + m.count());
        for (double& value : values)
            value *= factor;
        return Full(m.rows(), m.columns(), std::move(values));
    };
    // The 1 x 1 cases come before the dimension test, which they need not meet: a 1 x 1 times a 3
    // x 3 scales all nine elements instead of being refused.
    if (a.rows() == 1 && a.columns() == 1)
        return scaled(b, a(0, 0));
    if (b.rows() == 1 && b.columns() == 1)
        return scaled(a, b(0, 0));
    if (a.columns() != b.rows()) {
        reportMatrixError(4, 2, "mtr::Full", "operator * ");
        return {};
    }
    std::vector<double> column;
    try {
        column.resize(b.rows());
    } catch (const std::bad_alloc&) {
        reportMatrixError(1, 3, "mtr::Full - caching", "operator * ");
        return {};
    }
    Full product(a.rows(), b.columns(), {});
    // b is stored by rows, so the elements of its column j lie b.columns() apart. Copying the
    // column once lets the innermost loop read it from consecutive memory for each row of a.
    for (uint64_t j = 0; j < b.columns(); ++j) {
        for (uint64_t k = 0; k < b.rows(); ++k)
            column[k] = b(k, j);
        for (uint64_t i = 0; i < a.rows(); ++i) {
            double sum = 0.0;
            for (uint64_t k = 0; k < b.rows(); ++k)
                sum += a(i, k) * column[k];
            // For a 2 x 3 times a 3 x 2 matrix, i = 1 and j = 1 write element 1 * 2 + 1 = 3, the
            // last of four.
            product.elements_[i * product.columns_ + j] = sum;
        }
    }
    return product;
}

void reportMatrixError(int code, int severity, const char* className, const char* function,
                       const char* format, ...) {
    char message[1024] = "";
    // The caller's format counts for code 8 alone; text beyond 1023 characters is cut.
    if (code == 8 && format) {
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(message, sizeof message, format, arguments);
        va_end(arguments);
    }
    const char* codeText = code >= 0 && code <= 9 ? kCodeTexts[code] : kCodeTexts[9];
    const char* label = severity >= 0 && severity <= 3 ? kSeverityLabels[severity] : "FATAL ERROR";
    std::printf("%s from Matrix library:\nClass ..... : %s\nFunction .. : %s\nMessage ... : %s%s\n", label,
                className, function, codeText, message);
    std::fflush(stdout);
    // Severity 3 is also labelled FATAL ERROR, yet it returns, so the caller still has to hand
    // back a result, as operator* does with an empty matrix.
    if (severity >= 4)
        std::exit(code);
}

} // namespace mtr
