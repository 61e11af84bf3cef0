// Deck reading throughput: a generated deck of NODE lines read with the card parser (every item
// handed to an action that does nothing with it), beside the same bytes read with read(2) and
// memchr for line ends and with std::getline, so the parser's cost shows as a ratio.
// Usage: deckReaderBench [nodes=2000000]
#include <deck/AbaqusSqlParser.h>
#include <deck/DeckStream.h>
#include <deck/IAction.h>
#include <deck/IOption.h>
#include <deck/LineReaders.h>

#include <krLogger/krLogger.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace plm::drv::abq;
using Clock = std::chrono::steady_clock;

// Walks the items of the first data line of each option and takes their lengths, so every such
// item is really fetched and its characters read.
class CountItems : public IAction {
public:
    const char* keyword() const override { return "NODE"; }
    void begin(const IOption&) override {}
    void data(const IOption& option) override {
        for (size_t i = 0; i < option.itemCount(0); ++i)
            bytes += std::strlen(option.item(0, i));
        ++lines;
    }
    void end() override {}
    size_t lines = 0, bytes = 0;
};

// Runs the card parser without a database: no table actions are created, passed lines are dropped,
// and lines come straight from readDeckLine. The counting action is the only one added here.
class BenchParser : public AbaqusSqlParser {
public:
    explicit BenchParser(std::string path)
        : AbaqusSqlParser(getLogger("BENCH"), std::move(path), "", "ALL") {}
    // The options and selected cards are set up before the action is added and attached, and all
    // of that before the deck is read. This setup is part of the measured time. A deck that does
    // not open gives 0 lines.
    size_t read() {
        resetTables();
        buildOptions();
        selectCards();
        auto counter = std::make_unique<CountItems>();
        // Taken before the move, since the pointer is empty afterwards; the counts are read
        // through it once the deck is done.
        CountItems& count = *counter;
        addAction(std::move(counter));
        attachActions();
        DeckStream in;
        if (!in.open(inpPath()))
            return 0;
        readDeck(in);
        return count.lines;
    }

protected:
    void createActions(Database&) override {}
    void passLine(DeckStream&, const LineBuffer&) override {}
    bool readLine(DeckStream& in, LineBuffer& line) override { return readDeckLine(in, line); }
};

// Counts newline characters in blocks of 64 KiB. After a match p steps past it, so a newline in
// the last byte leaves a search of length zero, which ends the block. Lines that span two blocks
// need no care, as only their newline counts.
size_t countLinesWithRead(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(64 * 1024);
    size_t lines = 0;
    ssize_t got;
    while ((got = ::read(fd, buffer.data(), buffer.size())) > 0)
        for (const char* p = buffer.data();
             (p = static_cast<const char*>(std::memchr(p, '\n', buffer.data() + got - p))); ++p)
            ++lines;
    ::close(fd);
    return lines;
}

// Unlike the newline count, this also counts a last line without a newline; the generated deck
// ends with one, so both counts agree.
size_t countLinesWithGetline(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    size_t lines = 0;
    while (std::getline(in, line))
        ++lines;
    return lines;
}

// Gives back the time and stores the count in result, so the work's outcome is kept and can be
// printed.
template <class Work> double seconds(Work&& work, size_t& result) {
    const auto start = Clock::now();
    result = work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The peak covers the whole process up to the call, not the parser alone.
long peakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    const long nodes = argc > 1 ? std::atol(argv[1]) : 2000000;
    char pattern[] = "/tmp/deckReaderBench.XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd < 0)
        return 1;
    ::close(fd);
    const std::string path = pattern;
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        // The keyword line makes the two plain counters report one line more than the parser:
        // 2000001 against 2000000 by default.
        std::fprintf(out, "*NODE, NSET=ALL\n");
        for (long i = 1; i <= nodes; ++i)
            std::fprintf(out, "%ld, %.6f, %.6f, %.6f\n", i, i * 0.001, i * 0.002, i * 0.003);
        std::fclose(out);
    }
    // Opening at the end makes tellg the file size, here in units of 10^6 bytes.
    std::ifstream sizeProbe(path, std::ios::binary | std::ios::ate);
    const double megabytes = static_cast<double>(sizeProbe.tellg()) / 1e6;

    size_t parsed = 0, readLines = 0, getlineLines = 0;
    // Constructed outside the timed call, unlike the setup inside read.
    BenchParser parser(path);
    const double parseTime = seconds([&] { return parser.read(); }, parsed);
    const double readTime = seconds([&] { return countLinesWithRead(path); }, readLines);
    const double getlineTime = seconds([&] { return countLinesWithGetline(path); }, getlineLines);
    ::unlink(path.c_str());

    std::printf("%-28s %12s %10s %10s %12s\n", "path", "lines", "MB", "seconds", "MB/s");
    std::printf("%-28s %12zu %10.1f %10.3f %12.1f\n", "card parser (NODE lines)", parsed, megabytes,
                parseTime, megabytes / parseTime);
    std::printf("%-28s %12zu %10.1f %10.3f %12.1f\n", "read(2) + memchr", readLines, megabytes, readTime,
                megabytes / readTime);
    std::printf("%-28s %12zu %10.1f %10.3f %12.1f\n", "std::getline", getlineLines, megabytes, getlineTime,
                megabytes / getlineTime);
    // Above 1 the parser is slower than std::getline: 0.6 s against 0.2 s prints 3.00x.
    std::printf("card parser / std::getline: %.2fx   peak RSS: %ld KiB\n", parseTime / getlineTime,
                peakRssKiB());
    // The exit status checks that each generated node reached the action as one data line.
    return parsed == static_cast<size_t>(nodes) ? 0 : 1;
}
