// The ASCII and HyperMesh ASCII result files, byte for byte against their layouts.
#include "TableField.h"

#include <brtm/results/TextResultWriters.h>

#include <testkit/Files.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

namespace {

using namespace brtm::fem::drv;
using resultstest::TableField;

// 0.5 is there to show that a printed fraction loses its leading zero.
const TableField kPressure("Pore Pressure", kAtNodes, {"P"}, {1, 2}, {{1.5}, {0.5}});
// The ids 7 and 9 differ from the row positions, so a writer printing indices would be caught. The
// rows have the round lengths 5 and 2 for the HyperMesh magnitude test.
const TableField kVelocity("Darcean Velocity", kAtElementCentroids, {"U", "V", "W"}, {7, 9},
                           {{3.0, 4.0, 0.0}, {0.0, 0.0, -2.0}});

// One step, one frame and one result, bracketed as the solvers do.
void writeOneResult(IResultWriter& writer, const char* resultName, const IResultField& field, double time,
                    std::size_t iteration = 0, bool* fieldWritten = nullptr) {
    const ResultStep step(1, "STEP 1", "Transient Solution");
    const ResultFrame frame(time);
    const SimpleResult result(0, resultName);
    writer.beginStep(&step);
    writer.beginFrame(&frame, iteration);
    writer.beginResult(&result);
    // The result is kept and not acted on: the end calls follow even when the field is refused, so
    // the brackets stay balanced.
    const bool written = writer.writeField(&field);
    if (fieldWritten)
        *fieldWritten = written;
    writer.endField();
    writer.endResult();
    writer.endFrame();
    writer.endStep();
}

// Every test gets a new fixture and with it a new directory, so the result file does not exist
// until the test makes it.
class TextWriters : public testing::Test {
protected:
    std::string path() const { return dir_.file("model.bdk.res"); }
    testkit::TempDir dir_;
};

TEST_F(TextWriters, AsciiFileOfOnePressureTable) {
    AsciiResWriter writer(path(), 0x1, 1, 0, 0);
    ASSERT_TRUE(writer.open());
    writeOneResult(writer, "Pore Pressure", kPressure, 0.25);
    EXPECT_TRUE(writer.close());
    // Values are padded with blanks to eight characters, which is why the rows end in spaces; the
    // time is printed without padding.
    EXPECT_EQ(testkit::readFile(path()), "**\n"
                                         "** RESULTS OF STEP 'STEP 1'\n"
                                         "**\n"
                                         "** INJECTION TIME = 0.25\n"
                                         "**\n"
                                         "**\n"
                                         "** RESULT TABLE: Pore Pressure\n"
                                         "PorePressure, ,1, 0.25\n"
                                         "**\n"
                                         "** FIELD Pore Pressure\n"
                                         "NODE, P\n"
                                         "1, 1.5     \n"
                                         "2, .5      \n");
}

TEST_F(TextWriters, AsciiElementTableIsHeadedNodeAndListsElementIds) {
    AsciiResWriter writer(path(), 0x4, 1, 0, 0);
    ASSERT_TRUE(writer.open());
    writeOneResult(writer, "Darcean Velocity", kVelocity, -1.5e-3);
    writer.close();
    const std::string text = testkit::readFile(path());
    EXPECT_NE(text.find("** INJECTION TIME = -0.0015\n"), std::string::npos);
    // Components keep their sign and a zero is printed as "0.0". The column heading is NODE
    // although 7 and 9 are element ids.
    EXPECT_NE(text.find("DarceanVelocity, ,1, -0.0015\n**\n** FIELD Darcean Velocity\n"
                        "NODE, U, V, W\n"
                        "7, 3.      , 4.      , 0.0     \n"
                        "9, 0.0     , 0.0     , -2.     \n"),
              std::string::npos)
        << text;
}

TEST_F(TextWriters, AsciiFieldAtAnUnknownLocationWritesItsHeaderOnly) {
    // Location 3 stands for one the writer does not handle.
    const TableField other("Odd", 3, {"X"}, {1}, {{1.0}});
    AsciiResWriter writer(path(), 0x1, 1, 0, 0);
    ASSERT_TRUE(writer.open());
    // Starts as true, so a false afterwards can only come from writeField().
    bool written = true;
    writeOneResult(writer, "Odd", other, 1.0, 0, &written);
    writer.close();
    EXPECT_FALSE(written);
    const std::string text = testkit::readFile(path());
    // The text ends with the field name: neither the NODE heading nor a row may follow.
    EXPECT_EQ(text.substr(text.find("** FIELD")), "** FIELD Odd\n");
}

TEST_F(TextWriters, OpeningAnExistingFileAppends) {
    testkit::writeFile(path(), "earlier\n");
    // Two separate writers on one path, so the second must append to the first one's output as
    // well as to the earlier line.
    for (int run = 0; run < 2; ++run) {
        HmAsciiResWriter writer(path(), 0x1, 1, 0, 0);
        ASSERT_TRUE(writer.open());
        // The refused second open() must leave the open file usable, since the result is written
        // and closed successfully afterwards.
        EXPECT_FALSE(writer.open()) << "a writer whose file is open already";
        writeOneResult(writer, "Pore Pressure", kPressure, 2.0);
        EXPECT_TRUE(writer.close());
    }
    const std::string once = "SUBCASE 1       Injection time = 2\n"
                             "RESULTS         Pore Pressure\n"
                             "NSTRESS 1       1.5     \n"
                             "NSTRESS 2       .5      \n";
    EXPECT_EQ(testkit::readFile(path()), "earlier\n" + once + once);
}

TEST_F(TextWriters, HyperMeshVelocityIsOneMagnitudePerElement) {
    HmAsciiResWriter writer(path(), 0x4, 1, 0, 0);
    ASSERT_TRUE(writer.open());
    // Iteration 41 becomes subcase 42, padded to eight characters so that the text after it starts
    // in column 17. The magnitudes are sqrt(9 + 16) = 5 and sqrt(4) = 2, so the sign of -2 is
    // lost.
    writeOneResult(writer, "Darcean Velocity", kVelocity, 0.5, 41);
    writer.close();
    EXPECT_EQ(testkit::readFile(path()), "SUBCASE 42      Injection time = 0.5\n"
                                         "RESULTS         Darcean Velocity\n"
                                         "ESTRESS 7       5.      \n"
                                         "ESTRESS 9       2.      \n");
}

TEST_F(TextWriters, HyperMeshRefusesScalarsAtElementsAndVectorsAtElements) {
    // Neither combination is accepted, although a vector at centroids is, as the test above shows.
    // Data kind and location are thus judged together.
    const TableField scalarAtCentroids("S", kAtElementCentroids, {"S"}, {1}, {{1.0}});
    const TableField vectorAtElements("V", kAtElements, {"U", "V", "W"}, {1}, {{1.0, 0, 0}});
    for (const TableField* field : {&scalarAtCentroids, &vectorAtElements}) {
        HmAsciiResWriter writer(path(), 0x4, 1, 0, 0);
        ASSERT_TRUE(writer.open());
        // Called without a step, frame or result around it, so the file stays empty unless the
        // refused field itself writes something.
        EXPECT_FALSE(writer.writeField(field));
        writer.close();
    }
    EXPECT_EQ(testkit::readFile(path()), "");
}

TEST_F(TextWriters, HyperMeshSubcaseNumberKeepsEightDigits) {
    HmAsciiResWriter writer(path(), 0x1, 1, 0, 0);
    ASSERT_TRUE(writer.open());
    const ResultFrame frame(1.0);
    // The subcase would be 1234567891. Only its first eight digits are kept, so the following text
    // stays in its fixed column, with no blank between them.
    writer.beginFrame(&frame, 1234567890);
    writer.close();
    EXPECT_EQ(testkit::readFile(path()), "SUBCASE 12345678Injection time = 1\n");
}

TEST_F(TextWriters, AFileThatCannotBeOpenedIsReportedByOpenAndClose) {
    // The parent folders do not exist, and open() must fail instead of creating them.
    const std::string missingFolder = dir_.file("no/such/folder/model.res.txt");
    AsciiResWriter ascii(missingFolder, 0x1, 1, 0, 0);
    HmAsciiResWriter hm(missingFolder, 0x1, 1, 0, 0);
    // The casts give both pointers the common base type, without which the braced list has no
    // single element type.
    for (TextResultWriter* writer :
         {static_cast<TextResultWriter*>(&ascii), static_cast<TextResultWriter*>(&hm)}) {
        EXPECT_FALSE(writer->open());
        // The calls must be harmless without an open file, and close() must still return false so
        // that a caller checking only there learns of the failure.
        writeOneResult(*writer, "Pore Pressure", kPressure, 1.0);
        EXPECT_FALSE(writer->close());
    }
    EXPECT_FALSE(testkit::fileExists(missingFolder));
}

TEST_F(TextWriters, AFullDiskMakesCloseFail) {
    if (!testkit::fileExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    AsciiResWriter writer("/dev/full", 0x1, 1, 0, 0);
    // Opening /dev/full works, so the lost data has to be reported by close().
    ASSERT_TRUE(writer.open());
    writeOneResult(writer, "Pore Pressure", kPressure, 1.0);
    EXPECT_FALSE(writer.close());
}

} // namespace
