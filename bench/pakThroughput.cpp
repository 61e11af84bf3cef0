// Throughput of the tagged encoding: one int32 array and one double array of N elements encoded
// (KrPacker::putXArray) and decoded (KrUnpacker::getXArray) in memory, next to a plain memcpy of the
// same bytes, into a warm buffer and into a fresh allocation (which is what a decode hands out).
//
// Usage: pakThroughput [elements=1000000] [repetitions=30]. Prints the median of the repetitions.
#include <krParser/pak/KrPacker.h>
#include <krParser/pak/KrUnpacker.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// An output buffer over preallocated memory, so that encoding is timed without stream growth.
class FixedOutBuffer : public std::streambuf {
public:
    explicit FixedOutBuffer(size_t capacity) : memory_(capacity) { rewind(); }
    // Puts the write position back to the start without touching the memory. The buffer never
    // grows: once it is full, further writes fail, so the capacity must cover a whole encoded
    // array.
    void rewind() { setp(memory_.data(), memory_.data() + memory_.size()); }
    size_t written() const { return static_cast<size_t>(pptr() - pbase()); }
    std::string bytes() const { return std::string(pbase(), pptr()); }

private:
    std::vector<char> memory_;
};

volatile unsigned sink; // keeps the optimiser from dropping the measured work

// Runs the work once untimed, then sorts the timed runs and takes the middle one. With an even
// number it is the upper of the two middle values: 30 repetitions give index 15, the 16th
// smallest. Needs at least one repetition, since an empty list has no middle.
double medianSeconds(int repetitions, const std::function<void()>& work) {
    std::vector<double> times;
    work(); // warm-up
    for (int i = 0; i < repetitions; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Row {
    const char* what;
    double seconds;
};

// Member pointer types of the packer interfaces, which let one measure template serve both element
// types with the matching put and get methods.
template <class T> struct Array {
    using Put = bool (pak::IPacker::*)(const T*, int32_t);
    using Get = bool (pak::IUnpacker::*)(T**, int32_t*);
};

template <class T>
void measure(const char* type, size_t n, int repetitions, typename Array<T>::Put put,
             typename Array<T>::Get get) {
    std::vector<T> values(n);
    for (size_t i = 0; i < n; ++i)
        values[i] = static_cast<T>(i * 7 + 1);
    const size_t payload = n * sizeof(T);
    std::vector<char> target(payload);

    FixedOutBuffer outBuffer(payload + 16);
    std::ostream out(&outBuffer);
    pak::KrPacker packer(&out);
    const double encode = medianSeconds(repetitions, [&] {
        outBuffer.rewind();
        (packer.*put)(values.data(), static_cast<int32_t>(n));
        sink = static_cast<unsigned>(outBuffer.written());
    });
    // A new stream and packer for each run, so the time includes the growth of the string, which
    // the fixed buffer leaves out.
    const double encodeGrowing = medianSeconds(repetitions, [&] {
        std::ostringstream growing;
        pak::KrPacker growingPacker(&growing);
        (growingPacker.*put)(values.data(), static_cast<int32_t>(n));
        sink = static_cast<unsigned>(growing.tellp());
    });

    // Takes the bytes left by the last run on the fixed buffer, so this must come after the encode
    // measurement.
    std::istringstream in(outBuffer.bytes());
    pak::KrUnpacker unpacker(&in);
    const double decode = medianSeconds(repetitions, [&] {
        // The state is cleared first because seekg does not move a stream whose failbit is set.
        in.clear();
        in.seekg(0);
        T* read = nullptr;
        int32_t count = 0;
        if (!(unpacker.*get)(&read, &count) || static_cast<size_t>(count) != n)
            std::abort();
        // The decoded array belongs to the caller. Freeing it here puts the release inside the
        // timed work, as in the fresh copy below.
        std::unique_ptr<T[]> owned(read);
        sink = static_cast<unsigned>(owned[n / 2]);
    });

    const double copyWarm = medianSeconds(repetitions, [&] {
        std::memcpy(target.data(), values.data(), payload);
        sink = static_cast<unsigned char>(target[payload / 2]);
    });
    const double copyFresh = medianSeconds(repetitions, [&] {
        std::unique_ptr<T[]> fresh(new T[n]);
        std::memcpy(fresh.get(), values.data(), payload);
        sink = static_cast<unsigned>(fresh[n / 2]);
    });

    const Row rows[] = {
        {"memcpy, warm buffer", copyWarm},       {"memcpy, fresh allocation", copyFresh},
        {"encode, fixed memory stream", encode}, {"encode, std::ostringstream", encodeGrowing},
        {"decode, std::istringstream", decode},
    };
    // Megabytes are 10^6 bytes: 1000000 doubles are 8 MB, and 4 ms for them prints as 2000 MB/s. A
    // ratio above 1 means slower than the copy.
    const double megabytes = static_cast<double>(payload) / 1e6;
    std::printf("\n%s array, %zu elements (%.1f MB)\n", type, n, megabytes);
    std::printf("  %-30s %10s %10s %14s %14s\n", "operation", "ms", "MB/s", "vs warm copy", "vs fresh copy");
    for (const Row& row : rows)
        std::printf("  %-30s %10.3f %10.0f %13.2fx %13.2fx\n", row.what, row.seconds * 1e3,
                    megabytes / row.seconds, row.seconds / copyWarm, row.seconds / copyFresh);
}

} // namespace

int main(int argc, char** argv) {
    const size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 30;
    // The upper bound keeps the count within int32_t, and also the largest test value, about 7e8.
    // Text that is no number reads as 0 and is refused here.
    if (n == 0 || n > 100000000 || repetitions < 1) {
        std::fprintf(stderr, "usage: pakThroughput [elements (1..1e8)] [repetitions >= 1]\n");
        return 1;
    }
    std::printf("tagged encoding throughput, median of %d repetitions (ratio: time / memcpy time)\n",
                repetitions);
    measure<int32_t>("int32", n, repetitions, &pak::IPacker::putInt32Array, &pak::IUnpacker::getInt32Array);
    measure<double>("double", n, repetitions, &pak::IPacker::putDoubleArray, &pak::IUnpacker::getDoubleArray);
    return 0;
}
