// Bare CHOLMOD on a copy of a Darcy solver's matrix, pinned as its next pressure solve pins it (inlet
// nodes at the inlet pressure, nodes that are not free at the vacuum): the analysis once, then the
// numeric factorisation and solve timed at each sample. Benchmarks sample it between the solver's
// iterations, so that both see the same load on a shared machine.
#pragma once

#include <brtm/fem/DarcySolver.h>
#include <brtm/fem/IDegreesOfFreedom.h>

#include <cholmod.h>

#include <cstddef>
#include <vector>

namespace bench {

class BareCholmod {
public:
    BareCholmod();
    ~BareCholmod();
    BareCholmod(const BareCholmod&) = delete;
    BareCholmod& operator=(const BareCholmod&) = delete;

    // False when CHOLMOD failed.
    bool sample(const brtm::fem::darcy::DarcySolver& darcy, const brtm::fem::IDegreesOfFreedom& free,
                double vacuum);

    double median() const;
    std::size_t samples() const { return times_.size(); }

private:
    cholmod_common common_;
    cholmod_factor* factor_ = nullptr;
    std::vector<double> values_, rhs_, times_;
};

} // namespace bench
