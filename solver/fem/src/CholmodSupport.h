// What the two CHOLMOD wrappers share: the view of a row-compressed upper triangle as CHOLMOD's
// lower triangle (no copy), the solver's code for a CHOLMOD status, and the check of a solution.
#pragma once

#include <brtm/mtr/Sparse.h>

#include <cholmod.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace brtm::mtr::cholmodsupport {

inline bool allFinite(const double* v, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k)
        if (!std::isfinite(v[k]))
            return false;
    return true;
}

// Rows of the upper triangle read as columns are the lower triangle (stype -1).
inline cholmod_sparse lowerView(std::size_t n, const std::int32_t* starts, const std::int32_t* rows,
                                const double* values) {
    cholmod_sparse view;
    std::memset(&view, 0, sizeof view);
    view.nrow = view.ncol = n;
    view.nzmax = std::size_t(starts[n]);
    view.p = const_cast<std::int32_t*>(starts);
    view.i = const_cast<std::int32_t*>(rows);
    view.x = const_cast<double*>(values);
    view.stype = -1;
    view.itype = CHOLMOD_INT;
    view.xtype = CHOLMOD_REAL;
    view.dtype = CHOLMOD_DOUBLE;
    view.sorted = 1;
    view.packed = 1;
    return view;
}

// The solver's code for a failed CHOLMOD call; otherwise for a status that names no known cause.
inline std::int32_t statusCode(const cholmod_common& common, std::int32_t otherwise) {
    switch (common.status) {
    case CHOLMOD_OUT_OF_MEMORY:
        return kOutOfMemory;
    case CHOLMOD_TOO_LARGE:
        return kIndexOverflow;
    case CHOLMOD_NOT_POSDEF:
        return kNumericalFailure;
    default:
        return otherwise;
    }
}

} // namespace brtm::mtr::cholmodsupport
