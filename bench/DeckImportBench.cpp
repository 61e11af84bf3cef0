// Import throughput of the deck importer: a generated deck of NODE lines and of QUAD4 (S4R) and
// HEXA8 (C3D8R) ELEMENT lines imported by the real deckImporter, beside the sqlite3 shell importing
// the same rows from CSV files (.import) into the same tables with the same pragmas, in one
// transaction. Both run as child processes, timed from outside, peak memory from wait4.
// Usage: deckImportBench [nodes=1000000] [quads=1000000] [hexas=200000] [repetitions=3]
#include "ChildRun.h"

#include <deck/Schema.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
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

void printRow(const char* what, const Sizes& sizes, const bench::ChildRun& run, double reference) {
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
    const std::string importer = bench::programDirectory() + "/../libs/linux64/deckImporter";

    std::vector<bench::ChildRun> ours, shell;
    for (int i = 0; i < repetitions; ++i) {
        ::unlink((dir + "/ours.db").c_str());
        ::unlink((dir + "/shell.db").c_str());
        ours.push_back(bench::runChild(dir, {importer, "inp=bench.bdk", "sql=ours.db", "silent"}));
        shell.push_back(bench::runChild(dir, {"sqlite3", "shell.db"}, dir + "/import.sql"));
    }
    const bench::ChildRun importerRun = bench::medianRun(ours), shellRun = bench::medianRun(shell);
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
