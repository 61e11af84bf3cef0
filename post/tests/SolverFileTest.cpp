// A native result file written by fillSolver on the block example, damaged one byte at a time in its
// lengths, precision codes and counts, and cut off the way a killed run leaves it: every damaged
// file is refused or reads exactly what the intact file holds, and an unfinished one fails resultHost
// after it has printed what could be read.
#include "DriverFixture.h"
#include "ResultDelivery.h"

#include <testkit/Files.h>
#include <testkit/ProgramRun.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>

namespace posttest {
namespace {

const std::string hostPath = testkit::buildPath("bin/resultHost");

// A value of the file that holds a length or a count: its first byte (the tag) and its size.
struct Record {
    size_t offset;
    size_t size;
    std::string what;
};

struct Section {
    int32_t kind;
    size_t offset;
    int64_t length;
};

// The records and sections of a valid file, found by walking its layout.
class FileLayout {
public:
    explicit FileLayout(const std::string& bytes) : bytes_(bytes) {
        size_t at = headerSize;
        while (int32At(at) == 201)
            at = section(at);
        EXPECT_EQ(int32At(at), 32767);
        EXPECT_EQ(at + 5, bytes_.size());
    }

    std::vector<Record> records;
    std::vector<Section> sections;

private:
    static constexpr size_t headerSize = 159;

    int32_t int32At(size_t at) const {
        EXPECT_EQ(bytes_.at(at), '\x71') << at;
        int32_t value = 0;
        std::memcpy(&value, bytes_.data() + at + 1, 4);
        return value;
    }
    size_t count(size_t at, const std::string& what) {
        records.push_back({at, 5, what});
        return at + 5;
    }
    size_t text(size_t at, const std::string& what) {
        EXPECT_EQ(bytes_.at(at), '\x76') << at;
        int32_t length = 0;
        std::memcpy(&length, bytes_.data() + at + 1, 4);
        records.push_back({at, 5, "length of " + what});
        return at + 5 + static_cast<size_t>(length);
    }

    // A section from its kind record to after its end marker.
    size_t section(size_t at) {
        const int32_t kind = int32At(at);
        int64_t length = 0;
        std::memcpy(&length, bytes_.data() + at + 6, 8);
        sections.push_back({kind, at, length});
        const std::string name = std::to_string(kind) + " at " + std::to_string(at);
        records.push_back({at + 5, 9, "length of section " + name});
        size_t p = at + 14;
        switch (kind) {
        case 201:
            p = text(text(p + 5, "step name"), "step description");
            while (int32At(p) == 202)
                p = section(p);
            break;
        case 202:
            for (p += 5; int32At(p) == 203;)
                p = section(p);
            break;
        case 203:
            for (p = text(p, "result name") + 5; int32At(p) == 204;)
                p = section(p);
            break;
        case 204: {
            const int32_t precision = int32At(p);
            p = count(p, "precision of field " + name) + 10;
            p = text(p, "field name");
            const int32_t points = int32At(p);
            p = count(p, "point count P of field " + name);
            const int32_t components = int32At(p);
            p = count(p, "component count N of field " + name);
            for (int32_t c = 0; c < components; ++c)
                p = text(p, "component name");
            const int32_t subPoints = int32At(p);
            p = count(p, "result-point count S of field " + name);
            for (int32_t s = 0; s < subPoints; ++s)
                p = section(p);
            p += size_t(points) * (4 + size_t(subPoints) * size_t(components) * (precision == 1 ? 4 : 8));
            break;
        }
        case 205:
            p = text(p, "result-point name");
            break;
        }
        EXPECT_EQ(int32At(p), -kind) << name;
        EXPECT_EQ(int64_t(p + 5 - (at + 14)), length) << name;
        return p + 5;
    }

