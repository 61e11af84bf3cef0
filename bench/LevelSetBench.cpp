// Level-set filling of structured triangle meshes (squares split along a diagonal, inlet at one
// corner node, output at the end only): total time and time per iteration of the filling loop,
// beside a bare CHOLMOD numeric factorisation and solve of the same pressure matrix in the same run,
// and the share of each part of an iteration. Small meshes are filled completely; large ones run
// their first iterations only.
//
//   levelSetBench [--tria N,N,...] [--partial N,N,...] [--iterations I] [--threads T]
#include "BareCholmod.h"
#include "BenchSupport.h"
#include "StructuredMeshes.h"

#include <brtm/fem/BoundaryConditions.h>
#include <brtm/fem/ITerminator.h>
#include <brtm/fem/RtmStep.h>
#include <brtm/fem/cv/LevelSetRtmSolver.h>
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
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using namespace brtm;
using bench::BareCholmod;
using bench::Clock;
using bench::median;
using bench::parseList;
using bench::peakMegabytes;
using bench::seconds;
using testkit::BenchProject;

// A build that traces the velocity extension writes it to the standard output stream; the table
// must stay readable, so that text is dropped.
class NullBuffer final : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

struct Model {
    std::unique_ptr<mesh::Mesh> mesh;
    BenchProject job;
    std::unique_ptr<fem::cv::RtmStep> step;
    fem::cv::LevelSetRtmSolver* solver = nullptr;
};

void build(Model& model, long nodeCount, std::size_t maxIterations, const std::string& resultPath) {
    // Spacing 1 cm, 2 mm shells.
    model.mesh = bench::structuredGrid(bench::GridKind::Tria, nodeCount, 0.01, 0.002).mesh;
    model.step = std::make_unique<fem::cv::RtmStep>(nullptr, 1, "bench", model.mesh.get(),
                                                    fem::AmplitudeTable{{0.0, 0.1}}, 0.0, 1.0);
    model.step->addBoundaryCondition(
        std::make_unique<fem::UniformBoundaryCondition>(fem::DegreesOfFreedom(std::vector<int>{0}), 1e5));
    if (maxIterations > 0)
        model.step->addTerminator(std::make_unique<fem::cv::MaxIteration>(maxIterations));
    if (!resultPath.empty()) {
        std::filesystem::remove(resultPath);
        // Frequency 0: the last frame only, which a stop criterion forces.
        model.step->addWriter(std::make_unique<fem::drv::NativeResultWriter>(resultPath, 0x2F, 0, 0.0, 0.0));
    }
    auto solver = std::make_unique<fem::cv::LevelSetRtmSolver>(&model.job, model.step.get());
    model.solver = solver.get();
    model.step->setSolver(std::move(solver));
}

struct Whole {
    std::size_t nodes = 0, iterations = 0, samples = 0;
    bool complete = false;
    double setup = 0, total = 0, bare = NAN, peak = 0;
};

// solve() as the step loop runs it, bare samples taken between its iterations (about 20 a run).
Whole runWhole(long nodeCount, std::size_t maxIterations, const std::string& folder) {
    Whole r;
    Model model;
    const std::string path = folder + "/case" + std::to_string(nodeCount) + ".rtm";
    build(model, nodeCount, maxIterations, path);
    r.nodes = model.mesh->nodeCount();
    // The front crosses the diagonal of side cells in eight steps a cell.
    const double expected = maxIterations ? double(maxIterations) : 8.0 * std::sqrt(2.0 * double(r.nodes));
    const std::size_t every = std::max<std::size_t>(1, std::size_t(expected / 20));
    BareCholmod bare;
    bool bareFailed = false;
    double sampling = 0.0;
    model.job.progress().hook = [&](std::size_t) {
        if (model.job.progress().count % every != 0)
            return;
        const auto start = Clock::now();
        bareFailed =
            !bare.sample(*model.solver->pressureSolver(), *model.solver->activeDegreesOfFreedom(), 0.0) ||
            bareFailed;
        sampling += seconds(start);
    };
    auto start = Clock::now();
    if (!model.solver->initialise())
        return r;
    r.setup = seconds(start);
    start = Clock::now();
    r.complete = model.solver->solve();
    r.total = seconds(start) - sampling;
    r.iterations = model.job.progress().count;
    r.bare = bareFailed ? NAN : bare.median();
    r.samples = bare.samples();
    r.peak = peakMegabytes();
    model.solver->finalise();
    std::filesystem::remove(path);
    return r;
}

