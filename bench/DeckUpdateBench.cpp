// Deck update against deck import: a generated model of nodes and as many QUAD4 elements split over
// a number of included decks (each a part with its nodes, elements and shell section), imported by
// the real deckImporter and written again by the real deckUpdater, both as child processes timed
// from outside. The ratio update/import is read per layout; peak memory is the child's (wait4).
// Usage: deckUpdateBench [nodes=100000] [includes=1,40,200] [repetitions=3]
#include "BenchSupport.h"
#include "ChildRun.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Layout {
    long nodes;
    long includes;
};

std::string partPath(long part) {
    return "parts/part" + std::to_string(part) + ".inp";
}

// Part k holds the nodes of its share and one element per node; the first part the material.
void writeDecks(const std::string& dir, const Layout& layout) {
    ::mkdir((dir + "/parts").c_str(), 0755);
    std::FILE* main = std::fopen((dir + "/main.bdk").c_str(), "wb");
    std::fprintf(main, "** generated model\n");
    long first = 1;
    for (long part = 1; part <= layout.includes; ++part) {
        const long last = layout.nodes * part / layout.includes;
        std::fprintf(main, "*INCLUDE, INPUT=%s\n", partPath(part).c_str());
        std::FILE* deck = std::fopen((dir + "/" + partPath(part)).c_str(), "wb");
        if (part == 1)
            std::fprintf(deck, "*Material, name=STEEL\n*Elastic\n210000, 0.3\n*Density\n7.8e-9\n");
        std::fprintf(deck, "*Part, name=P%ld\n*Node\n", part);
        for (long i = first; i <= last; ++i)
            std::fprintf(deck, "%ld, %.6f, %.6f, 0.0\n", i, (i % 1000) * 0.001, (i / 1000) * 0.001);
        std::fprintf(deck, "*Element, type=S4R, elset=E%ld\n", part);
        for (long i = first; i <= last; ++i)
            std::fprintf(deck, "%ld, %ld, %ld, %ld, %ld\n", i, i, i + 1, i + 1001, i + 1000);
        std::fprintf(deck, "*Shell Section, elset=E%ld, material=STEEL\n2.0\n*End Part\n", part);
        std::fclose(deck);
        first = last + 1;
    }
    std::fprintf(main, "*STEP, NAME=Fill, SOLVER=CV\n*RESIN\n0.1\n*END STEP\n");
    std::fclose(main);
}

void removeDecks(const std::string& dir, const Layout& layout, const std::string& top) {
    for (long part = 1; part <= layout.includes; ++part)
        ::unlink((dir + "/" + top + partPath(part)).c_str());
    ::rmdir((dir + "/" + top + "parts").c_str());
    ::unlink((dir + "/" + top + "main.bdk").c_str());
}

} // namespace

int main(int argc, char** argv) {
    const long nodes = argc > 1 ? std::atol(argv[1]) : 100000;
    const std::vector<long> includeCounts = bench::parseList(argc > 2 ? argv[2] : "1,40,200");
    const int repetitions = std::max(1, argc > 3 ? std::atoi(argv[3]) : 3);
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/deckUpdateBench.XXXXXX";
    if (!::mkdtemp(dir.data()) || nodes < 1)
        return 1;
    const std::string root = bench::programDirectory() + "/..";
    const std::string importer = root + "/libs/linux64/deckImporter";
    const std::string updater = root + "/bin/deckUpdater";

    std::printf("%ld nodes and %ld QUAD4 elements, median of %d; both programs single-threaded\n", nodes,
                nodes, repetitions);
    std::printf("  %8s %12s %12s %12s %12s %9s\n", "includes", "import s", "update s", "import KiB",
                "update KiB", "update/import");
    bool ok = true;
    for (const long includes : includeCounts) {
        const Layout layout{nodes, std::min(includes, nodes)};
        writeDecks(dir, layout);
        std::vector<bench::ChildRun> imports, updates;
        for (int i = 0; i < repetitions; ++i) {
            ::unlink((dir + "/model.db").c_str());
            imports.push_back(bench::runChild(dir, {importer, "inp=main.bdk", "sql=model.db", "silent"}));
            updates.push_back(bench::runChild(
                dir, {updater, "out=out/main.bdk", "inp=main.bdk", "sql=model.db", "silent"}));
            removeDecks(dir, layout, "out/");
            ::rmdir((dir + "/out").c_str());
        }
        const bench::ChildRun import = bench::medianRun(imports), update = bench::medianRun(updates);
        ok = ok && import.status == 0 && update.status == 0;
        std::printf("  %8ld %12.3f %12.3f %12ld %12ld %12.2fx\n", layout.includes, import.seconds,
                    update.seconds, import.peakKiB, update.peakKiB, update.seconds / import.seconds);
        removeDecks(dir, layout, "");
    }
    ::unlink((dir + "/model.db").c_str());
    ::rmdir(dir.c_str());
    if (!ok)
        std::printf("a run failed\n");
    return ok ? 0 : 1;
}
