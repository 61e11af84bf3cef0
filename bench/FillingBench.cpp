// Control-volume filling at scale: full fills of the plate with a central gate (quadrilateral shells)
// and of a block of bricks filled from one edge, then the first iterations of the largest plates.
// Beside the solver's own time per iteration (one factor per step, the rows of the newly filled
// nodes added to it, one solve; the first iteration, which analyses the pattern, apart), the
// penalty solve of the very same system (a numeric factorisation of the whole pinned matrix over a
// kept analysis, and one solve: what each iteration cost before) is sampled during the same run, in
// a forked copy of the process, so that neither its time nor its memory counts as the solver's; the
// copy also reports how far the two pressures lie apart. Each case runs in a child process of its
// own, whose peak resident memory is the solver's alone.
//
// With --loaded N: fillSolver itself on the refined plate deck of about N nodes (one writer, a
// frame every 10 % of the filling), idle and with every core kept busy by other processes, with
// cpus=1 and without cpus.
//
//   fillingBench [--plate N,...] [--hex N] [--partial N,...] [--iterations I] [--samples S]
//                [--threads T] [--loaded N] [--repeat R]
#include "BenchSupport.h"
#include "PlateDeck.h"
#include "StructuredMeshes.h"

#include <brtm/fem/BoundaryConditions.h>
#include <brtm/fem/RtmStep.h>
#include <brtm/fem/cv/ControlVolumeRtmSolver.h>
#include <brtm/mtr/FactorisedMatrix.h>
#include <brtm/results/NativeResultWriter.h>

#include <testkit/StandInProject.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace brtm;
using bench::Clock;
using bench::growthExponent;
using bench::parseList;
using bench::seconds;
using testkit::BenchProject;

struct Options {
    std::vector<long> plate{10000, 40000, 100000};
    long hex = 50000;
    std::vector<long> partial{1000000};
    std::size_t iterations = 100;
    std::size_t samples = 20;
    int threads = 1;
    long loaded = 0;
    int repeat = 3;
};

struct CaseResult {
    double nodes = 0, iterations = 0, setup = 0, total = 0, first = 0, penalty = NAN, samples = 0,
           deviation = NAN, peak = 0;
};

// Runs the function in a forked child and hands back the numbers it wrote; false when the child
// failed.
bool inChild(const std::function<int(int)>& work, std::vector<double>& numbers) {
    const std::optional<std::string> text = bench::forkedOutput(work);
    numbers = text ? bench::numbersOf(*text) : std::vector<double>{};
    return text.has_value();
}

// The penalty solve of the system of the solver's last solve, in a copy of the process: the first
// one analyses, the second is timed. Writes "seconds deviation".
int samplePenalty(fem::darcy::DarcySolver& darcy, int out) {
    if (!darcy.completePressure())
        return 2;
    const arma::vec updated = darcy.pressure();
    const fem::DegreesOfFreedom free = darcy.freeNodes();
    if (!darcy.solvePressureByPenalty(free))
        return 2;
    const auto start = Clock::now();
    if (!darcy.solvePressureByPenalty(free))
        return 2;
    const double time = seconds(start);
    const double deviation =
        arma::norm(updated - darcy.pressure(), "inf") / arma::norm(darcy.pressure(), "inf");
    dprintf(out, "%.9f %.3e\n", time, deviation);
    return 0;
}

