/*
 * Turns clock readings, command-line text and child output into the numbers the benchmarks print.
 * A measurement can run in a forked child that writes its results as text to a pipe; forkedOutput
 * collects that text and numbersOf turns it back into doubles. Missing data shows up as NaN, an
 * empty list or no value.
 */
#include "BenchSupport.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace bench {

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double median(std::vector<double> values) {
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    // With an even count this is the upper of the two middle values: 1, 2, 3, 4 gives 3.
    return values[values.size() / 2];
}

std::vector<long> parseList(const char* text) {
    std::vector<long> out;
    for (const char* p = text; *p;) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        // Text that is no number ends the list, while zero and negative numbers are only skipped:
        // "5,-3,7,x,9" gives 5 and 7.
        if (end == p)
            break;
        if (v > 0)
            out.push_back(v);
        p = *end == ',' ? end + 1 : end;
    }
    return out;
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB.
    return double(usage.ru_maxrss) / 1024.0;
}

double growthExponent(const std::vector<double>& x, const std::vector<double>& y) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double m = double(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double lx = std::log(x[i]), ly = std::log(std::max(y[i], 1e-12));
        sx += lx;
        sy += ly;
        sxx += lx * lx;
        sxy += lx * ly;
    }
    // Zero when all x are equal, as no slope exists then. For x = 10, 100 and y = 1, 100 the slope
    // is 2.
    const double d = m * sxx - sx * sx;
    return d > 0 ? (m * sxy - sx * sy) / d : NAN;
}

double growthExponent(const std::vector<std::pair<double, double>>& points) {
    std::vector<double> x, y;
    for (const auto& [px, py] : points) {
        x.push_back(px);
        y.push_back(py);
    }
    return growthExponent(x, y);
}

std::optional<std::string> forkedOutput(const std::function<int(int fd)>& work) {
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        close(fds[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        // _exit skips the exit handlers and stdio buffers copied from the parent, so work must
        // have written its results to fd by the time it returns.
        _exit(work(fds[1]));
    }
    // While the parent holds a write end, read would never report the end of the data.
    close(fds[1]);
    std::string text;
    char buffer[512];
    // Drain the pipe before waiting: a child blocked on a full pipe could not exit.
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(got));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

std::vector<double> numbersOf(const std::string& text) {
    std::vector<double> numbers;
    const char* p = text.c_str();
    for (char* end = nullptr;; p = end) {
        const double v = std::strtod(p, &end);
        if (end == p)
            break;
        numbers.push_back(v);
    }
    return numbers;
}

} // namespace bench
