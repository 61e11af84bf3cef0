// A run of fillSolver from deck to result files, phase by phase: the plate example (a square shell
// plate with a central gate) refined to a chosen number of nodes, imported by the real deckImporter
// child with its log channel, read by the model database reader (validation and steps included),
// filled by the control-volume solver with the deck's three writers, whose time is taken apart from
// the filling. Beside the model read, a bare SQLite scan of the same node and element rows. Each size
// runs in a fresh child process, so that its peak memory is its own; growth exponents are fitted
// over the sizes.
// Usage: endToEndBench [--full N,N,...] [--partial N,N,...] [--iterations M] [--threads T]
//                      [--blas-threads B]
//   --full sizes fill the plate completely; --partial sizes stop after M iterations (MaxIteration).
#include "BenchSupport.h"
#include "PlateDeck.h"

#include <brtm/IProject.h>
#include <brtm/fem/BoundaryConditions.h>
#include <brtm/fem/IRtmStep.h>
#include <brtm/fem/RtmStep.h>
#include <brtm/fem/cv/ControlVolumeRtmSolver.h>
#include <brtm/fem/drv/IResultWriter.h>
#include <brtm/mesh/IMesh.h>
#include <brtm/mesh/drv/RemoteSqlProcess.h>
#include <brtm/mesh/drv/SqlMeshDriver.h>
#include <brtm/mtr/FactorisedMatrix.h>

#include <krLogger/ILogEvent.h>
#include <krLogger/ILogger.h>

#include <testkit/StandInProject.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern "C" void openblas_set_num_threads(int count);

namespace {

using bench::Clock;
using bench::growthExponent;
using bench::parseList;

// Forwards to a writer of the imported step and adds up the time spent in it.
class TimedWriter final : public brtm::fem::drv::IResultWriter {
public:
    TimedWriter(IResultWriter* inner, double& seconds, long& frames)
        : inner_(inner), seconds_(seconds), frames_(frames) {}
    bool shouldWrite(std::size_t i, double t, double f) override { return inner_->shouldWrite(i, t, f); }
    bool open() override {
        return timed([&] { return inner_->open(); });
    }
    bool close() override {
        return timed([&] { return inner_->close(); });
    }
    bool beginStep(const brtm::fem::drv::IResultStep* s) override {
        return timed([&] { return inner_->beginStep(s); });
    }
    bool endStep() override {
        return timed([&] { return inner_->endStep(); });
    }
    bool beginFrame(const brtm::fem::drv::IResultFrame* f, std::size_t i) override {
        ++frames_;
        return timed([&] { return inner_->beginFrame(f, i); });
    }
    bool endFrame() override {
        return timed([&] { return inner_->endFrame(); });
    }
    bool beginResult(const brtm::fem::drv::IResult* r) override {
        return timed([&] { return inner_->beginResult(r); });
    }
    bool endResult() override {
        return timed([&] { return inner_->endResult(); });
    }
    bool writeField(const brtm::fem::drv::IResultField* f) override {
        return timed([&] { return inner_->writeField(f); });
    }
    bool endField() override {
        return timed([&] { return inner_->endField(); });
    }
    int resultMask() const override { return inner_->resultMask(); }
    const char* path() const override { return inner_->path(); }

private:
    bool timed(const std::function<bool()>& call) {
        const auto start = Clock::now();
        const bool ok = call();
        seconds_ += bench::seconds(start);
        return ok;
    }
    IResultWriter* inner_;
    double& seconds_;
    long& frames_;
};

class ForwardingCriterion final : public brtm::fem::cv::ITerminator {
public:
    explicit ForwardingCriterion(const ITerminator* inner) : inner_(inner) {}
    bool check(std::size_t i, double t, const brtm::fem::IStep* s) const override {
        return inner_->check(i, t, s);
    }
    const char* reason() const override { return inner_->reason(); }

private:
    const ITerminator* inner_;
};

// The node and element rows read and summed through the bare SQLite API.
double bareScan(const std::string& database) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const auto start = Clock::now();
    double sum = 0.0;
    for (const char* sql :
         {"SELECT USER_ID, X, Y, Z FROM NODES;", "SELECT USER_ID, N1, N2, N3, N4 FROM QUAD4;"}) {
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &rows, nullptr);
        while (sqlite3_step(rows) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(rows); ++c)
                sum += sqlite3_column_double(rows, c);
        sqlite3_finalize(rows);
    }
    const double seconds = bench::seconds(start);
    sqlite3_close(db);
    if (sum == -1.0)
        std::fprintf(stderr, "unlikely\n");
    return seconds;
}