// One case in the calling (child) process; writes the CaseResult numbers.
int runCase(bool hexahedra, long nodeCount, std::size_t maxIterations, std::size_t samples,
            const std::string& folder, int out) {
    std::unique_ptr<mesh::Mesh> mesh;
    double inletPressure = 2e5;
    if (hexahedra) {
        // 1 cm bricks; a trilinear brick couples edge neighbours by zero, so a single inlet node
        // would drive no flow: the gate is the edge x = y = 0.
        mesh = bench::structuredGrid(bench::GridKind::Hexa, nodeCount, 0.01, 0.0).mesh;
        inletPressure = 1e5;
    } else {
        // The plate example refined: 0.2 m wide, 4 mm, the gate at the centre node (odd side).
        int side = std::max(3, int(std::lround(std::sqrt(double(nodeCount)))));
        side += side % 2 == 0 ? 1 : 0;
        mesh = bench::structuredGrid(bench::GridKind::Quad, long(side) * side, 0.2 / (side - 1), 0.004, true)
                   .mesh;
    }
    CaseResult r;
    r.nodes = double(mesh->nodeCount());
    BenchProject project;
    fem::cv::RtmStep step(nullptr, 1, "bench", mesh.get(), fem::AmplitudeTable{{0.0, 0.1}}, 0.0, 1.0);
    std::vector<int> inlet;
    for (std::size_t n = 0; n < mesh->nodeCount(); ++n)
        // The plate's centre node, the block's edge.
        if (mesh->node(n)->x() == 0.0 && mesh->node(n)->y() == 0.0)
            inlet.push_back(int(n));
    step.addBoundaryCondition(std::make_unique<fem::UniformBoundaryCondition>(
        fem::DegreesOfFreedom(std::move(inlet)), inletPressure));
    if (maxIterations > 0)
        step.addTerminator(std::make_unique<fem::cv::MaxIteration>(maxIterations));
    const std::string path = folder + "/case" + std::to_string(getpid()) + ".rtm";
    // Frequency 0: the forced frames only, the first and the last.
    step.addWriter(std::make_unique<fem::drv::NativeResultWriter>(path, 0x1F, 0, 0.0, 0.0));
    auto solver = std::make_unique<fem::cv::ControlVolumeRtmSolver>(&project, &step);

    // Fills from the plate's centre take about n / 5.7 iterations (mirrored nodes fill together);
    // from the block's edge about side^2 / 2.
    const double expected = maxIterations > 0 ? double(maxIterations)
                            : hexahedra       ? 0.5 * std::pow(r.nodes, 2.0 / 3)
                                              : r.nodes / 5.7;
    const std::size_t every = std::max<std::size_t>(1, std::size_t(expected / double(samples)));
    std::vector<double> times;
    double sampling = 0.0, deviation = 0.0;
    bool failed = false;
    Clock::time_point firstStart;
    project.progress().hook = [&](std::size_t iteration) {
        // The first solve, with the analysis of the whole pattern, comes after iteration 1.
        if (iteration == 1)
            firstStart = Clock::now();
        if (iteration == 2)
            r.first = seconds(firstStart);
        if (iteration < 2 || iteration % every != 0 || times.size() >= samples)
            return;
        const auto start = Clock::now();
        std::vector<double> numbers;
        if (inChild([&](int fd) { return samplePenalty(*solver->pressureSolver(), fd); }, numbers) &&
            numbers.size() == 2) {
            times.push_back(numbers[0]);
            deviation = std::max(deviation, numbers[1]);
        } else {
            failed = true;
        }
        sampling += seconds(start);
    };

    auto start = Clock::now();
    if (!solver->initialise())
        return 2;
    r.setup = seconds(start);
    start = Clock::now();
    const bool completed = solver->solve();
    r.total = seconds(start) - sampling;
    solver->finalise();
    std::filesystem::remove(path);
    if (!completed || failed)
        return 3;
    r.iterations = double(project.progress().count);
    r.penalty = bench::median(times);
    r.samples = double(times.size());
    r.deviation = times.empty() ? NAN : deviation;
    r.peak = bench::peakMegabytes();
    dprintf(out, "%.0f %.0f %.6f %.6f %.6f %.9f %.0f %.3e %.1f\n", r.nodes, r.iterations, r.setup, r.total,
            r.first, r.penalty, r.samples, r.deviation, r.peak);
    return 0;
}

// -- The loaded machine --

std::string buildRoot() {
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
}

