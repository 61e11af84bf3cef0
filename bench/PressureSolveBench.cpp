// Darcy pressure solve on structured meshes: assembly, symbolic analysis, numeric factorisation and
// solve of ours, beside bare CHOLMOD (analyse, factorise, solve) on the same penalised matrix in the
// same run. Each case runs in a child process of its own, so its peak resident memory is its own.
//
//   pressureSolveBench [--quad N,N,...] [--hex N] [--repeat R] [--rounds N] [--threads T] [--blas-threads B]
//
// Each round runs ours and bare once in fresh processes; R repeats time each phase within one.
#include "BenchSupport.h"
#include "StructuredMeshes.h"

#include <brtm/fem/BoundaryConditions.h>
#include <brtm/fem/DarcySolver.h>
#include <brtm/fem/RtmStep.h>
#include <brtm/mesh/Elements.h>
#include <brtm/mesh/Mesh.h>
#include <brtm/mesh/PreformSection.h>
#include <brtm/mtr/FactorisedMatrix.h>

#include <cholmod.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" void openblas_set_num_threads(int count);

namespace {

using namespace brtm;
using bench::Clock;
using bench::parseList;
using bench::peakMegabytes;
using bench::seconds;

struct Options {
    std::vector<long> quadNodes{10000, 100000, 1000000};
    long hexNodes = 200000;
    int repeat = 3;
    int threads = 6;
    int rounds = 3;
    // OpenBLAS threads when they should differ from the run's thread count (0: the same).
    int blasThreads = 0;
};

struct Model {
    std::unique_ptr<mesh::Mesh> mesh;
    std::vector<int> inlet;
    std::vector<int> free;
};

// side^2 (quad) or side^3 (hex) nodes on a unit box, 4 mm shells; inlet at x = 0, the far end at
// vacuum.
Model structuredModel(bool hexahedra, long nodeCount) {
    const int side =
        std::max(2, static_cast<int>(std::lround(std::pow(double(nodeCount), hexahedra ? 1.0 / 3 : 0.5))));
    bench::Grid grid = bench::structuredGrid(hexahedra ? bench::GridKind::Hexa : bench::GridKind::Quad,
                                             nodeCount, 1.0 / (side - 1), 0.004);
    Model model;
    model.mesh = std::move(grid.mesh);
    for (std::size_t n = 0; n < model.mesh->nodeCount(); ++n) {
        const int i = int(n % std::size_t(grid.side));
        if (i == 0)
            model.inlet.push_back(int(n));
        else if (i < grid.side - 1)
            model.free.push_back(int(n));
    }
    return model;
}

// Median time of repeat runs of the action.
double median(int repeat, const std::function<void()>& action) {
    std::vector<double> times;
    for (int r = 0; r < repeat; ++r) {
        const auto start = Clock::now();
        action();
        times.push_back(seconds(start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Setup {
    Model model;
    std::unique_ptr<fem::cv::RtmStep> step;
    std::unique_ptr<fem::BoundaryCondition> inlet;
    std::unique_ptr<fem::darcy::DarcySolver> solver;
};

std::unique_ptr<Setup> setUp(bool hexahedra, long nodes) {
    auto s = std::make_unique<Setup>();
    s->model = structuredModel(hexahedra, nodes);
    s->step = std::make_unique<fem::cv::RtmStep>(nullptr, 1, "bench", s->model.mesh.get(),
                                                 fem::AmplitudeTable{{0.0, 0.1}}, 0.0, 1.0);
    std::vector<std::pair<int, double>> inlet;
    for (const int i : s->model.inlet)
        inlet.emplace_back(i, 1e5);
    s->inlet = std::make_unique<fem::BoundaryCondition>(std::move(inlet));
    s->solver = std::make_unique<fem::darcy::DarcySolver>(nullptr, s->step.get(), s->model.mesh.get(),
                                                          s->inlet.get());
    return s;
}

// The penalised matrix of the solve: every node outside the free set pinned.
void applyPins(Setup& s, std::vector<double>& rhs) {
    std::vector<std::pair<int, double>> pins;
    const fem::DegreesOfFreedom free(s.model.free);
    for (std::size_t j = 0; j < s.model.mesh->nodeCount(); ++j)
        if (!free.contains(int(j)))
            pins.emplace_back(int(j), s.inlet->contains(int(j)) ? 1e5 : 0.0);
    rhs.assign(s.model.mesh->nodeCount(), 0.0);
    s.solver->applyPenaltyConditions(rhs.data(), fem::BoundaryCondition(std::move(pins)));
}

// Ours: prints "assembly analysis factorisation solve first repeat nnz peak". A small problem is
// solved first, so that the thread pools and the BLAS have started before anything is timed.
int runOurs(bool hexahedra, long nodes, const Options& o) {
    {
        auto warm = setUp(hexahedra, 4000);
        warm->solver->initialise();
        warm->solver->solvePressureByPenalty(fem::DegreesOfFreedom(warm->model.free));
    }
    auto s = setUp(hexahedra, nodes);
    const double assembly = median(1, [&] {
        if (!s->solver->initialise())
            std::exit(2);
    });
    const fem::DegreesOfFreedom free(s->model.free);
    // The filling solver's view: the first solve analyses, the later ones only factorise.
    const double first = median(1, [&] {
        if (!s->solver->solvePressureByPenalty(free))
            std::exit(3);
    });
    const double repeat = median(o.repeat, [&] { s->solver->solvePressureByPenalty(free); });
    // The filling solver's memory: mesh, matrix and one kept factorisation.
    const double peak = peakMegabytes();

    std::vector<double> rhs;
    applyPins(*s, rhs);
    std::unique_ptr<mtr::FactorisedMatrix> f;
    const double create = median(o.repeat, [&] {
        f.reset();
        f = mtr::FactorisedMatrix::create(0, s->solver->matrix());
    });
    const double numeric = median(o.repeat, [&] { f->refactorise(0); });
    std::vector<double> x;
    const double solve = median(o.repeat, [&] {
        x = rhs;
        f->solve(0, x.data());
    });
    std::printf("%.6f %.6f %.6f %.6f %.6f %.6f %zu %.1f\n", assembly, std::max(0.0, create - numeric),
                numeric, solve, first, repeat, s->solver->matrix().nonZeros(), peak);
    return 0;
}

// The upper triangle by rows read, in place, as the lower triangle by columns.
cholmod_sparse view(const mtr::Sparse<double>& k) {
    cholmod_sparse a;
    std::memset(&a, 0, sizeof a);
    a.nrow = a.ncol = k.rows();
    a.nzmax = k.nonZeros();
    a.p = const_cast<std::int32_t*>(k.rowStarts());
    a.i = const_cast<std::int32_t*>(k.columnIndices());
    a.x = const_cast<double*>(k.values());
    a.stype = -1;
    a.itype = CHOLMOD_INT;
    a.xtype = CHOLMOD_REAL;
    a.dtype = CHOLMOD_DOUBLE;
    a.sorted = a.packed = 1;
    return a;
}

// Bare CHOLMOD on the same matrix, default settings: prints "first analysis factorisation solve
// cholmodPeak peak", first being one cold analyse + factorise + solve, as our first solve is. It is
// warmed up on a small problem like ours.
int runBare(bool hexahedra, long nodes, const Options& o) {
    cholmod_common c;
    cholmod_start(&c);
    {
        auto warm = setUp(hexahedra, 4000);
        warm->solver->initialise();
        std::vector<double> rhs;
        applyPins(*warm, rhs);
        cholmod_sparse a = view(warm->solver->matrix());
        cholmod_factor* l = cholmod_analyze(&a, &c);
        cholmod_factorize(&a, l, &c);
        cholmod_free_factor(&l, &c);
    }
    auto s = setUp(hexahedra, nodes);
    if (!s->solver->initialise())
        return 2;
    std::vector<double> rhs;
    applyPins(*s, rhs);
    const mtr::Sparse<double>& k = s->solver->matrix();
    cholmod_sparse a = view(k);
    cholmod_dense* b = cholmod_zeros(k.rows(), 1, CHOLMOD_REAL, &c);
    std::copy(rhs.begin(), rhs.end(), static_cast<double*>(b->x));

    cholmod_factor* l = nullptr;
    cholmod_dense* x = nullptr;
    const double first = median(1, [&] {
        l = cholmod_analyze(&a, &c);
        cholmod_factorize(&a, l, &c);
        x = cholmod_solve(CHOLMOD_A, l, b, &c);
    });
    const double analysis = median(o.repeat, [&] {
        cholmod_free_factor(&l, &c);
        l = cholmod_analyze(&a, &c);
    });
    const double factorisation = median(o.repeat, [&] { cholmod_factorize(&a, l, &c); });
    const double solve = median(o.repeat, [&] {
        cholmod_free_dense(&x, &c);
        x = cholmod_solve(CHOLMOD_A, l, b, &c);
    });
    const bool ok = c.status == CHOLMOD_OK && x;
    const double cholmodPeak = c.memory_usage / 1048576.0;
    cholmod_free_dense(&x, &c);
    cholmod_free_dense(&b, &c);
    cholmod_free_factor(&l, &c);
    cholmod_finish(&c);
    std::printf("%.6f %.6f %.6f %.6f %.1f %.1f\n", first, analysis, factorisation, solve, cholmodPeak,
                peakMegabytes());
    return ok ? 0 : 4;
}

// Runs one measurement in a child process and returns the numbers it printed.
std::vector<double> inChild(const std::function<int()>& measure) {
    const std::optional<std::string> text = bench::forkedOutput([&](int fd) {
        dup2(fd, STDOUT_FILENO);
        const int rc = measure();
        std::fflush(stdout);
        return rc;
    });
    return text ? bench::numbersOf(*text) : std::vector<double>{};
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--quad")
            o.quadNodes = parseList(argv[i + 1]);
        else if (key == "--hex")
            o.hexNodes = std::strtol(argv[i + 1], nullptr, 10);
        else if (key == "--repeat")
            o.repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (key == "--rounds")
            o.rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (key == "--blas-threads")
            o.blasThreads = std::max(0, std::atoi(argv[i + 1]));
        else if (key == "--threads")
            o.threads = std::max(1, std::atoi(argv[i + 1]));
        else {
            std::fprintf(stderr,
                         "usage: %s [--quad N,N,...] [--hex N] [--repeat R] [--rounds N] [--threads T]\n",
                         argv[0]);
            return 1;
        }
    }
    // Set in each child before any parallel region: the parent starts no threads, so fork is safe.
    const auto threads = [&o] {
        mtr::setThreadCount(o.threads);
        if (o.blasThreads > 0)
            openblas_set_num_threads(o.blasThreads);
    };
    std::vector<std::pair<bool, long>> cases;
    for (const long n : o.quadNodes)
        cases.emplace_back(false, n);
    if (o.hexNodes > 0)
        cases.emplace_back(true, o.hexNodes);

    std::printf("threads %d (BLAS %d), %d rounds, phases median of %d; seconds, MiB (peak resident)\n",
                o.threads, o.blasThreads > 0 ? o.blasThreads : o.threads, o.rounds, o.repeat);
    std::printf("%-5s %8s %9s | %8s %8s %8s %8s %8s %8s %7s | %8s %8s %8s %8s %7s %7s | %6s %6s\n", "mesh",
                "nodes", "nnz(K)", "assembly", "analysis", "factor", "solve", "1st", "repeat", "peak", "1st",
                "analysis", "factor", "solve", "chol", "peak", "1st", "repeat");
    int failures = 0;
    for (const auto& [hexahedra, nodes] : cases) {
        // Ours and bare in turn, each round in fresh processes; medians per column and of the
        // ratios pair by pair, so that a drift of the machine's speed cancels.
        std::vector<std::vector<double>> ours(8), bare(6);
        std::vector<double> firstRatios, repeatRatios;
        for (int round = 0; round < o.rounds; ++round) {
            const auto a = inChild([&, hexahedra = hexahedra, nodes = nodes] {
                threads();
                return runOurs(hexahedra, nodes, o);
            });
            const auto b = inChild([&, hexahedra = hexahedra, nodes = nodes] {
                threads();
                return runBare(hexahedra, nodes, o);
            });
            if (a.size() != ours.size() || b.size() != bare.size())
                continue;
            for (std::size_t i = 0; i < a.size(); ++i)
                ours[i].push_back(a[i]);
            for (std::size_t i = 0; i < b.size(); ++i)
                bare[i].push_back(b[i]);
            firstRatios.push_back(a[4] / b[0]);
            repeatRatios.push_back(a[5] / (b[2] + b[3]));
        }
        if (firstRatios.empty()) {
            std::printf("%-5s %8ld   failed\n", hexahedra ? "hexa" : "quad", nodes);
            ++failures;
            continue;
        }
        const auto mid = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        const auto u = [&](std::size_t i) { return mid(ours[i]); };
        const auto w = [&](std::size_t i) { return mid(bare[i]); };
        const auto side = std::round(std::pow(double(nodes), hexahedra ? 1.0 / 3 : 0.5));
        const long actualNodes = std::lround(std::pow(side, hexahedra ? 3 : 2));
        std::printf(
            "%-5s %8ld %9.0f | %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f %7.0f | %8.3f %8.3f %8.3f %8.3f %7.0f "
            "%7.0f | %6.2f %6.2f\n",
            hexahedra ? "hexa" : "quad", actualNodes, u(6), u(0), u(1), u(2), u(3), u(4), u(5), u(7), w(0),
            w(1), w(2), w(3), w(4), w(5), mid(firstRatios), mid(repeatRatios));
        std::fflush(stdout);
    }
    std::printf(
        "ours: 1st = the first pressure solve of a step (analysis, factorisation, solve), repeat = each\n"
        "later one (factorisation, solve); analysis, factor, solve = the kept factorisation's phases.\n"
        "bare: 1st = one cold cholmod_analyze + cholmod_factorize + cholmod_solve, then each phase;\n"
        "chol = CHOLMOD's own peak. Ratios: ours 1st / bare 1st, ours repeat / bare (factor + solve)\n");
    return failures == 0 ? 0 : 1;
}
