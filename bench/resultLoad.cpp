// Speed of the result driver's three operations on a native result file of P nodes and F frames
// (a pressure field at the nodes and a velocity field at P element centroids per frame), next to a
// bare std::ifstream read of the whole file, which is the least any reader of it must do.
//
// Usage: resultLoad [points=20000] [frames=10] [repetitions=5]. Prints the median of the repetitions.
#include "BrioRtmDriver.h"

#include <krLogger/krLogger.h>
#include <krParser/krParser.h>
#include <krParser/pak/KrPacker.h>
#include <testkit/CountingLogger.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using cae::post::IImmTable;
using cae::post::IResultSink;

// Sections with their lengths patched at the end, as the solver's writer makes them.
class FileWriter {
public:
    explicit FileWriter(const std::string& path)
        : out_(path, std::ios::binary | std::ios::trunc), packer_(&out_) {}
    pak::KrPacker& put() { return packer_; }
    // Opens a section: writes its kind, remembers where the length goes and puts a zero there for
    // end to overwrite. Sections may nest, and each begin needs its own end.
    void begin(int32_t kind) {
        packer_.putInt32(kind);
        open_.push_back({static_cast<int64_t>(out_.tellp()), kind});
        packer_.putInt64(0);
    }
    // Closes the innermost open section. The closing marker, the negated kind, is written before
    // the position is taken, so the length includes it. The count starts after the 9 bytes of the
    // length entry itself: with at = 100 and here = 150 the length is 41. The second seek returns
    // to the end, so that later output does not overwrite the section.
    void end() {
        const auto [at, kind] = open_.back();
        open_.pop_back();
        packer_.putInt32(-kind);
        const int64_t here = out_.tellp();
        out_.seekp(at);
        packer_.putInt64(here - (at + 9));
        out_.seekp(here);
    }
    // Writes the bytes of the value as they lie in memory, past the packer and so without its
    // tagging.
    template <typename T> void raw(T value) {
        out_.write(reinterpret_cast<const char*>(&value), sizeof value);
    }

private:
    // Must stay declared before packer_, which receives its address: members are built in
    // declaration order and destroyed in reverse.
    std::ofstream out_;
    pak::KrPacker packer_;
    // Stack of open sections: the position of the length entry and the kind.
    std::vector<std::pair<int64_t, int32_t>> open_;
};

// Writes one field section: a tagged description, a nested section with the location name, then
// the untagged rows. A row is a 4-byte id and one double per component, so 12 bytes for the
// pressure and 28 for the velocity.
void writeField(FileWriter& file, const char* name, int32_t kind, int32_t location,
                const std::vector<const char*>& components, int32_t points, int frame) {
    file.begin(204);
    file.put().putInt32(2);
    file.put().putInt32(kind);
    file.put().putInt32(location);
    file.put().putString(name);
    file.put().putInt32(points);
    file.put().putInt32(static_cast<int32_t>(components.size()));
    for (const char* component : components)
        file.put().putString(component);
    file.put().putInt32(1);
    file.begin(205);
    file.put().putString("Nodes");
    file.end();
    for (int32_t p = 0; p < points; ++p) {
        file.raw(p + 1);
        // Values differ by point, frame and component: point index 100 in frame 2, component 1,
        // gives 3 * 0.25 + 2 + 1 = 3.75.
        for (size_t c = 0; c < components.size(); ++c)
            file.raw(double(p % 97) * 0.25 + frame + double(c));
    }
    file.end();
}

// Nests the sections as step, frame, result and field, with both results in every frame. The
// writer is local, so returning flushes and closes the file before main asks for its size.
void writeFile(const std::string& path, int32_t points, int frames) {
    FileWriter file(path);
    file.put().putInt32(1002);
    file.put().putInt64(0);
    file.put().putInt64(0);
    file.put().putString(std::string(63, ' ').c_str());
    file.put().putString(std::string(63, ' ').c_str());
    file.begin(201);
    file.put().putInt32(1);
    file.put().putString("STEP 1");
    file.put().putString("Transient Solution");
    for (int frame = 0; frame < frames; ++frame) {
        file.begin(202);
        file.put().putFloat(0.5f * frame);
        file.begin(203);
        file.put().putString("Pore Pressure");
        file.put().putInt32(0);
        writeField(file, "Pore Pressure", 8, 1, {"P"}, points, frame);
        file.end();
        file.begin(203);
        file.put().putString("Darcean Velocity");
        file.put().putInt32(0);
        writeField(file, "Darcean Velocity", 16, 4, {"U", "V", "W"}, points, frame);
        file.end();
        // The end above closes the velocity result; this one closes the frame.
        file.end();
    }
    file.end();
    file.put().putInt32(32767);
}

// Adds up the values it receives and ignores the other arguments, so little of the measured time
// is its own. The sum gives the caller something to consume.
class SummingSink final : public IResultSink {
public:
    bool beginNodalResult(const char*, size_t, const char* const*, const int32_t*) override { return true; }
    bool addNodalValue(double value, int32_t, const char*, size_t, size_t, const double*, size_t,
                       const double*) override {
        sum += value;
        return true;
    }
    bool beginElementResult(const char*, size_t, const char* const*, const int32_t*) override { return true; }
    bool addElementValue(double value, int32_t, const char*, size_t, size_t, const double*, size_t,
                         const double*) override {
        sum += value;
        return true;
    }
    double sum = 0.0;
};

