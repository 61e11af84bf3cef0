// Control-volume filling of structured meshes (inlet at the corner node of a quad mesh, along the
// corner edge of a hexahedral one; output at the start and the end only):
// total time and time per iteration of the filling loop, beside bare CHOLMOD numeric factorisation
// and solve of the same pressure matrix in the same run. Small meshes are filled completely; the
// large ones run their first iterations only (a full fill there takes hours at one factorisation
// per iteration).
//
//   fillingBench [--quad N,N,...] [--hex N] [--partial N,N,...] [--iterations I] [--threads T]
#include "BareCholmod.h"
#include "BenchSupport.h"
#include "StructuredMeshes.h"

#include <brtm/fem/BoundaryConditions.h>
#include <brtm/fem/RtmStep.h>
#include <brtm/fem/cv/ControlVolumeRtmSolver.h>
#include <brtm/mesh/Elements.h>
#include <brtm/mesh/Mesh.h>
#include <brtm/mesh/PreformSection.h>
#include <brtm/mtr/FactorisedMatrix.h>
#include <brtm/results/NativeResultWriter.h>

#include <testkit/StandInProject.h>

#include <krLogger/krLogger.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace brtm;
using bench::BareCholmod;
using bench::Clock;
using bench::growthExponent;
using bench::parseList;
using bench::peakMegabytes;
using bench::seconds;
using testkit::BenchProject;

struct Options {
    std::vector<long> quad{1000, 2500, 10000};
    long hex = 10000;
    std::vector<long> partial{100000, 1000000};
    std::size_t iterations = 200;
    int threads = 4;
};

struct Result {
    std::size_t nodes = 0, iterations = 0;
    bool complete = false;
    std::size_t samples = 0;
    double setup = 0, total = 0, bare = 0, peak = 0;
};