    const std::string& bytes_;
};

// What every driver operation reads from a file: the index, and the values of each field record as
// a receiver gets them. Clean when nothing failed and no event was sent, as resultHost needs to exit
// with 0. The bytes are read from memory, as the fuzz target does, to keep thousands of cases fast.
struct Reading {
    bool clean = true;
    std::string content;
};

Reading readIndexAndValues(const std::string& bytes) {
    RecordingLogger logger;
    std::istringstream in(bytes);
    cae::post::brtm::ResultFileIndex index;
    if (!cae::post::brtm::readResultIndex(in, &logger, index) || !logger.events().empty())
        return {false, {}};
    std::ostringstream content;
    content.precision(17);
    for (const auto& field : index) {
        content << field->stepId << ' ' << field->stepName << ' ' << field->frameTime << ' '
                << field->resultName << ' ' << field->resultId << ' ' << field->fieldName << ' '
                << field->dataKind << ' ' << field->location;
        for (const std::string& component : field->componentNames)
            content << ' ' << component;
        RecordingSink sink;
        if (!cae::post::brtm::deliverToSink(in, &logger, *field, sink))
            return {false, {}};
        for (const ReceivedValue& value : sink.values)
            content << '\n'
                    << value.pointId << ' ' << value.column << ' ' << value.subPoint << ' ' << value.value;
        content << '\n';
    }
    return {logger.events().empty(), content.str()};
}

// The first line in which two readings differ, for a short failure message.
std::string firstDifference(const std::string& expected, const std::string& actual) {
    std::istringstream a(expected), b(actual);
    std::string left, right;
    for (size_t line = 1;; ++line) {
        const bool moreLeft = bool(std::getline(a, left));
        const bool moreRight = bool(std::getline(b, right));
        if (!moreLeft && !moreRight)
            return {};
        if (!moreLeft || !moreRight || left != right)
            return "line " + std::to_string(line) + ": '" + (moreLeft ? left : "(none)") + "' read as '" +
                   (moreRight ? right : "(none)") + "'";
    }
}

// The block example, run once for all tests here.
class SolverFile : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        runDir_ = new testkit::TempDir;
        testkit::writeFile(runDir_->file("block.bdk"),
                           testkit::readFile(testkit::sourcePath("examples/block/block.bdk")));
        testkit::RunOptions options;
        options.workingDirectory = runDir_->path();
        options.unsetEnv = {"BRIO_RTM_PATH"};
        const auto run =
            testkit::runProgram(testkit::buildPath("bin/fillSolver"), {"inp=block.bdk", "cpus=1"}, options);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        intact_ = new std::string(testkit::readFile(runDir_->file("block.bdk.rtm")));
    }
    static void TearDownTestSuite() {
        delete intact_;
        delete runDir_;
    }
    void SetUp() override { ASSERT_NE(intact_, nullptr); }

    testkit::RunResult host(std::vector<std::string> args) { return testkit::runProgram(hostPath, args); }

    static const std::string& intact() { return *intact_; }
    testkit::TempDir dir;
    const std::string file = dir.file("block.bdk.rtm");

private:
    static testkit::TempDir* runDir_;
    static std::string* intact_;
};

testkit::TempDir* SolverFile::runDir_ = nullptr;
std::string* SolverFile::intact_ = nullptr;

// Other values for a byte: each bit flipped, 0, 255, one more and one less.
std::set<unsigned char> changesOf(unsigned char byte) {
    std::set<unsigned char> values{0x00, 0xFF, static_cast<unsigned char>(byte + 1),
                                   static_cast<unsigned char>(byte - 1)};
    for (int bit = 0; bit < 8; ++bit)
        values.insert(static_cast<unsigned char>(byte ^ (1 << bit)));
    values.erase(byte);
    return values;
}

TEST_F(SolverFile, NoChangedByteOfALengthOrCountReadsAsOtherValues) {
    const Reading expected = readIndexAndValues(intact());
    ASSERT_TRUE(expected.clean);
    const FileLayout layout(intact());
    ASSERT_GE(layout.sections.size(), 10u);
    size_t refused = 0;
    size_t tried = 0;
    for (const Record& record : layout.records) {
        for (size_t at = record.offset; at < record.offset + record.size; ++at) {
            for (const unsigned char value : changesOf(static_cast<unsigned char>(intact()[at]))) {
                std::string damaged = intact();
                damaged[at] = static_cast<char>(value);
                const Reading reading = readIndexAndValues(damaged);
                ++tried;
                if (!reading.clean) {
                    ++refused;
                    continue;
                }
                ASSERT_EQ(firstDifference(expected.content, reading.content), "")
                    << record.what << ": byte " << at << " set to " << int(value) << " reads clean";
            }
        }
    }
    // Nearly every change is refused; a precision code changed to another code than 1 still means
    // 8-byte doubles and reads the same values.
    EXPECT_GT(refused, tried * 9 / 10) << refused << " of " << tried;
}