// The median is the element at half the count after sorting: index 2 of 5 runs. At least one
// repetition is required, which positive ensures for the value main passes.
double medianSeconds(int repetitions, const std::function<void()>& work) {
    std::vector<double> times;
    work(); // warm-up: the file is in the page cache for every row
    for (int i = 0; i < repetitions; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Falls back for a missing argument, for text without a leading number (atoi gives 0) and for zero
// or negative values. The result is positive only if the fallback is.
int positive(const char* text, int fallback) {
    const int value = text ? std::atoi(text) : fallback;
    return value > 0 ? value : fallback;
}

} // namespace

int main(int argc, char** argv) {
    const int32_t points = positive(argc > 1 ? argv[1] : nullptr, 20000);
    const int frames = positive(argc > 2 ? argv[2] : nullptr, 10);
    const int repetitions = positive(argc > 3 ? argv[3] : nullptr, 5);
    // The process id in the name keeps simultaneous runs from writing to the same file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("resultLoad-" + std::to_string(getpid()) + ".rtm"))
            .string();
    writeFile(path, points, frames);
    const double megabytes = double(std::filesystem::file_size(path)) / 1e6;

    testkit::CountingLogger logger("bench");
    logger.echoFrom = 0;
    cae::post::brtm::BrioRtmDriver driver(&logger, path);
    std::list<ICommand*> descriptions;
    // Exploring comes before the loads because its descriptions serve as their requests. One
    // description per field is expected, however many frames there are.
    if (!driver.explore(descriptions) || descriptions.size() != 2) {
        std::fprintf(stderr, "resultLoad: the file was not explored\n");
        return 1;
    }
    // The order differs from that in the file: the velocity is taken from the front, although each
    // frame stores the pressure first.
    ICommand* velocity = descriptions.front();
    ICommand* pressure = descriptions.back();
    // The aggregator goes into a copy, so the plain pressure request still loads all rows.
    std::unique_ptr<ICommand> grouped(pressure->clone());
    ICommand* aggregator = newCommand("AGGREGATOR", nullptr);
    aggregator->addProperty(newStringProperty("operator", "MINIMUM"));
    const char* key = "ID";
    aggregator->addProperty(newStringSetProperty("keyword", 1, &key));
    grouped->addChild(aggregator);

    // Volatile, so the reads and sums feeding it cannot be optimised away.
    volatile double keep = 0.0;
    size_t rows = 0;
    // The table is released on return, so its destruction is timed too. A null table counts as 0
    // rows, and rows keeps the count of the latest load.
    const auto load = [&](ICommand* request) {
        const std::unique_ptr<IImmTable> table(driver.loadTable(request));
        rows = table ? table->rowCount() : 0;
    };
    struct Row {
        const char* what;
        double seconds;
        size_t rows;
    };
    std::vector<Row> table;
    // Must remain the first entry, since the printed ratios divide by table[0]. The time includes
    // allocating and zero-filling the vector.
    table.push_back({"bare ifstream read of the file",
                     medianSeconds(repetitions,
                                   [&] {
                                       std::ifstream in(path, std::ios::binary);
                                       std::vector<char> bytes(std::filesystem::file_size(path));
                                       in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                                       keep = keep + bytes[bytes.size() / 2];
                                   }),
                     0});
    table.push_back({"explore (index pass)",
                     medianSeconds(repetitions,
                                   [&] {
                                       // A separate list leaves the requests in descriptions
                                       // untouched; deleting its entries is part of the timed
                                       // work.
                                       std::list<ICommand*> out;
                                       driver.explore(out);
                                       for (ICommand* description : out)
                                           delete description;
                                   }),
                     0});
    table.push_back({"loadResult pressure",
                     medianSeconds(repetitions,
                                   [&] {
                                       // A new sink for each run, so every sum starts from zero.
                                       SummingSink sink;
                                       driver.loadResult(pressure, &sink);
                                       keep = keep + sink.sum;
                                   }),
                     0});
    table.push_back({"loadResult velocity",
                     medianSeconds(repetitions,
                                   [&] {
                                       SummingSink sink;
                                       driver.loadResult(velocity, &sink);
                                       keep = keep + sink.sum;
                                   }),
                     0});
    table.push_back({"loadTable pressure, all rows", medianSeconds(repetitions, [&] { load(pressure); }), 0});
    // Copied right after the timed loads, before the next measurement overwrites rows.
    table.back().rows = rows;
    table.push_back({"loadTable velocity, all rows", medianSeconds(repetitions, [&] { load(velocity); }), 0});
    table.back().rows = rows;
    table.push_back(
        {"loadTable pressure, MINIMUM by ID", medianSeconds(repetitions, [&] { load(grouped.get()); }), 0});
    table.back().rows = rows;

    std::printf("%d points, %d frames: %.1f MB file, median of %d\n", points, frames, megabytes, repetitions);
    std::printf("  %-36s %10s %10s %10s %12s\n", "operation", "ms", "MB/s", "rows", "vs bare read");
    // The rate divides the size of the whole file by the time, even for a load of one field, so it
    // is not the rate of the bytes that field occupies.
    for (const Row& row : table)
        std::printf("  %-36s %10.2f %10.0f %10zu %11.1fx\n", row.what, row.seconds * 1e3,
                    megabytes / row.seconds, row.rows, row.seconds / table[0].seconds);
    // The pressure and velocity pointers refer to these objects, so they are deleted only after
    // the last load.
    for (ICommand* description : descriptions)
        delete description;
    std::filesystem::remove(path);
    return 0;
}
