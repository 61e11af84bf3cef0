// Piecewise linear lookup of an amplitude table, clamped at both ends.
#include <brtm/fem/AmplitudeTable.h>

#include <limits>

namespace brtm::fem {

double interpolateAmplitude(const AmplitudeTable& table, double x) {
    if (table.empty())
        return std::numeric_limits<double>::quiet_NaN();
    const auto next = table.upper_bound(x);
    if (next == table.end())
        return std::prev(next)->second;
    if (next == table.begin())
        return next->second;
    const auto [t0, y0] = *std::prev(next);
    const auto [t1, y1] = *next;
    return y0 + (y1 - y0) / (t1 - t0) * (x - t0);
}

} // namespace brtm::fem
