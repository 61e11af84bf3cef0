// Output control of the result writers: frequency, time interval and fill interval, with frames
// counted by every writer's beginFrame, forced ones included.
#include <brtm/results/NativeResultWriter.h>
#include <brtm/results/ResultModel.h>
#include <brtm/results/TextResultWriters.h>

#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace brtm::fem::drv;

// Output settings in the order the writer constructors take them; the tests brace-initialise this
// struct by position, so reordering the members would silently swap the two intervals. A test
// leaves a criterion out by setting it to 0.
struct Control {
    std::uint64_t frequency;
    double timeInterval;
    double fillInterval;
};

using WriterFactory = std::function<std::unique_ptr<ResultWriter>(const std::string& path, const Control&)>;

// Hides the concrete class behind one std::function type, so a single parameterised suite can run
// over all three writers. It relies on their constructors sharing one argument list.
template <class Writer> WriterFactory factory() {
    return [](const std::string& path, const Control& c) {
        return std::make_unique<Writer>(path, 0x1, c.frequency, c.timeInterval, c.fillInterval);
    };
}

// One instant put to the writer. `forced` comes last and defaults to false, so ordinary offers are
// written as three values.
struct Offer {
    std::size_t iteration;
    double time;
    double filled;
    bool forced = false;
};

// Offers the instants in turn, writing a frame where the writer (or force) says so; returns the
// iterations written.
std::vector<std::size_t> written(ResultWriter& writer, const std::vector<Offer>& offers) {
    std::vector<std::size_t> iterations;
    EXPECT_TRUE(writer.open());
    const ResultStep step(1, "STEP 1", "Transient Solution");
    writer.beginStep(&step);
    for (const Offer& o : offers)
        if (o.forced || writer.shouldWrite(o.iteration, o.time, o.filled)) {
            // Frame and step are handed over by address, so both live until the matching end call
            // has returned.
            const ResultFrame frame(o.time);
            writer.beginFrame(&frame, o.iteration);
            writer.endFrame();
            iterations.push_back(o.iteration);
        }
    writer.endStep();
    EXPECT_TRUE(writer.close());
    return iterations;
}

class OutputControl : public testing::TestWithParam<WriterFactory> {
protected:
    std::unique_ptr<ResultWriter> make(const Control& c) { return GetParam()(dir_.file("out"), c); }
    testkit::TempDir dir_;
};

TEST_P(OutputControl, TimeIntervalWritesOnceEachIntervalIsReached) {
    auto writer = make({0, 0.5, 0.0});
    // The threshold is the number of frames written times 0.5: 0.3 is below 0.5, 0.6 passes it,
    // 0.9 is below 1.0 and 1.2 passes it.
    EXPECT_EQ(written(*writer, {{0, 0.0, 0}, {1, 0.3, 0}, {2, 0.6, 0}, {3, 0.9, 0}, {4, 1.2, 0}}),
              (std::vector<std::size_t>{0, 2, 4}));
    EXPECT_EQ(writer->framesWritten(), 3u);
}

TEST_P(OutputControl, FillIntervalWritesOnceEachFractionIsReached) {
    auto writer = make({0, 0.0, 0.25});
    // All times are 0, so only the filled fraction can trigger a frame. With two frames written
    // the next needs 0.5: 0.45 is refused, and 0.5 exactly is enough.
    EXPECT_EQ(
        written(*writer, {{0, 0, 0.0}, {1, 0, 0.2}, {2, 0, 0.3}, {3, 0, 0.45}, {4, 0, 0.5}, {5, 0, 1.0}}),
        (std::vector<std::size_t>{0, 2, 4, 5}));
}

TEST_P(OutputControl, FrequencyWritesEveryNthIteration) {
    std::vector<Offer> offers;
    for (std::size_t i = 0; i <= 10; ++i)
        offers.push_back({i, double(i), 0.0});
    EXPECT_EQ(written(*make({3, 0.0, 0.0}), offers), (std::vector<std::size_t>{0, 3, 6, 9}));
}

TEST_P(OutputControl, WithoutControlOnlyForcedFramesAreWritten) {
    // Iteration 1 has advanced in both time and fill, yet is refused because no criterion is set.
    EXPECT_EQ(written(*make({0, 0.0, 0.0}), {{0, 0, 0, true}, {1, 1, 0.5}, {2, 2, 1.0, true}}),
              (std::vector<std::size_t>{0, 2}));
}

TEST_P(OutputControl, ForcedFramesCountTowardsTheInterval) {
    // The forced frame at 0.1 takes the slot of the threshold 0.5: the next write needs 1.0.
    auto writer = make({0, 0.5, 0.0});
    // With two frames counted, 0.6 falls short of 2 x 0.5, while 1.0 meets it.
    EXPECT_EQ(written(*writer, {{0, 0.0, 0}, {1, 0.1, 0, true}, {2, 0.6, 0}, {3, 1.0, 0}}),
              (std::vector<std::size_t>{0, 1, 3}));
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, OutputControl,
                         testing::Values(factory<AsciiResWriter>(), factory<HmAsciiResWriter>(),
                                         factory<NativeResultWriter>()));

} // namespace
