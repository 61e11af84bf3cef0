// A time table (time -> value) with unique keys, read piecewise linearly and clamped at both ends.
// Viscosity histories and inlet pressure histories are amplitude tables.
#pragma once

#include <map>

namespace brtm::fem {

using AmplitudeTable = std::map<double, double>;

// The value at x: the first value before the first key, the last after the last, linear between
// keys and the key's own value at a key. An empty table has no value: a quiet NaN.
double interpolateAmplitude(const AmplitudeTable& table, double x);

} // namespace brtm::fem