// Processes that keep every core busy until they are killed.
class Burners {
public:
    explicit Burners(long count) {
        for (long i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                pids_.push_back(pid);
        }
    }
    ~Burners() {
        for (const pid_t pid : pids_)
            kill(pid, SIGKILL);
        for (const pid_t pid : pids_)
            waitpid(pid, nullptr, 0);
    }
    Burners(const Burners&) = delete;
    Burners& operator=(const Burners&) = delete;

private:
    std::vector<pid_t> pids_;
};

struct ProgramRun {
    double wall = NAN, cpu = NAN;
};

// fillSolver on the deck in a fresh directory of its own: wall time and CPU time (user + system).
ProgramRun runSolver(const std::string& deckText, const std::string& folder, const char* cpus) {
    const std::string dir = folder + "/run" + std::to_string(getpid()) + "-" + std::to_string(rand());
    std::filesystem::create_directories(dir);
    std::FILE* deck = std::fopen((dir + "/plate.bdk").c_str(), "wb");
    std::fputs(deckText.c_str(), deck);
    std::fclose(deck);
    const std::string program = buildRoot() + "/bin/fillSolver";
    ProgramRun r;
    std::fflush(stdout);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        if (cpus)
            execl(program.c_str(), program.c_str(), "inp=plate.bdk", cpus, static_cast<char*>(nullptr));
        else
            execl(program.c_str(), program.c_str(), "inp=plate.bdk", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    const double wall = seconds(start);
    std::filesystem::remove_all(dir);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        r.wall = wall;
        r.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    }
    return r;
}

void loadedMachine(long nodes, int repeat, const std::string& folder) {
    const int cells = std::max(2, int(std::lround(std::sqrt(double(nodes)))) - 1);
    const int n = cells % 2 == 0 ? cells : cells + 1;
    const std::string deckPath = folder + "/loaded.bdk";
    bench::writePlateDeck(deckPath, n, 0, "*WRITER, TYPE=NATIVE, FILLINTERVAL=0.1\nDEFAULT\n");
    std::string text;
    {
        std::FILE* f = std::fopen(deckPath.c_str(), "rb");
        char buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            text.append(buffer, got);
        std::fclose(f);
    }
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    std::printf("\nfillSolver on the plate of %d x %d nodes (one native writer, FILLINTERVAL=0.1), median of "
                "%d runs; loaded: %ld busy-looping processes, one per core\n",
                n + 1, n + 1, repeat, cores);
    std::printf("%-7s %-8s | %8s %8s %7s | %9s\n", "machine", "cpus", "wall s", "cpu s", "cpu/wall",
                "vs idle 1");
    double reference = NAN;
    for (const bool loaded : {false, true}) {
        std::unique_ptr<Burners> burners;
        if (loaded)
            burners = std::make_unique<Burners>(cores);
        for (const char* cpus : {"cpus=1", static_cast<const char*>(nullptr)}) {
            std::vector<double> walls, cpu;
            for (int k = 0; k < repeat; ++k) {
                const ProgramRun r = runSolver(text, folder, cpus);
                walls.push_back(r.wall);
                cpu.push_back(r.cpu);
            }
            const double wall = bench::median(walls), used = bench::median(cpu);
            if (!loaded && cpus)
                reference = wall;
            std::printf("%-7s %-8s | %8.3f %8.3f %7.2f | %9.2f\n", loaded ? "loaded" : "idle",
                        cpus ? cpus : "default", wall, used, used / wall, wall / reference);
        }
    }
}

