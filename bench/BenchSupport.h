// What every benchmark needs: wall time, medians, size lists from the command line, peak memory
// and the growth exponent of a fitted power law.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// Seconds since the time point.
double seconds(Clock::time_point since);

// The median of the values, NaN when there are none.
double median(std::vector<double> values);

// "1000,2500,10000": the positive numbers of the list, in order.
std::vector<long> parseList(const char* text);

// Peak resident memory of this process.
double peakMegabytes();

// Least-squares slope of log y over log x; y is taken as at least 1e-12; NaN when x is one value.
double growthExponent(const std::vector<double>& x, const std::vector<double>& y);
double growthExponent(const std::vector<std::pair<double, double>>& points);

// Runs work(fd) in a forked copy of this process, whose standard output goes nowhere, and gives back
// what it wrote to fd; none when it did not exit with 0. Each measurement in a fresh copy keeps its
// peak memory and its allocations its own.
std::optional<std::string> forkedOutput(const std::function<int(int fd)>& work);

// The numbers at the start of the text, in order, up to the first word that is none.
std::vector<double> numbersOf(const std::string& text);

} // namespace bench
