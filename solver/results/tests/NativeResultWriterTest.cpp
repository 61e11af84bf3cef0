// The native result file against its byte layout: bytes written out by hand for a small file, the
// section lengths, continuing a finished file, and refusing files that are not ours.
#include "NativeFileReader.h"
#include "TableField.h"

#include <brtm/results/NativeResultWriter.h>

#include <testkit/Files.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

namespace {

using namespace brtm::fem::drv;
using resultstest::NativeFileReader;
using resultstest::readNativeFile;
using resultstest::TableField;
using Bytes = std::vector<unsigned char>;

// The tagged values of the layout, written out byte by byte.
void raw32(Bytes& b, std::uint32_t v) {
    // The low byte goes first, so 205 becomes CD 00 00 00.
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void i32(Bytes& b, std::int32_t v) {
    b.push_back(0x71);
    raw32(b, static_cast<std::uint32_t>(v));
}
void i64(Bytes& b, std::int64_t v) {
    b.push_back(0x73);
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<unsigned char>(static_cast<std::uint64_t>(v) >> (8 * i)));
}
void str(Bytes& b, const std::string& s) {
    b.push_back(0x76);
    raw32(b, static_cast<std::uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}
void rawDouble(Bytes& b, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}

// The offset is that of the record's tag; the value starts one byte later.
std::int64_t headerTime(const Bytes& file, std::size_t offset) {
    std::int64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= std::int64_t(file[offset + 1 + i]) << (8 * i);
    return v;
}

const TableField kPressure("Pore Pressure", kAtNodes, {"P"}, {1, 2}, {{1.5}, {0.5}});

// Wraps each field in a result of its own, named after the field and with id 0. The returned
// values are ignored, so a writer that failed to open can be driven through the same calls.
void writeFrame(IResultWriter& w, double time, std::size_t iteration,
                const std::vector<const IResultField*>& fields) {
    const ResultFrame frame(time);
    w.beginFrame(&frame, iteration);
    for (const IResultField* field : fields) {
        const SimpleResult result(0, field->name());
        w.beginResult(&result);
        w.writeField(field);
        w.endField();
        w.endResult();
    }
    w.endFrame();
}

// Frame indices start at 0 in each step, and the step name is made from the id: 2 gives "STEP 2".
void writeStep(IResultWriter& w, int id, const char* description, const std::vector<double>& times,
               const std::vector<const IResultField*>& fields) {
    const ResultStep step(id, "STEP " + std::to_string(id), description);
    w.beginStep(&step);
    for (std::size_t i = 0; i < times.size(); ++i)
        writeFrame(w, times[i], i, fields);
    w.endStep();
}

// GoogleTest builds a new fixture for each test, so the directory is not shared between tests.
// Within a test path() stays the same, which lets a second writer meet the file of the first.
class NativeFile : public testing::Test {
protected:
    std::string path() const { return dir_.file("model.bdk.rtm"); }
    Bytes bytes() const { return NativeFileReader::load(path()); }
    testkit::TempDir dir_;
};

TEST_F(NativeFile, SmallFileByteForByte) {
    // The times in the header depend on the clock, so they are checked to lie between two readings
    // taken around the writing.
    const std::time_t before = std::time(nullptr);
    {
        NativeResultWriter writer(path(), 0x1, 1, 0, 0);
        ASSERT_TRUE(writer.open());
        writeStep(writer, 1, "Transient Solution", {0.25}, {&kPressure});
        EXPECT_TRUE(writer.close());
    }
    const std::time_t after = std::time(nullptr);

    Bytes expected;
    i32(expected, 1002);
    i64(expected, 0); // creation and modification times, checked apart
    i64(expected, 0);
    // No header texts were set, so both are expected as 63 blanks.
    str(expected, std::string(63, ' '));
    str(expected, std::string(63, ' '));
    ASSERT_EQ(expected.size(), 159u);

    // Field section 204: L = 88 + 12 x 2 nodes.
    Bytes field;
    // The order is precision, data kind, location, name, entry count and component count, as the
    // field writer puts them.
    i32(field, 2);
    i32(field, 8);
    i32(field, 1);
    str(field, "Pore Pressure");
    i32(field, 2);
    i32(field, 1);
    str(field, "P");
    i32(field, 1);
    i32(field, 205);
    // The name "Nodes" takes 1 + 4 + 5 = 10 bytes and the end marker 5.
    i64(field, 15);
    str(field, "Nodes");
    i32(field, -205);
    raw32(field, 1);
    rawDouble(field, 1.5);
    raw32(field, 2);
    rawDouble(field, 0.5);
    i32(field, -204);
    // The 88 bytes are 15 for three numbers, 18 for the field name, 10 for the counts, 6 for "P",
    // 5 for the point count, 14 for the point's kind and length, 15 for its content and 5 for the
    // end marker. Each node adds 4 + 8.
    ASSERT_EQ(field.size(), 88u + 12 * 2);

    Bytes result;
    str(result, "Pore Pressure");
    i32(result, 0);
    i32(result, 204);
    // The vector holds just what the length covers, from the first body byte to the end marker, so
    // its size is the length. The levels are built from the inside out for this reason.
    i64(result, static_cast<std::int64_t>(field.size()));
    result.insert(result.end(), field.begin(), field.end());
    i32(result, -203);

    Bytes frame;
    frame.push_back(0x91);
    raw32(frame, 0x3E800000); // 0.25f
    i32(frame, 203);
    i64(frame, static_cast<std::int64_t>(result.size()));
    frame.insert(frame.end(), result.begin(), result.end());
    i32(frame, -202);

    Bytes step;
    i32(step, 1);
    str(step, "STEP 1");
    str(step, "Transient Solution");
    i32(step, 202);
    i64(step, static_cast<std::int64_t>(frame.size()));
    step.insert(step.end(), frame.begin(), frame.end());
    i32(step, -201);

    i32(expected, 201);
    i64(expected, static_cast<std::int64_t>(step.size()));
    expected.insert(expected.end(), step.begin(), step.end());
    // The end record is the number 32767 with its tag, low byte first.
    expected.insert(expected.end(), {0x71, 0xFF, 0x7F, 0x00, 0x00});

    Bytes actual = bytes();
    // Has to stop the test on a mismatch, because the lines below index into the header.
    ASSERT_EQ(actual.size(), expected.size());
    // The version fills bytes 0 to 4, so the creation time has its tag at 5 and the modification
    // time at 14.
    const std::int64_t created = headerTime(actual, 5), modified = headerTime(actual, 14);
    EXPECT_GE(created, before);
    EXPECT_LE(created, modified);
    EXPECT_LE(modified, after);
    // Bytes 5 to 22, the two time records, are taken from the expected file so that the comparison
    // covers the remaining bytes.
    std::copy(expected.begin() + 5, expected.begin() + 23, actual.begin() + 5);
    EXPECT_EQ(actual, expected);
}

TEST_F(NativeFile, StepsFramesAndFillTimesNestAsLaidOut) {
    const TableField fill("Fill Factor", kAtNodes, {"F"}, {1, 2, 3}, {{1.0}, {0.5}, {0.0}});
    const TableField fillTime("Fill Time", kAtNodes, {"T"}, {1, 2, 3}, {{0.0}, {2.0}, {4.5}});
    {
        NativeResultWriter writer(path(), 0x19, 1, 0, 0);
        ASSERT_TRUE(writer.open());
        writeStep(writer, 1, "Transient Solution", {0.0, 0.1}, {&kPressure, &fill});
        // This step has the same id as the first and must still appear as a step of its own.
        writeStep(writer, 1, "Fill Times", {0.0}, {&fillTime});
        EXPECT_TRUE(writer.close());
    }
    const resultstest::NativeFile file = readNativeFile(path());
    EXPECT_EQ(file.version, 1002);
    EXPECT_EQ(file.firstText, std::string(63, ' '));
    ASSERT_EQ(file.steps.size(), 2u);
    EXPECT_EQ(file.steps[0].name, "STEP 1");
    EXPECT_EQ(file.steps[0].description, "Transient Solution");
    ASSERT_EQ(file.steps[0].frames.size(), 2u);
    EXPECT_EQ(file.steps[0].frames[1].time, 0.1f) << "times are stored with single precision";
    for (const auto& frame : file.steps[0].frames) {
        ASSERT_EQ(frame.results.size(), 2u);
        EXPECT_EQ(frame.results[1].name, "Fill Factor");
        ASSERT_EQ(frame.results[1].fields.size(), 1u);
        // The values must come back unchanged, as the table stores doubles.
        EXPECT_EQ(frame.results[1].fields[0].values, (std::vector<std::vector<double>>{{1.0}, {0.5}, {0.0}}));
    }
    EXPECT_EQ(file.steps[1].description, "Fill Times");
    ASSERT_EQ(file.steps[1].frames.size(), 1u);
    EXPECT_EQ(file.steps[1].frames[0].time, 0.0f);
    EXPECT_EQ(file.steps[1].frames[0].results[0].fields[0].ids, (std::vector<std::int32_t>{1, 2, 3}));
}

TEST_F(NativeFile, ASecondStepContinuesTheFinishedFile) {
    for (int id = 1; id <= 2; ++id) {
        // The second pass opens the file that the first one finished. Its step has to take the
        // place of the old end record: read() stops at the first such record and rejects bytes
        // after it.
        NativeResultWriter writer(path(), 0x1, 1, 0, 0);
        ASSERT_TRUE(writer.open());
        writeStep(writer, id, "Transient Solution", {0.5}, {&kPressure});
        EXPECT_TRUE(writer.close());
    }
    const resultstest::NativeFile file = readNativeFile(path());
    ASSERT_EQ(file.steps.size(), 2u);
    EXPECT_EQ(file.steps[0].id, 1);
    EXPECT_EQ(file.steps[1].id, 2);
    EXPECT_EQ(file.steps[1].name, "STEP 2");
    EXPECT_LE(file.created, file.modified);
}

TEST_F(NativeFile, VectorsAndEmptyFields) {
    const TableField velocity("Darcean Velocity", kAtElementCentroids, {"U", "V", "W"}, {5},
                              {{1e-3, -2e-3, 0.25}});
    // A field without entries still has its header and component name in the file.
    const TableField empty("Fill Factor", kAtNodes, {"F"}, {}, {});
    {
        NativeResultWriter writer(path(), 0xC, 1, 0, 0);
        ASSERT_TRUE(writer.open());
        // There is no close() here: leaving the scope has to finish the file, since the reader
        // insists on the end record.
        writeStep(writer, 3, "Transient Solution", {-2.5}, {&velocity, &empty});
    }
    const resultstest::NativeFile file = readNativeFile(path());
    const auto& frame = file.steps.at(0).frames.at(0);
    // The value -2.5 is exact in single precision, so it can be compared directly.
    EXPECT_EQ(frame.time, -2.5f);
    const auto& v = frame.results.at(0).fields.at(0);
    // The stored codes are compared as plain numbers, so renumbering the enumerators would be
    // noticed here.
    EXPECT_EQ(v.dataKind, 16);
    EXPECT_EQ(v.location, 4);
    EXPECT_EQ(v.components, (std::vector<std::string>{"U", "V", "W"}));
    EXPECT_EQ(v.values, (std::vector<std::vector<double>>{{1e-3, -2e-3, 0.25}}));
    const auto& e = frame.results.at(1).fields.at(0);
    EXPECT_TRUE(e.ids.empty());
    EXPECT_EQ(e.components.size(), 1u);
}

TEST_F(NativeFile, HeaderTextsAreCutOrFilledToSixtyThreeCharacters) {
    {
        NativeResultWriter writer(path(), 0x1, 1, 0, 0);
        // The first text has 74 characters and loses its last 11; the second has 5 and gains 58
        // blanks. They are set before open().
        writer.setHeaderTexts(std::string(70, 'a') + "tail", "short");
        ASSERT_TRUE(writer.open());
    }
    const resultstest::NativeFile file = readNativeFile(path());
    EXPECT_EQ(file.firstText, std::string(63, 'a'));
    EXPECT_EQ(file.secondText, "short" + std::string(58, ' '));
    // A file opened and finished without a step is still complete, with its header and end record.
    EXPECT_TRUE(file.steps.empty());
}

TEST_F(NativeFile, AFileThatIsNotOursIsRefusedAndLeftAlone) {
    Bytes ours;
    {
        NativeResultWriter writer(path(), 0x1, 1, 0, 0);
        ASSERT_TRUE(writer.open());
        writeStep(writer, 1, "Transient Solution", {0.5}, {&kPressure});
    }
    // Read after the scope has ended, when the writer has finished the file.
    ours = bytes();
    // Dropping 5 bytes removes exactly the end record, so this is a file whose writing broke off
    // after a whole step.
    const Bytes unfinished(ours.begin(), ours.end() - 5);
    const std::string foreign = std::string(200, 'x');
    // 160 bytes are the header of 159 and the first byte of the step section.
    const std::string shortOurs(reinterpret_cast<const char*>(ours.data()), 160);
    for (const std::string& content :
         {foreign, shortOurs, std::string(unfinished.begin(), unfinished.end()), std::string()}) {
        testkit::writeFile(path(), content);
        NativeResultWriter writer(path(), 0x1, 1, 0, 0);
        EXPECT_FALSE(writer.open());
        writeStep(writer, 2, "Transient Solution", {1.0}, {&kPressure});
        // The null frame also requires the writer to return before it uses the argument.
        EXPECT_FALSE(writer.beginFrame(nullptr, 0)) << "a writer that did not open touches nothing";
        EXPECT_FALSE(writer.close());
        // Compared after the refused open, the step calls and the close, so a byte written by one
        // of them would show.
        EXPECT_EQ(testkit::readFile(path()), content);
    }
}

TEST_F(NativeFile, ADirectoryOrMissingFolderCannotBeOpened) {
    NativeResultWriter directory(dir_.path(), 0x1, 1, 0, 0);
    EXPECT_FALSE(directory.open());
    // The parent folders do not exist, and open() is expected to fail rather than create them.
    NativeResultWriter missing(dir_.file("no/folder/model.rtm"), 0x1, 1, 0, 0);
    EXPECT_FALSE(missing.open());
    EXPECT_FALSE(missing.close());
}

} // namespace
