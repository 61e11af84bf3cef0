// What the three result writers do with the file in their place: a link is refused and never
// written through, a write that fails is kept with its reason, a text file cut in the middle of a
// line is continued on a new one.
#include "TableField.h"

#include <brtm/results/NativeResultWriter.h>
#include <brtm/results/TextResultWriters.h>

#include <testkit/Files.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>
#include <unistd.h>

namespace {

using namespace brtm::fem::drv;
using resultstest::TableField;

// Two nodes with one component. It has static lifetime, so the address given to writeField
// outlasts any writer in these tests.
const TableField kPressure("Pore Pressure", kAtNodes, {"P"}, {1, 2}, {{1.5}, {0.5}});

// Runs the whole bracket sequence, with the end calls mirroring the begin calls in reverse order.
// It checks nothing itself: callers judge by close(), failure() and the file. It is also called
// after a refused open(), so the writers must accept these calls without an open file.
void writeOneResult(IResultWriter& writer) {
    const ResultStep step(1, "STEP 1", "Transient Solution");
    const ResultFrame frame(0.5);
    const SimpleResult result(0, "Pore Pressure");
    writer.beginStep(&step);
    writer.beginFrame(&frame, 0);
    writer.beginResult(&result);
    writer.writeField(&kPressure);
    writer.endField();
    writer.endResult();
    writer.endFrame();
    writer.endStep();
}

// A writer class with the label it gets in test names. The label also picks the native branch in
// KeepsTheReasonOfAFailedWrite, so renaming an entry means changing that comparison too.
struct WriterKind {
    const char* name;
    std::function<std::unique_ptr<IResultWriter>(const std::string&)> make;
};

const WriterKind kWriters[] = {
    {"Ascii", [](const std::string& path) { return std::make_unique<AsciiResWriter>(path, 0x1, 1, 0, 0); }},
    {"HyperMesh",
     [](const std::string& path) { return std::make_unique<HmAsciiResWriter>(path, 0x1, 1, 0, 0); }},
    {"Native",
     [](const std::string& path) { return std::make_unique<NativeResultWriter>(path, 0x1, 1, 0, 0); }},
};

class EveryWriter : public testing::TestWithParam<WriterKind> {};

TEST_P(EveryWriter, RefusesALinkInPlaceOfItsFileAndWritesNothingThroughIt) {
    // The links lie in one directory and their targets in another, so anything written through a
    // link shows up in `victim` alone.
    testkit::TempDir dir, victim;
    const std::string dangling = dir.file("dangling.res"), toFile = dir.file("to-file.res");
    testkit::writeFile(victim.file("existing"), "the victim's own\n");
    // The target "planted" does not exist. A plain create-and-open would follow the link and make
    // it, which the directory listing below would reveal.
    ASSERT_EQ(::symlink(victim.file("planted").c_str(), dangling.c_str()), 0);
    ASSERT_EQ(::symlink(victim.file("existing").c_str(), toFile.c_str()), 0);
    for (const std::string& path : {dangling, toFile}) {
        const auto writer = GetParam().make(path);
        EXPECT_FALSE(writer->open()) << path;
        EXPECT_EQ(writer->failure(), "it is a symbolic link, which is never written through");
        // Writing goes on after the refusal to show that a later call does not open the target
        // after all; close() must still report the failure.
        writeOneResult(*writer);
        EXPECT_FALSE(writer->close());
    }
    // "existing" as the sole entry proves that the dangling link created nothing; the content
    // check covers the link to a real file.
    EXPECT_EQ(testkit::listDirectory(victim.path()), std::vector<std::string>{"existing"});
    EXPECT_EQ(testkit::readFile(victim.file("existing")), "the victim's own\n");
}

TEST_P(EveryWriter, KeepsTheReasonOfAFailedWrite) {
    if (!testkit::fileExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // The device /dev/full can be opened, but writes to it fail with ENOSPC, which gives a write
    // error without filling a disk.
    const auto writer = GetParam().make("/dev/full");
    if (std::string(GetParam().name) == "Native") {
        // A new native file must be new: /dev/full exists and holds no results.
        EXPECT_FALSE(writer->open());
        EXPECT_EQ(writer->failure(), "the file exists and holds no native results to continue");
        return;
    }
    ASSERT_TRUE(writer->open());
    // No reason may be set yet: opening worked, and the error arises only once data is written.
    EXPECT_EQ(writer->failure(), "");
    writeOneResult(*writer);
    EXPECT_FALSE(writer->close());
    // The system's own text for ENOSPC, still available after close().
    EXPECT_EQ(writer->failure(), "No space left on device");
}

// The label becomes the test name's suffix, so it must be unique and hold only characters that
// googletest accepts in names.
INSTANTIATE_TEST_SUITE_P(Writers, EveryWriter, testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextWriterFiles, AFileCutInTheMiddleOfALineIsContinuedOnANewLine) {
    testkit::TempDir dir;
    const std::string cut = dir.file("cut.res"), whole = dir.file("whole.res"), empty = dir.file("empty.res");
    testkit::writeFile(cut, "**\n** RESULTS OF ST");
    testkit::writeFile(whole, "**\n");
    testkit::writeFile(empty, "");
    // The expected starts differ only in the joint: the cut file gains a line break before the new
    // "**", the whole one goes on directly, and the empty one must not begin with a blank line.
    for (const auto& [path, endedMidLine, start] :
         {std::tuple{cut, true, std::string("**\n** RESULTS OF ST\n**\n** RESULTS OF STEP 'STEP 1'")},
          std::tuple{whole, false, std::string("**\n**\n** RESULTS OF STEP 'STEP 1'")},
          std::tuple{empty, false, std::string("**\n** RESULTS OF STEP 'STEP 1'")}}) {
        AsciiResWriter writer(path, 0x1, 1, 0, 0);
        ASSERT_TRUE(writer.open());
        EXPECT_EQ(writer.endedMidLine(), endedMidLine) << path;
        writeOneResult(writer);
        EXPECT_TRUE(writer.close());
        EXPECT_TRUE(testkit::readFile(path).starts_with(start)) << testkit::readFile(path);
    }
    HmAsciiResWriter hm(cut, 0x1, 1, 0, 0);
    // The file is rewritten after `hm` was constructed. Until then it ended with a complete line,
    // so endedMidLine() can be true only if the ending is examined at open() and not in the
    // constructor.
    testkit::writeFile(cut, "NSTRESS 1       1.");
    ASSERT_TRUE(hm.open());
    EXPECT_TRUE(hm.endedMidLine());
    writeOneResult(hm);
    EXPECT_TRUE(hm.close());
    // Iteration 0 is printed as subcase 1, on a line of its own after the cut value.
    EXPECT_TRUE(testkit::readFile(cut).starts_with("NSTRESS 1       1.\nSUBCASE 1 "))
        << testkit::readFile(cut);
}

TEST(NativeWriterFiles, ANewFileIsCreatedAndALaterStepContinuesIt) {
    testkit::TempDir dir;
    const std::string path = dir.file("model.rtm");
    // The second pass uses a new writer on the file the first one left, so open() has to recognise
    // native results and continue them instead of refusing an existing file.
    for (int step = 0; step < 2; ++step) {
        NativeResultWriter writer(path, 0x1, 1, 0, 0);
        ASSERT_TRUE(writer.open()) << writer.failure();
        writeOneResult(writer);
        EXPECT_TRUE(writer.close());
    }
    EXPECT_TRUE(NativeResultWriter::isNativeResultFile(path));
}

} // namespace
