// Building large commands: N properties added to one command (addProperty), N child commands added
// to one command (addChild), and N commands read from flat ASCII text into one parent (parseInto),
// beside the bare containers a command keeps (a std::vector and two std::multimap per entry). Each
// row gives the time against the row of N/10 and the growth exponent over all sizes: linear building
// shows 10x and 1.0. The objects are made before the timed loop and deleted after it.
//
// Usage: commandBuildBench [sizes=10000,100000,1000000] [repetitions=3]. Prints the median of the
// repetitions. The program runs on one thread.
#include "BenchSupport.h"

#include <krParser/krParser.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

namespace {

struct Texts {
    explicit Texts(long n) {
        for (long i = 0; i < n; ++i)
            names.push_back("p" + std::to_string(i));
    }
    std::vector<std::string> names;
};

// The bare containers of a command: insertion order and two maps by name.
double bareContainers(const Texts& texts) {
    struct NoCaseLess {
        bool operator()(const char* a, const char* b) const { return strcasecmp(a, b) < 0; }
    };
    struct ExactLess {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };
    std::vector<const void*> list;
    std::multimap<const char*, const void*, NoCaseLess> noCase;
    std::multimap<const char*, const void*, ExactLess> exact;
    const auto start = bench::Clock::now();
    for (const std::string& name : texts.names) {
        noCase.emplace(name.c_str(), &name);
        exact.emplace(name.c_str(), &name);
        list.push_back(&name);
    }
    return bench::seconds(start);
}

double addProperties(const Texts& texts) {
    std::unique_ptr<ICommand> command(newCommand("K", nullptr));
    std::vector<IProperty*> properties;
    for (size_t i = 0; i < texts.names.size(); ++i)
        properties.push_back(newInt32Property(texts.names[i].c_str(), static_cast<int32_t>(i)));
    const auto start = bench::Clock::now();
    for (IProperty* property : properties)
        command->addProperty(property);
    return bench::seconds(start);
}

double addChildren(const Texts& texts) {
    std::unique_ptr<ICommand> command(newCommand("K", nullptr));
    std::vector<ICommand*> children;
    for (const std::string& name : texts.names)
        children.push_back(newCommand(name.c_str(), nullptr));
    const auto start = bench::Clock::now();
    for (ICommand* child : children)
        command->addChild(child);
    return bench::seconds(start);
}

double readFlatAscii(const Texts& texts) {
    std::string text;
    for (const std::string& name : texts.names)
        text += "." + name + "()  {\n\tn,int,1\n}\n\n";
    std::istringstream in(text);
    std::unique_ptr<IPreParser> parser(newPreParser("flatAscii", nullptr));
    std::unique_ptr<ICommand> root(newCommand(nullptr, nullptr));
    const auto start = bench::Clock::now();
    parser->parseInto(&in, root.get());
    const double elapsed = bench::seconds(start);
    if (root->childCount() != texts.names.size())
        std::fprintf(stderr, "parseInto read %zu of %zu commands\n", root->childCount(), texts.names.size());
    return elapsed;
}

struct Path {
    const char* what;
    std::function<double(const Texts&)> run;
};

} // namespace

int main(int argc, char** argv) {
    const std::vector<long> sizes = bench::parseList(argc > 1 ? argv[1] : "10000,100000,1000000");
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const Path paths[] = {
        {"bare vector + 2 multimaps", bareContainers},
        {"addProperty", addProperties},
        {"addChild", addChildren},
        {"parseInto (flat ASCII)", readFlatAscii},
    };
    std::printf("median of %d, one thread\n", repetitions);
    std::printf("  %-26s %9s %11s %10s %12s\n", "path", "N", "ms", "vs N/10", "vs bare");
    for (const Path& path : paths) {
        std::vector<double> x, y;
        for (size_t i = 0; i < sizes.size(); ++i) {
            const Texts texts(sizes[i]);
            std::vector<double> times, bare;
            for (int r = 0; r < repetitions; ++r) {
                times.push_back(path.run(texts));
                bare.push_back(bareContainers(texts));
            }
            const double seconds = bench::median(times);
            x.push_back(double(sizes[i]));
            y.push_back(seconds);
            char ratio[16] = "";
            if (i > 0 && sizes[i] == 10 * sizes[i - 1])
                std::snprintf(ratio, sizeof ratio, "%.1fx", seconds / y[i - 1]);
            std::printf("  %-26s %9ld %11.2f %10s %11.1fx\n", path.what, sizes[i], seconds * 1e3, ratio,
                        seconds / bench::median(bare));
        }
        if (sizes.size() > 1)
            std::printf("  %-26s growth exponent %.2f\n", "", bench::growthExponent(x, y));
    }
    std::printf("peak RSS: %.0f MB\n", bench::peakMegabytes());
    return 0;
}