// The changes of the reported faults, through resultHost: each fails the run with the driver's
// message, and no value of the damaged field is printed.
TEST_F(SolverFile, ResultHostRefusesADamagedFieldAndPrintsTheRest) {
    const FileLayout layout(intact());
    const auto recordOf = [&](const std::string& what, size_t nth = 0) {
        for (const Record& record : layout.records)
            if (record.what.rfind(what, 0) == 0 && nth-- == 0)
                return record;
        ADD_FAILURE() << what;
        return Record{0, 0, what};
    };
    const Record pressurePoints = recordOf("point count P");
    const Record pressureLength = recordOf("length of section 204");
    const Record resultPointLength = recordOf("length of section 205");
    struct Change {
        Record record;
        size_t byte; // after the tag
        int delta;
    };
    const Change changes[] = {
        {resultPointLength, 1, +1},
        {recordOf("precision"), 1, -1},
        {pressurePoints, 1, -99},
        {pressurePoints, 1, +1},
        {recordOf("component count N"), 1, +1},
        {recordOf("result-point count S"), 1, +1},
        {pressureLength, 1, -12},
    };
    const std::string pressureName = "STEP 1 - Pore Pressure";
    testkit::writeFile(file, intact());
    const auto whole = host({"--digits", "17", "values", file, pressureName});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    // The damaged field is the first frame's: what resultHost prints is the second frame's.
    const size_t secondFrame = whole.out.find("# NODE", 1);
    ASSERT_NE(secondFrame, std::string::npos);
    const std::string message =
        "error: An error occurred reading reading result Pore Pressure of step STEP 1 "
        "content. File might be corrupted.\n";
    for (const Change& change : changes) {
        SCOPED_TRACE(change.record.what + " " + std::to_string(change.delta));
        std::string damaged = intact();
        damaged[change.record.offset + change.byte] = static_cast<char>(
            static_cast<unsigned char>(damaged[change.record.offset + change.byte]) + change.delta);
        testkit::writeFile(file, damaged);
        const auto values = host({"--digits", "17", "values", file, pressureName});
        EXPECT_EQ(values.exitCode, 3);
        EXPECT_NE(values.err.find(message), std::string::npos) << values.err;
        EXPECT_EQ(firstDifference(whole.out.substr(secondFrame), values.out), "");
        const auto table = host({"table", file, pressureName});
        EXPECT_EQ(table.exitCode, 3);
        EXPECT_EQ(table.out.find("\n1,0,"), std::string::npos) << "a row of the first frame";
    }
}

// A run killed while it writes leaves the sections it had begun with length 0 and no end record.
TEST_F(SolverFile, AnUnfinishedFileFailsResultHostAfterWhatItRead) {
    const FileLayout layout(intact());
    // The sections that enclose a position, outermost first.
    const auto openAt = [&](size_t cut) {
        std::vector<Section> open;
        for (const Section& section : layout.sections)
            if (section.offset < cut && cut < section.offset + 14 + size_t(section.length))
                open.push_back(section);
        return open;
    };
    const auto unfinished = [&](size_t cut) {
        std::string bytes = intact().substr(0, cut);
        for (const Section& section : openAt(cut))
            std::memset(&bytes[section.offset + 6], 0, 8);
        return bytes;
    };
    const auto sectionsOf = [&](int32_t kind) {
        std::vector<Section> found;
        for (const Section& section : layout.sections)
            if (section.kind == kind)
                found.push_back(section);
        return found;
    };
    const std::vector<Section> steps = sectionsOf(201);
    const std::vector<Section> frames = sectionsOf(202);
    const std::vector<Section> fields = sectionsOf(204);
    ASSERT_EQ(steps.size(), 2u);
    ASSERT_EQ(frames.size(), 3u);
    const std::string pressureName = "STEP 1 - Pore Pressure";
    testkit::writeFile(file, intact());
    const auto whole = host({"values", file, pressureName});
    ASSERT_EQ(whole.exitCode, 0);
    const size_t secondFrame = whole.out.find("# NODE", 1);

    // Killed in the values of the fill-time field: the transient step is all there.
    const Section& fillTimes = fields.back();
    testkit::writeFile(file, unfinished(fillTimes.offset + 14 + 100));
    const std::string warning = "warning: The result file is incomplete: the field section at offset " +
                                std::to_string(fillTimes.offset) +
                                " of step STEP 1 has length 0; the rest of the file is not read.\n";
    auto run = host({"explore", file});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, warning);
    EXPECT_NE(run.out.find("1: STEP 1 - Fill Factor\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("2: STEP 1 - Pore Pressure\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Fill Times"), std::string::npos) << run.out;
    run = host({"values", file, pressureName});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(firstDifference(whole.out, run.out), "");
    EXPECT_NE(run.err.find(warning), std::string::npos) << run.err;

    // Killed in the values of the first field of the second frame: one frame is read.
    const Section& secondPressure = fields[2];
    ASSERT_GT(secondPressure.offset, frames[1].offset);
    testkit::writeFile(file, unfinished(secondPressure.offset + 14 + 200));
    run = host({"values", file, pressureName});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(firstDifference(whole.out.substr(0, secondFrame), run.out), "");
    EXPECT_NE(run.err.find("warning: The result file is incomplete: the field section at offset " +
                           std::to_string(secondPressure.offset) +
                           " of step STEP 1 has length 0; the rest of the file is not read.\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("error"), std::string::npos) << run.err;
    run = host({"table", file, pressureName});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.out.find(",12.5,"), std::string::npos) << "a row of the second frame";
}

} // namespace
} // namespace posttest
