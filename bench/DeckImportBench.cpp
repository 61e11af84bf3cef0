// Import throughput of the deck importer: a generated deck of NODE lines and of QUAD4 (S4R) and
// HEXA8 (C3D8R) ELEMENT lines imported by the real deckImporter, beside the sqlite3 shell importing
// the same rows from CSV files (.import) into the same tables with the same pragmas, in one
// transaction. Both run as child processes, timed from outside, peak memory from wait4.
// Usage: deckImportBench [nodes=1000000] [quads=1000000] [hexas=200000] [repetitions=3]
#include <deck/Schema.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Sizes {
    long nodes, quads, hexas;
    long rows() const { return nodes + quads + hexas; }
};

// Node i sits on a square grid; element i uses nodes i.. so that every number is a valid node.
void writeInputs(const std::string& dir, const Sizes& sizes) {
    std::FILE* deck = std::fopen((dir + "/bench.bdk").c_str(), "wb");
    std::FILE* nodes = std::fopen((dir + "/nodes.csv").c_str(), "wb");
    std::FILE* quads = std::fopen((dir + "/quad4.csv").c_str(), "wb");
    std::FILE* hexas = std::fopen((dir + "/hexa8.csv").c_str(), "wb");
    std::fprintf(deck, "*NODE\n");
    for (long i = 1; i <= sizes.nodes; ++i) {
        const double x = (i % 1000) * 0.001, y = (i / 1000) * 0.001;
        std::fprintf(deck, "%ld, %.6f, %.6f, 0.0\n", i, x, y);
        std::fprintf(nodes, "%ld,,%ld,%.6f,%.6f,0.0,\n", i, i, x, y);
    }
    std::fprintf(deck, "*ELEMENT, TYPE=S4R\n");
    for (long i = 1; i <= sizes.quads; ++i) {
        std::fprintf(deck, "%ld, %ld, %ld, %ld, %ld\n", i, i, i + 1, i + 1001, i + 1000);
        std::fprintf(quads, "%ld,,%ld,%ld,%ld,%ld,%ld,,,,\n", i, i, i, i + 1, i + 1001, i + 1000);
    }
    std::fprintf(deck, "*ELEMENT, TYPE=C3D8R\n");
    for (long i = 1; i <= sizes.hexas; ++i) {
        const long e = sizes.quads + i;
        std::fprintf(deck, "%ld, %ld, %ld, %ld, %ld, %ld, %ld, %ld, %ld\n", e, i, i + 1, i + 1001, i + 1000,
                     i + 2000, i + 2001, i + 3001, i + 3000);
        std::fprintf(hexas, "%ld,,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,\n", i, e, i, i + 1, i + 1001, i + 1000,
                     i + 2000, i + 2001, i + 3001, i + 3000);
    }
    for (std::FILE* file : {deck, nodes, quads, hexas})
        std::fclose(file);

    // The importer's own session: the two pragmas, the 34 tables, one transaction.
    std::FILE* script = std::fopen((dir + "/import.sql").c_str(), "wb");
    std::fprintf(script, "PRAGMA synchronous = OFF;\nPRAGMA journal_mode = OFF;\n");
    for (const char* create : plm::drv::abq::schemaStatements())
        std::fprintf(script, "%s;\n", create);
    std::fprintf(script, "BEGIN TRANSACTION;\n.import --csv nodes.csv NODES\n.import --csv quad4.csv QUAD4\n"
                         ".import --csv hexa8.csv HEXA8\nEND TRANSACTION;\n");
    std::fclose(script);
}

struct Run {
    double seconds;
    long peakKiB;
    int status;
};

// Runs the program in the directory with stdin from a file (or /dev/null), output discarded.
Run runChild(const std::string& dir, const std::vector<std::string>& argv, const std::string& input) {
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0)
            ::_exit(127);
        const int in = ::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
        const int out = ::open("/dev/null", O_WRONLY);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        std::vector<char*> words;
        for (const std::string& word : argv)
            words.push_back(const_cast<char*>(word.c_str()));
        words.push_back(nullptr);
        ::execvp(words[0], words.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {seconds, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string programDirectory() {
    std::string self(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    self.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return self.substr(0, self.rfind('/'));
}

// The median run of several, by time.
Run median(std::vector<Run> runs) {
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

void printRow(const char* what, const Sizes& sizes, const Run& run, double reference) {
    std::printf("  %-34s %10ld %9.3f %12.0f %10ld %8.2fx\n", what, sizes.rows(), run.seconds,
                sizes.rows() / run.seconds, run.peakKiB, run.seconds / reference);
}

} // namespace

int main(int argc, char** argv) {
    const Sizes sizes{argc > 1 ? std::atol(argv[1]) : 1000000, argc > 2 ? std::atol(argv[2]) : 1000000,
                      argc > 3 ? std::atol(argv[3]) : 200000};
    const int repetitions = std::max(1, argc > 4 ? std::atoi(argv[4]) : 3);
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/deckImportBench.XXXXXX";
    if (!::mkdtemp(dir.data()))
        return 1;
    writeInputs(dir, sizes);
    const std::string importer = programDirectory() + "/../libs/linux64/deckImporter";

    std::vector<Run> ours, shell;
    for (int i = 0; i < repetitions; ++i) {
        ::unlink((dir + "/ours.db").c_str());
        ::unlink((dir + "/shell.db").c_str());
        ours.push_back(runChild(dir, {importer, "inp=bench.bdk", "sql=ours.db", "silent"}, ""));
        shell.push_back(runChild(dir, {"sqlite3", "shell.db"}, dir + "/import.sql"));
    }
    const Run importerRun = median(ours), shellRun = median(shell);
    std::printf("%ld NODE, %ld QUAD4 and %ld HEXA8 rows, median of %d\n", sizes.nodes, sizes.quads,
                sizes.hexas, repetitions);
    std::printf("  %-34s %10s %9s %12s %10s %9s\n", "program", "rows", "seconds", "rows/s", "peak KiB",
                "vs shell");
    printRow("sqlite3 shell, .import of CSV", sizes, shellRun, shellRun.seconds);
    printRow("deckImporter, BDK deck", sizes, importerRun, shellRun.seconds);

    for (const char* file :
         {"bench.bdk", "nodes.csv", "quad4.csv", "hexa8.csv", "import.sql", "ours.db", "shell.db"})
        ::unlink((dir + "/" + file).c_str());
    ::rmdir(dir.c_str());
    const bool ok = importerRun.status == 0 && shellRun.status == 0;
    if (!ok)
        std::printf("a run failed: deckImporter %d, sqlite3 %d\n", importerRun.status, shellRun.status);
    return ok ? 0 : 1;
}