// The parts of an iteration, timed one by one through the solver's operations in the order of its
// loop (medians over the iterations), with the bare factorisation of each pressure matrix.
struct Parts {
    double pressure = 0, extension = 0, timeStep = 0, transport = 0, bare = 0;
};

Parts runParts(long nodeCount, std::size_t iterations) {
    Model model;
    build(model, nodeCount, 0, "");
    std::vector<double> pressure, extension, timeStep, transport;
    BareCholmod bare;
    if (!model.solver->initialise())
        return {};
    model.solver->initialiseLevelSet();
    double time = 0.0;
    for (std::size_t i = 0; i < iterations; ++i) {
        const auto free = model.solver->activeDegreesOfFreedom();
        bare.sample(*model.solver->pressureSolver(), *free, 0.0);
        auto start = Clock::now();
        if (!model.solver->pressureSolver()->solvePressure(*free))
            break;
        pressure.push_back(seconds(start));
        start = Clock::now();
        model.solver->extendVelocities(*free);
        extension.push_back(seconds(start));
        start = Clock::now();
        const double dt = std::max(1e-9, model.solver->computeTimeStep());
        timeStep.push_back(seconds(start));
        time += dt;
        model.step->setValue("time", time, 0, 0);
        model.step->setValue("deltaTime", dt, 0, 0);
        start = Clock::now();
        model.solver->transportSolver()->advance();
        transport.push_back(seconds(start));
    }
    model.solver->finalise();
    return {median(pressure), median(extension), median(timeStep), median(transport), bare.median()};
}

} // namespace

int main(int argc, char** argv) {
    std::vector<long> full{1000, 2500, 10000}, partial{100000, 1000000};
    std::size_t iterations = 20;
    int threads = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--tria")
            full = parseList(argv[i + 1]);
        else if (key == "--partial")
            partial = parseList(argv[i + 1]);
        else if (key == "--iterations")
            iterations = std::size_t(std::max(1L, std::strtol(argv[i + 1], nullptr, 10)));
        else if (key == "--threads")
            threads = std::max(1, std::atoi(argv[i + 1]));
        else {
            std::fprintf(stderr,
                         "usage: %s [--tria N,...] [--partial N,...] [--iterations I] [--threads T]\n",
                         argv[0]);
            return 1;
        }
    }
    mtr::setThreadCount(threads);
    char folderTemplate[] = "/tmp/levelSetBench-XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    if (!folder)
        return 1;
    NullBuffer discard;
    std::streambuf* console = std::cout.rdbuf(&discard);

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf(
        "threads %d; bare = CHOLMOD numeric factorisation + solve of the matrix of the next pressure\n"
        "solve, sampled between the iterations of the same run (median of the samples)\n",
        threads);
    std::printf("%-5s %8s %-8s %6s | %8s %10s %10s | %10s %7s %6s | %7s\n", "mesh", "nodes", "run", "iters",
                "setup s", "total s", "per it ms", "bare ms", "samples", "ratio", "peak MB");
    int failures = 0;
    const auto row = [&](long n, std::size_t maxIterations) {
        const Whole r = runWhole(n, maxIterations, folder);
        if (r.iterations == 0 || !r.complete || !std::isfinite(r.bare)) {
            std::printf("tria  %8zu failed\n", r.nodes);
            ++failures;
            return;
        }
        const double per = r.total / double(r.iterations);
        std::printf("tria  %8zu %-8s %6zu | %8.3f %10.3f %10.3f | %10.3f %7zu %6.2f | %7.0f\n", r.nodes,
                    maxIterations ? "partial" : "full", r.iterations, r.setup, r.total, 1e3 * per,
                    1e3 * r.bare, r.samples, per / r.bare, r.peak);
    };
    for (const long n : full)
        row(n, 0);
    for (const long n : partial)
        row(n, iterations);

    std::printf("\nparts of one iteration, medians over the first %zu iterations, ms (ratio to bare)\n",
                iterations);
    std::printf("%8s | %10s %16s %10s %16s | %10s\n", "nodes", "pressure", "extension", "time step",
                "transport", "bare");
    for (const long n : partial) {
        const Parts p = runParts(n, iterations);
        std::printf("%8ld | %10.3f %9.3f (%4.2f) %10.3f %9.3f (%4.2f) | %10.3f\n", n, 1e3 * p.pressure,
                    1e3 * p.extension, p.extension / p.bare, 1e3 * p.timeStep, 1e3 * p.transport,
                    p.transport / p.bare, 1e3 * p.bare);
    }
    std::cout.rdbuf(console);
    std::filesystem::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