// Every thread team of the process, OpenBLAS's included, sized by the environment before the
// runtimes start: the program starts itself once more with it when it differs.
void boundThreads(int threads, char** argv) {
    const std::string count = std::to_string(threads);
    bool restart = false;
    for (const char* name : {"OMP_NUM_THREADS", "OMP_THREAD_LIMIT", "OPENBLAS_NUM_THREADS"}) {
        const char* value = std::getenv(name);
        if (!value || count != value) {
            setenv(name, count.c_str(), 1);
            restart = true;
        }
    }
    if (!std::getenv("OMP_WAIT_POLICY")) {
        setenv("OMP_WAIT_POLICY", "PASSIVE", 1);
        restart = true;
    }
    if (restart)
        execv("/proc/self/exe", argv);
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--plate")
            o.plate = parseList(argv[i + 1]);
        else if (key == "--hex")
            o.hex = std::strtol(argv[i + 1], nullptr, 10);
        else if (key == "--partial")
            o.partial = parseList(argv[i + 1]);
        else if (key == "--iterations")
            o.iterations = std::size_t(std::max(1L, std::strtol(argv[i + 1], nullptr, 10)));
        else if (key == "--samples")
            o.samples = std::size_t(std::max(1L, std::strtol(argv[i + 1], nullptr, 10)));
        else if (key == "--threads")
            o.threads = std::max(1, std::atoi(argv[i + 1]));
        else if (key == "--loaded")
            o.loaded = std::strtol(argv[i + 1], nullptr, 10);
        else if (key == "--repeat")
            o.repeat = std::max(1, std::atoi(argv[i + 1]));
        else {
            std::fprintf(
                stderr,
                "usage: %s [--plate N,...] [--hex N] [--partial N,...] [--iterations I] [--samples S] "
                "[--threads T] [--loaded N] [--repeat R]\n",
                argv[0]);
            return 1;
        }
    }
    boundThreads(o.threads, argv);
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
    for (const long n : o.plate)
        cases.push_back({false, n, 0});
    if (o.hex > 0)
        cases.push_back({true, o.hex, 0});
    for (const long n : o.partial)
        cases.push_back({false, n, o.iterations});

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("threads %d (OpenMP and OpenBLAS); update = the solver's time per iteration; penalty = "
                "numeric\nfactorisation of the whole pinned matrix + solve of the same system, sampled in "
                "the same run\n(median of the samples); deviation = largest |p - p_penalty| / |p|\n",
                o.threads);
    std::printf("%-5s %8s %-7s %6s | %7s %9s %8s %9s | %10s %7s %7s %9s | %7s\n", "mesh", "nodes", "run",
                "iters", "setup s", "total s", "1st it s", "update ms", "penalty ms", "samples", "ratio",
                "deviation", "peak MB");
    std::vector<std::pair<double, double>> perIteration, fullTotals;
    int failures = 0;
    for (const Case& c : cases) {
        std::vector<double> v;
        const bool ok = inChild(
            [&](int fd) { return runCase(c.hexahedra, c.nodes, c.maxIterations, o.samples, folder, fd); }, v);
        if (!ok || v.size() != 9) {
            std::printf("%-5s %8ld failed\n", c.hexahedra ? "hexa" : "plate", c.nodes);
            ++failures;
            continue;
        }
        const CaseResult r{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
        // The first iteration holds the analysis of the whole pattern, once per step.
        const double per = r.iterations > 1 ? (r.total - r.first) / (r.iterations - 1) : r.total;
        std::printf("%-5s %8.0f %-7s %6.0f | %7.3f %9.3f %8.3f %9.3f | %10.3f %7.0f %7.1f %9.1e | %7.0f\n",
                    c.hexahedra ? "hexa" : "plate", r.nodes, c.maxIterations ? "partial" : "full",
                    r.iterations, r.setup, r.total, r.first, 1e3 * per, 1e3 * r.penalty, r.samples,
                    r.penalty / per, r.deviation, r.peak);
        if (!c.hexahedra) {
            perIteration.emplace_back(r.nodes, per);
            if (!c.maxIterations)
                fullTotals.emplace_back(r.nodes, r.total);
        }
    }
    if (perIteration.size() >= 2)
        std::printf("plate: time per iteration grows as nodes^%.2f\n", growthExponent(perIteration));
    if (fullTotals.size() >= 2)
        std::printf("plate: full-fill time grows as nodes^%.2f\n", growthExponent(fullTotals));
    if (o.loaded > 0)
        loadedMachine(o.loaded, o.repeat, folder);
    std::filesystem::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