std::string installRoot() {
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
}

long peakKiB(int who) {
    struct rusage usage {};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

struct CaseResult {
    double nodes = 0, elements = 0, iterations = 0, import = 0, read = 0, bareRead = 0, fill = 0, write = 0,
           frames = 0, peakKiB = 0, importerKiB = 0;
};

// One size, in the calling (child) process; the figures go to the file descriptor.
int measureCase(int n, long maxIterations, int out) {
    const std::string dir =
        std::filesystem::temp_directory_path().string() + "/endToEndBench-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string deck = dir + "/plate.bdk", database = dir + "/plate.bdk.bd~";
    bench::writePlateDeck(deck, n, maxIterations);
    testkit::BenchProject project;
    // Errors on the standard error stream; iterations counted from the progress lines.
    project.solver().echoFrom = 2;
    project.progress().echoFrom = 2;
    project.progress().prefix = "Iteration ";
    CaseResult r;

    auto start = Clock::now();
    std::unique_ptr<plm::drv::abq::TemporaryFile> databaseFile;
    {
        brtm::mesh::drv::RemoteSqlImporter importer(
            &project.solver(), installRoot() + "/libs/linux64/deckImporter", deck, database);
        if (!importer.run())
            return 2;
        databaseFile = importer.takeDatabaseFile();
    }
    r.import = bench::seconds(start);
    r.importerKiB = double(peakKiB(RUSAGE_CHILDREN));

    r.bareRead = bareScan(database);
    start = Clock::now();
    if (!brtm::mesh::drv::SqlMeshDriver(&project, deck, database).import())
        return 3;
    r.read = bench::seconds(start);
    databaseFile.reset();

    // The imported step again, its writers timed.
    auto& imported = dynamic_cast<brtm::fem::cv::IRtmStep&>(*project.step(0));
    brtm::fem::cv::RtmStep step(&project.solver(), imported.id(), imported.name(), project.mesh(),
                                {{0.0, imported.value("viscosity", 0, 0)}}, imported.value("vacuum", 0, 0),
                                imported.value("threshold", 0, 0));
    std::vector<brtm::fem::drv::IResultWriter*> writers;
    imported.writers(writers);
    long frames = 0;
    for (auto* writer : writers)
        step.addWriter(std::make_unique<TimedWriter>(writer, r.write, frames));
    std::vector<brtm::fem::cv::ITerminator*> criteria;
    imported.terminators(criteria);
    for (std::size_t i = 1; i < criteria.size(); ++i) // the first is the step's own default
        step.addTerminator(std::make_unique<ForwardingCriterion>(criteria[i]));
    std::vector<brtm::fem::IBoundaryCondition*> gates;
    imported.boundaryConditions(gates);
    for (auto* gate : gates)
        step.addBoundaryCondition(std::make_unique<brtm::fem::UniformBoundaryCondition>(
            brtm::fem::DegreesOfFreedom(std::vector<int>(gate->ids(), gate->ids() + gate->size())),
            gate->value(0)));
    auto solver = std::make_unique<brtm::fem::cv::ControlVolumeRtmSolver>(&project, &step);
    auto* cv = solver.get();
    step.setSolver(std::move(solver));
    start = Clock::now();
    const bool filled = cv->initialise() && cv->solve();
    cv->finalise();
    const double total = bench::seconds(start);
    if (!filled)
        return 4;
    r.fill = total - r.write;
    r.frames = double(frames) / double(writers.size());
    r.iterations = double(project.progress().count);
    r.nodes = double(project.mesh()->nodeCount());
    r.elements = double(project.mesh()->elementCount());
    r.peakKiB = double(peakKiB(RUSAGE_SELF));
    std::filesystem::remove_all(dir);
    dprintf(out, "%.0f %.0f %.0f %.6f %.6f %.6f %.6f %.6f %.1f %.0f %.0f\n", r.nodes, r.elements,
            r.iterations, r.import, r.read, r.bareRead, r.fill, r.write, r.frames, r.peakKiB, r.importerKiB);
    return 0;
}

// The importer's banner and the solver's console lines are not the table's business.
bool inChild(int n, long maxIterations, CaseResult& result) {
    const std::optional<std::string> text =
        bench::forkedOutput([&](int fd) { return measureCase(n, maxIterations, fd); });
    CaseResult& r = result;
    return text && std::sscanf(text->c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &r.nodes,
                               &r.elements, &r.iterations, &r.import, &r.read, &r.bareRead, &r.fill, &r.write,
                               &r.frames, &r.peakKiB, &r.importerKiB) == 11;
}

// Cells per side for about this many nodes, even so that the plate has a centre node.
int cellsFor(long nodes) {
    const int n = std::max(2, int(std::lround(std::sqrt(double(nodes)))) - 1);
    return n % 2 == 0 ? n : n + 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<long> full{1000, 3000, 10000}, partial{100000, 1000000};
    long iterations = 100;
    int threads = 4, blasThreads = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--full")
            full = parseList(argv[i + 1]);
        else if (key == "--partial")
            partial = parseList(argv[i + 1]);
        else if (key == "--iterations")
            iterations = std::max(1L, std::atol(argv[i + 1]));
        else if (key == "--threads")
            threads = std::max(1, std::atoi(argv[i + 1]));
        else if (key == "--blas-threads")
            blasThreads = std::max(1, std::atoi(argv[i + 1]));
    }
    // Set before any parallel region; the parent starts no threads, so the children may fork.
    brtm::mtr::setThreadCount(threads);
    openblas_set_num_threads(blasThreads);

    std::printf("threads %d (BLAS %d); full fills, then %ld iterations; seconds, MiB\n", threads, blasThreads,
                iterations);
    std::printf("%8s %8s %6s | %8s %8s %8s %6s | %9s %8s %6s %9s | %7s %8s\n", "nodes", "elements", "iters",
                "import", "read", "bare", "ratio", "fill/it", "writing", "frames", "write/fr", "peak",
                "importer");
    std::vector<CaseResult> results;
    for (const auto& [sizes, limit] : {std::pair{full, 0L}, std::pair{partial, iterations}})
        for (const long nodes : sizes) {
            CaseResult r;
            if (!inChild(cellsFor(nodes), limit, r)) {
                std::printf("%8ld failed\n", nodes);
                return 1;
            }
            std::printf(
                "%8.0f %8.0f %6.0f | %8.3f %8.3f %8.3f %6.1f | %9.4f %8.3f %6.0f %9.4f | %7.0f %8.0f\n",
                r.nodes, r.elements, r.iterations, r.import, r.read, r.bareRead, r.read / r.bareRead,
                r.fill / r.iterations, r.write, r.frames, r.write / std::max(r.frames, 1.0), r.peakKiB / 1024,
                r.importerKiB / 1024);
            std::fflush(stdout);
            results.push_back(r);
        }
    // Over all sizes, and over those from 10^4 nodes on, where fixed costs (starting the importer,
    // the first factorisation) no longer hide the growth.
    for (const double from : {0.0, 1e4}) {
        std::vector<double> n, imp, rd, fill, write, peak;
        for (const CaseResult& r : results)
            if (r.nodes >= from) {
                n.push_back(r.nodes);
                imp.push_back(r.import);
                rd.push_back(r.read);
                fill.push_back(r.fill / r.iterations);
                write.push_back(r.write / std::max(r.frames, 1.0));
                peak.push_back(r.peakKiB);
            }
        if (n.size() < 2)
            continue;
        std::printf(
            "growth exponents, %s (time or memory ~ nodes^k): import %.2f, read %.2f, fill per iteration "
            "%.2f, writing per frame %.2f, peak memory %.2f\n",
            from > 0 ? "from 10^4 nodes" : "all sizes", growthExponent(n, imp), growthExponent(n, rd),
            growthExponent(n, fill), growthExponent(n, write), growthExponent(n, peak));
    }
    return 0;
}