Result runCase(bool hexahedra, long nodeCount, std::size_t maxIterations, const std::string& folder) {
    Result result;
    // Spacing 1 cm, 2 mm shells.
    auto mesh = bench::structuredGrid(hexahedra ? bench::GridKind::Hexa : bench::GridKind::Quad, nodeCount,
                                      0.01, 0.002)
                    .mesh;
    result.nodes = mesh->nodeCount();
    BenchProject project;
    fem::cv::RtmStep step(nullptr, 1, "bench", mesh.get(), fem::AmplitudeTable{{0.0, 0.1}}, 0.0, 1.0);
    // A trilinear brick couples edge neighbours by zero: a single inlet node would drive no flow.
    std::vector<int> inlet;
    for (std::size_t n = 0; n < mesh->nodeCount(); ++n)
        if (mesh->node(n)->x() == 0.0 && mesh->node(n)->y() == 0.0)
            inlet.push_back(int(n));
    step.addBoundaryCondition(
        std::make_unique<fem::UniformBoundaryCondition>(fem::DegreesOfFreedom(std::move(inlet)), 1e5));
    if (maxIterations > 0)
        step.addTerminator(std::make_unique<fem::cv::MaxIteration>(maxIterations));
    const std::string path = folder + "/case" + std::to_string(result.nodes) + ".rtm";
    std::filesystem::remove(path);
    // Frequency 0: the forced frames only, the first and the last.
    step.addWriter(std::make_unique<fem::drv::NativeResultWriter>(path, 0x1F, 0, 0.0, 0.0));
    auto solver = std::make_unique<fem::cv::ControlVolumeRtmSolver>(&project, &step);

    // About 30 bare samples over a full fill (a corner inlet fills about half a quad mesh's nodes,
    // half a hexahedral mesh's layer, one by one), every tenth iteration of a partial run.
    const double expected =
        hexahedra ? 0.5 * std::pow(double(result.nodes), 2.0 / 3) : 0.5 * double(result.nodes);
    const std::size_t every = maxIterations > 0 ? 10 : std::max<std::size_t>(1, std::size_t(expected / 30));
    BareCholmod bare;
    bool bareFailed = false;
    double sampling = 0.0;
    project.progress().hook = [&](std::size_t iteration) {
        if (iteration % every != 0)
            return;
        const auto start = Clock::now();
        bareFailed =
            !bare.sample(*solver->pressureSolver(), *solver->activeDegreesOfFreedom(), 0.0) || bareFailed;
        sampling += seconds(start);
    };

    auto start = Clock::now();
    if (!solver->initialise())
        return result;
    result.setup = seconds(start);
    start = Clock::now();
    result.complete = solver->solve();
    result.total = seconds(start) - sampling;
    result.iterations = project.progress().count;
    if (bare.samples() == 0)
        bare.sample(*solver->pressureSolver(), *solver->activeDegreesOfFreedom(), 0.0);
    result.bare = bareFailed ? NAN : bare.median();
    result.samples = bare.samples();
    result.peak = peakMegabytes();
    solver->finalise();
    std::filesystem::remove(path);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--quad")
            o.quad = parseList(argv[i + 1]);
        else if (key == "--hex")
            o.hex = std::strtol(argv[i + 1], nullptr, 10);
        else if (key == "--partial")
            o.partial = parseList(argv[i + 1]);
        else if (key == "--iterations")
            o.iterations = std::size_t(std::max(1L, std::strtol(argv[i + 1], nullptr, 10)));
        else if (key == "--threads")
            o.threads = std::max(1, std::atoi(argv[i + 1]));
        else {
            std::fprintf(
                stderr,
                "usage: %s [--quad N,...] [--hex N] [--partial N,...] [--iterations I] [--threads T]\n",
                argv[0]);
            return 1;
        }
    }
    mtr::setThreadCount(o.threads);
    char folderTemplate[] = "/tmp/fillingBench-XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    if (!folder)
        return 1;

    struct Case {
        bool hexahedra;
        long nodes;
        std::size_t maxIterations;
    };
    std::vector<Case> cases;
    for (const long n : o.quad)
        cases.push_back({false, n, 0});
    if (o.hex > 0)
        cases.push_back({true, o.hex, 0});
    for (const long n : o.partial)
        cases.push_back({false, n, o.iterations});

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf(
        "threads %d; bare = CHOLMOD numeric factorisation + solve of the matrix of the next pressure\n"
        "solve, sampled between the iterations of the same run (median of the samples)\n",
        o.threads);
    std::printf("%-4s %8s %-8s %6s | %8s %10s %10s | %10s %7s %6s | %7s\n", "mesh", "nodes", "run", "iters",
                "setup s", "total s", "per it ms", "bare ms", "samples", "ratio", "peak MB");
    std::vector<std::pair<double, double>> perIteration, fullTotals;
    int failures = 0;
    for (const Case& c : cases) {
        const Result r = runCase(c.hexahedra, c.nodes, c.maxIterations, folder);
        if (r.iterations == 0 || !r.complete || !std::isfinite(r.bare)) {
            std::printf("%-4s %8zu failed\n", c.hexahedra ? "hexa" : "quad", r.nodes);
            ++failures;
            continue;
        }
        const double per = r.total / double(r.iterations);
        std::printf("%-4s %8zu %-8s %6zu | %8.3f %10.3f %10.3f | %10.3f %7zu %6.2f | %7.0f\n",
                    c.hexahedra ? "hexa" : "quad", r.nodes, c.maxIterations ? "partial" : "full",
                    r.iterations, r.setup, r.total, 1e3 * per, 1e3 * r.bare, r.samples, per / r.bare, r.peak);
        if (!c.hexahedra) {
            perIteration.emplace_back(double(r.nodes), per);
            if (!c.maxIterations)
                fullTotals.emplace_back(double(r.nodes), r.total);
        }
    }
    if (perIteration.size() >= 2)
        std::printf("quad: time per iteration grows as nodes^%.2f\n", growthExponent(perIteration));
    if (fullTotals.size() >= 2)
        std::printf("quad: full-fill time grows as nodes^%.2f\n", growthExponent(fullTotals));
    std::filesystem::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
