// Sparse matrices of the tests written from dense ones, so that expectations read as plain arithmetic.
#pragma once

#include <brtm/mtr/Sparse.h>

#include <armadillo>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace densesparse {

using brtm::mtr::AlignedArray;
using brtm::mtr::Sparse;

// The stored entries of a dense matrix: every nonzero for the general type, the nonzero upper
// triangle (and the whole diagonal) for the symmetric one.
inline Sparse<double> fromDense(const arma::mat& a, std::int32_t type) {
    const bool symmetric = brtm::mtr::isSymmetricType(type);
    std::vector<std::int32_t> starts{0}, cols;
    std::vector<double> vals;
    for (arma::uword r = 0; r < a.n_rows; ++r) {
        for (arma::uword c = symmetric ? r : 0; c < a.n_cols; ++c)
            if (a(r, c) != 0.0 || (symmetric && c == r)) {
                cols.push_back(static_cast<std::int32_t>(c));
                vals.push_back(a(r, c));
            }
        starts.push_back(static_cast<std::int32_t>(cols.size()));
    }
    AlignedArray<double> v(vals.size());
    AlignedArray<std::int32_t> s(starts.size()), c(cols.size());
    std::copy(vals.begin(), vals.end(), v.begin());
    std::copy(starts.begin(), starts.end(), s.begin());
    std::copy(cols.begin(), cols.end(), c.begin());
    return Sparse<double>(std::move(v), std::move(s), std::move(c), a.n_rows, a.n_cols, type);
}

} // namespace densesparse
