// The first pass over native result files as explore shows it: the file layout, the order and
// content of the descriptions, the messages of damaged files, and hostile files that must be refused
// without a crash, an overread or a huge allocation.
#include "DriverFixture.h"

#include <krParser/krParser.h>

#include <cstring>
#include <sstream>

namespace posttest {
namespace {

using cae::post::brtm::Field;
using cae::post::brtm::ResultFileIndex;

// Splits at whitespace, so the pairs may be grouped with extra spaces to show the records. Each
// pair becomes one byte: "71 c9" gives two bytes.
std::string fromHex(const std::string& hex) {
    std::string bytes;
    std::istringstream in(hex);
    for (std::string pair; in >> pair;)
        bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
    return bytes;
}

// Every pair ends in a space, so the result can be joined with further pairs and passed to
// fromHex. The characters are taken as unsigned because a negative char would print as more than
// two digits.
std::string hexOfText(const std::string& text) {
    std::string hex;
    char pair[4];
    for (const unsigned char c : text) {
        std::snprintf(pair, sizeof pair, "%02x ", c);
        hex += pair;
    }
    return hex;
}

// Gives null when the property is missing or is not text, so a wrong type fails the comparison
// instead of being read as a string.
const char* textOf(ICommand* command, const char* name) {
    IProperty* property = command->property(name, 0, true);
    return property && property->getType() == DATA_KIND_STRING ? static_cast<const char*>(property->value(0))
                                                               : nullptr;
}

// Asks for COLUMN children by rising index until there is none, and joins name and kind, as in "P
// DOUBLE".
std::vector<std::string> columnsOf(ICommand* description) {
    std::vector<std::string> columns;
    for (size_t i = 0; ICommand* column = description->child("COLUMN", i, true); ++i)
        columns.push_back(std::string(textOf(column, "NAME")) + " " + textOf(column, "KIND"));
    return columns;
}

// The file that the tests' writer makes is the layout, byte for byte: one step, one frame, the
// pressure of one node.
TEST(NativeFileLayout, TheTestWriterWritesTheLayoutByteForByte) {
    // Each length counts what follows its own record, up to and including the section's end
    // marker. From the inside out: section 205 has 15 (0f), the field 88 + 12 = 100 (64), the
    // result 18 + 5 + 114 + 5 = 142 (8e), the frame 5 + 156 + 5 = 166 (a6) and the step 5 + 11 +
    // 23 + 180 + 5 = 224 (e0). The end markers are the negated kinds, so -205 is 33 ff ff ff. The
    // node's id 7 and value 1.5 stand without tags.
    const std::string sections =
        fromHex("71 c9 00 00 00  73 e0 00 00 00 00 00 00 00  71 01 00 00 00  76 06 00 00 00 " +
                hexOfText("STEP 1") + "76 12 00 00 00 " + hexOfText("Transient Solution") +
                "71 ca 00 00 00  73 a6 00 00 00 00 00 00 00  91 00 00 80 3e "
                "71 cb 00 00 00  73 8e 00 00 00 00 00 00 00  76 0d 00 00 00 " +
                hexOfText("Pore Pressure") +
                "71 00 00 00 00 "
                "71 cc 00 00 00  73 64 00 00 00 00 00 00 00  71 02 00 00 00  71 08 00 00 00  71 01 00 00 00 "
                "76 0d 00 00 00 " +
                hexOfText("Pore Pressure") +
                "71 01 00 00 00  71 01 00 00 00  76 01 00 00 00 50  71 01 00 00 00 "
                "71 cd 00 00 00  73 0f 00 00 00 00 00 00 00  76 05 00 00 00 " +
                hexOfText("Nodes") +
                "71 33 ff ff ff  07 00 00 00  00 00 00 00 00 00 f8 3f  71 34 ff ff ff  71 35 ff ff ff  71 36 "
                "ff ff ff "
                "71 37 ff ff ff  71 ff 7f 00 00");
    // Version 1002 is ea 03 00 00, and the length 3f of both texts is 63.
    const std::string header =
        fromHex("71 ea 03 00 00  73 00 f1 53 65 00 00 00 00  73 01 f1 53 65 00 00 00 00 "
                "76 3f 00 00 00 ") +
        std::string(63, ' ') + fromHex("76 3f 00 00 00 ") + std::string(63, ' ');
    ASSERT_EQ(header.size(), 159u);
    const std::string file = pressureFile({0.25f}, {{7, {1.5}}});
    EXPECT_EQ(file, header + sections);
}

// The 88 bytes are 15 for three codes, 18 for the name, 10 for two counts, 6 for the component
// "P", 5 for the sub-point count, 29 for the result-point section and 5 for the end marker. Each
// node adds a 4-byte id and an 8-byte value. The 14 bytes more in the file size are the kind and
// length records, which the length does not count.
TEST(NativeFileLayout, APressureFieldOfPNodesHasLength88Plus12P) {
    for (const size_t nodes : {0, 1, 5}) {
        NativeFileBuilder file;
        FieldContent content;
        for (size_t n = 0; n < nodes; ++n)
            content.points.push_back({int32_t(n + 1), {0.5}});
        file.field(content);
        int64_t length = 0;
        // The length's payload starts at byte 6, behind the 5-byte kind record and its own tag.
        std::memcpy(&length, file.bytes().data() + 6, 8);
        EXPECT_EQ(length, int64_t(88 + 12 * nodes));
        EXPECT_EQ(file.size(), 14 + 88 + 12 * nodes);
    }
}

using Explore = DriverFixture;

TEST_F(Explore, AResultInEveryFrameIsDescribedOnceByItsFirstField) {
    NativeFileBuilder file;
    file.header().step(1, "STEP 1");
    for (int frame = 0; frame < 3; ++frame) {
        FieldContent content;
        // Only the first frame names its component P. The expected column "P DOUBLE" therefore
        // shows that the description comes from frame 0 and that the later fields called Q neither
        // replace it nor add a column.
        content.components = {frame == 0 ? "P" : "Q"};
        content.points = {{1, {double(frame)}}};
        file.frame(0.5f * frame).result("Pore Pressure").field(content).end().end();
    }
    write(file.end().endRecord().bytes());
    const CommandPtr description = onlyDescription();
    ASSERT_NE(description, nullptr);
    EXPECT_STREQ(description->kind(), "CAE_RESULT");
    EXPECT_STREQ(description->subkind(), "BrioRTM");
    const char* names[] = {"name", "solverStepId", "step", "result", "type", "location"};
    // An assertion, because the loop below reads six properties by index. It also fixes their
    // order, not just their presence.
    ASSERT_EQ(description->propertyCount(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_STREQ(description->propertyAt(i)->name(), names[i]);
    EXPECT_STREQ(textOf(description.get(), "name"), "STEP 1 - Pore Pressure");
    EXPECT_EQ(*static_cast<const int32_t*>(description->property("solverStepId", 0, true)->value(0)), 1);
    EXPECT_STREQ(textOf(description.get(), "step"), "STEP 1");
    EXPECT_STREQ(textOf(description.get(), "result"), "Pore Pressure");
    EXPECT_STREQ(textOf(description.get(), "type"), "SCALAR");
    EXPECT_STREQ(textOf(description.get(), "location"), "NODE");
    EXPECT_EQ(columnsOf(description.get()),
              (std::vector<std::string>{"ID INTEGER", "FRAME DOUBLE", "P DOUBLE"}));
    EXPECT_TRUE(logger.errors().empty());
}

// The file holds step 2 first, then two different steps that share id 1. The id decides first, so
// STEP 2 comes last; between the two steps with id 1 the step name decides, and within a step the
// result name does.
TEST_F(Explore, DescriptionsGoByStepIdThenFoldedStepAndResultNames) {
    NativeFileBuilder file;
    file.header();
    // Writes a complete step with one frame at time 0 and one field per result. The field has no
    // points, since descriptions do not need any.
    const auto addStep = [&](int32_t id, const char* step, std::vector<const char*> results) {
        file.step(id, step).frame(0.0f);
        for (const char* result : results) {
            FieldContent content;
            content.name = result;
            file.result(result).field(content).end();
        }
        file.end().end();
    };
    addStep(2, "STEP 2", {"Pore Pressure"});
    addStep(1, "b step", {"Pore Pressure"});
    addStep(1, "A step", {"fill Factor", "Darcean Velocity"});
    write(file.endRecord().bytes());
    std::vector<std::string> names;
    for (const auto& description : explore())
        names.emplace_back(textOf(description.get(), "name"));
    EXPECT_EQ(names, (std::vector<std::string>{"A step - Darcean Velocity", "A step - fill Factor",
                                               "b step - Pore Pressure", "STEP 2 - Pore Pressure"}));
}

// The file names only U, V and W; MAGNITUDE is added by the reader after them. The test also ties
// data kind 16 to VECTOR and location 4 to CENTROID, where the pressure fields use 8 for SCALAR
// and 1 for NODE.
TEST_F(Explore, VectorFieldsGainAMagnitudeColumn) {
    FieldContent velocity;
    velocity.dataKind = 16;
    velocity.location = 4;
    velocity.name = "Darcean Velocity";
    velocity.components = {"U", "V", "W"};
    NativeFileBuilder file;
    file.header().step(1, "STEP 1").frame(0.0f).result("Darcean Velocity").field(velocity).end().end().end();
    write(file.endRecord().bytes());
    const CommandPtr description = onlyDescription();
    ASSERT_NE(description, nullptr);
    EXPECT_STREQ(textOf(description.get(), "type"), "VECTOR");
    EXPECT_STREQ(textOf(description.get(), "location"), "CENTROID");
    EXPECT_EQ(columnsOf(description.get()),
              (std::vector<std::string>{"ID INTEGER", "FRAME DOUBLE", "U DOUBLE", "V DOUBLE", "W DOUBLE",
                                        "MAGNITUDE DOUBLE"}));
}

TEST_F(Explore, AppendsToTheHostsListAndLeavesItAloneOnFailure) {
    write(pressureFile({0.0f}, {{1, {1.0}}}));
    // Calls the driver directly rather than through the fixture's explore, which always starts
    // with an empty list. The entry already there must stay in front after a success.
    std::list<ICommand*> out{newCommand("HOST", nullptr)};
    EXPECT_TRUE(driver.explore(out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_STREQ(out.front()->kind(), "HOST");
    write("not a result file");
    EXPECT_FALSE(driver.explore(out));
    // Still the host's entry and the one description of the first call: the failed call neither
    // added nor removed anything.
    EXPECT_EQ(out.size(), 2u);
    // The list owns nothing, so the test frees its own command and the driver's description alike.
    for (ICommand* command : out)
        delete command;
}

// Both files are well formed, one with an empty frame and one with no step at all, so explore must
// succeed with an empty list rather than report an error.
TEST_F(Explore, AFileWithoutFieldsHasNoDescription) {
    write(NativeFileBuilder().header().step(1, "STEP 1").frame(0.0f).end().end().endRecord().bytes());
    EXPECT_TRUE(explore().empty());
    write(NativeFileBuilder().header().endRecord().bytes());
    EXPECT_TRUE(explore().empty());
}

TEST_F(Explore, OlderVersionsAreReadAndNewerOnesRefused) {
    // The writer's default is 1002. Lower numbers, even a negative one, are read like it; the
    // field without points is still described.
    for (const int32_t version : {1001, 1, -5}) {
        NativeFileBuilder file;
        FieldContent content;
        file.header(version)
            .step(1, "STEP 1")
            .frame(0.0f)
            .result("Pore Pressure")
            .field(content)
            .end()
            .end()
            .end();
        write(file.endRecord().bytes());
        EXPECT_EQ(explore().size(), 1u) << version;
    }
    write(NativeFileBuilder().header(1003).endRecord().bytes());
    explore(false);
    // The logger was not cleared after the loop, so this exact list also shows that the older
    // versions logged nothing.
    EXPECT_EQ(logger.errors(),
              (std::vector<std::string>{"Cannot read result file header. Version 1003 is not supported.",
                                        "An error occurred exploring the result file " + path + "."}));
}

// One file and what explore must make of it: explored is its return value, and descriptions counts
// what could still be read. The count defaults to 0, so files that give no result leave it out.
struct DamagedFile {
    const char* what;
    std::string bytes;
    bool explored;
    std::vector<std::string> errors; // "%f" stands for the file's path
    size_t descriptions = 0;
};

// Replaces the first "%f" only, and returns texts without one unchanged. The list of files is
// built outside the fixture, where the path is not known yet.
std::string withPath(std::string text, const std::string& path) {
    if (const size_t at = text.find("%f"); at != std::string::npos)
        text.replace(at, 2, path);
    return text;
}

// The first group damages the file as a whole, so explore fails and its own message follows the
// reader's. The later files are damaged inside a step; there explore succeeds and reports what it
// stepped over.
std::vector<DamagedFile> damagedFiles() {
    const std::string corrupted = "An error occurred reading the result file. File might be corrupted.";
    const std::string exploring = "An error occurred exploring the result file %f.";
    const std::string header = "Cannot read result file header. File might be corrupted.";
    const std::string good = pressureFile({0.0f}, {{1, {1.0}}});
    FieldContent pressure;
    pressure.points = {{1, {1.0}}};
    std::vector<DamagedFile> files;

    // The end record is a tagged int32, so cutting 5 bytes removes exactly that and leaves every
    // section whole.
    files.push_back({"no end record", good.substr(0, good.size() - 5), false, {corrupted, exploring}});
    files.push_back({"empty", "", false, {header, exploring}});
    files.push_back({"header cut short", good.substr(0, 100), false, {header, exploring}});
    files.push_back({"foreign bytes", std::string(200, 'q'), false, {header, exploring}});
    // The top level expects steps; this is a well-closed frame in their place, so the kind alone
    // is wrong.
    files.push_back({"another section at the top",
                     NativeFileBuilder().header().begin(202).end().endRecord().bytes(),
                     false,
                     {corrupted, exploring}});

    // A frame holding a result-point section where a result belongs: the frame and then the step
    // report it, and the next frame is read.
    {
        // The first end closes section 205 and the second the frame, so all lengths are right and
        // the reader can step over the frame. The one description comes from the result in frame
        // 1.
        NativeFileBuilder file;
        file.header().step(1, "STEP 1").frame(0.0f).begin(205).text("Nodes").end().end();
        file.frame(1.0f).result("Pore Pressure").field(pressure).end().end().end().endRecord();
        files.push_back({"section 205 in a frame",
                         file.bytes(),
                         true,
                         {"An error occurred reading frame 0 of step STEP 1 content. No result found.",
                          "An error occurred reading frame 0 of step STEP 1. File might be corrupted."},
                         1});
    }
    // A field of length 0 ends its result: the field after it is not read, the next result is. The
    // data after it show that the file is incomplete.
    {
        NativeFileBuilder file;
        file.header().step(1, "STEP 1").frame(0.0f).result("Pore Pressure");
        // Taken before field is called, so it is the offset of the field's kind record, as
        // patchLength needs it. It is 159 for the header + 53 for the step's start + 19 for the
        // frame's + 37 for the result's = 268, the offset in the message.
        const size_t zero = file.size();
        file.field(pressure);
        // Patched after field has finished, because its end writes the true length. Another field
        // of the same result follows, which is the data that makes the file count as incomplete.
        file.patchLength(zero, 0);
        file.field(pressure).end();
        FieldContent fill = pressure;
        fill.name = "Fill Factor";
        // This result is the one description: the enclosing result's own length is intact, so
        // reading goes on behind it.
        file.result("Fill Factor").field(fill).end().end().end().endRecord();
        files.push_back(
            {"field of length 0",
             file.bytes(),
             true,
             {"level 1: The result file is incomplete: the field section at offset 268 of step STEP "
              "1 has length 0; the rest of the result is not read."},
             1});
    }
    // A step section holding a result where frames belong.
    {
        // The result is closed and empty. No frame means nothing to describe, yet explore still
        // returns true.
        NativeFileBuilder file;
        file.header().step(1, "STEP 1").result("Pore Pressure").end().end().endRecord();
        files.push_back({"no frame",
                         file.bytes(),
                         true,
                         {"An error occurred reading step STEP 1 content. No frame found.",
                          "An error occurred reading step STEP 1. File might be corrupted."}});
    }
    // A result holding a frame where fields belong.
    {
        // Four ends close the inner frame, the result, the outer frame and the step, so only the
        // kind of the innermost section is out of place.
        NativeFileBuilder file;
        file.header()
            .step(1, "STEP 1")
            .frame(0.0f)
            .result("Pore Pressure")
            .frame(0.0f)
            .end()
            .end()
            .end()
            .end();
        file.endRecord();
        files.push_back(
            {"no field",
             file.bytes(),
             true,
             {"An error occurred reading reading result Pore Pressure of step STEP 1 content. No field "
              "found.",
              "An error occurred reading result Pore Pressure from frame 0 of step STEP 1. File might be "
              "corrupted."}});
    }
    return files;
}

TEST_F(Explore, DamagedFilesAreReportedAndSteppedOver) {
    // One driver explores all the files, each written to the same path. Clearing the logger keeps
    // the messages of one file out of the comparison for the next.
    for (const DamagedFile& damaged : damagedFiles()) {
        SCOPED_TRACE(damaged.what);
        logger.clear();
        write(damaged.bytes);
        const auto descriptions = explore(damaged.explored);
        EXPECT_EQ(descriptions.size(), damaged.descriptions);
        std::vector<std::string> expected;
        for (const std::string& error : damaged.errors)
            expected.push_back(withPath(error, path));
        EXPECT_EQ(logger.errors(), expected);
    }
}

// A section of length 0 is one the writer never closed (a run cut short, a file still being written).
// Reading stops there as for a finished file; when data follow it, or the end record is missing, the
// file is reported incomplete (level 1), once.
TEST_F(Explore, ASectionOfLength0FollowedByDataIsAnIncompleteFile) {
    FieldContent pressure;
    pressure.points = {{1, {1.0}}, {2, {2.0}}};
    FieldContent fill = pressure;
    fill.name = "Fill Factor";
    // Builds the expected message. The offset is that of the section's kind record, and rest names
    // what is given up: the file or the step.
    const auto incomplete = [](const char* section, size_t offset, const char* rest) {
        return "level 1: The result file is incomplete: the " + std::string(section) + " section at offset " +
               std::to_string(offset) + " of step STEP 1 has length 0; the rest of the " + rest +
               " is not read.";
    };
    // explore must return true for every case, so a case lists only the number of descriptions and
    // the logged events. Empty events mean the file counts as finished.
    struct Case {
        const char* what;
        std::string bytes;
        size_t descriptions;
        std::vector<std::string> events;
    };
    std::vector<Case> cases;
    {
        // Killed while writing the values of the second frame's field: its sections are still open.
        NativeFileBuilder file;
        file.header().step(1, "STEP 1").frame(0.0f).result("Pore Pressure").field(pressure).end().end();
        file.frame(1.0f).result("Fill Factor");
        // The field is the innermost section left open and the one the message names, although the
        // step, the frame and the result around it have length 0 as well.
        const size_t field = file.size();
        // Announces two points and one component, then stops before the sub-point count and any
        // value. The field is not described, so the count of 1 is the pressure of frame 0.
        file.begin(204).int32(2).int32(8).int32(1).text("Fill Factor").int32(2).int32(1).text("F");
        cases.push_back({"cut off in a field", file.bytes(), 1, {incomplete("field", field, "file")}});
    }
    {
        NativeFileBuilder file;
        file.header().step(1, "STEP 1").frame(0.0f).result("Pore Pressure").field(pressure).end().end();
        // 159 is the end of the header and so the offset of the step. Its end marker is still
        // written; only the length is set back to 0.
        file.end().patchLength(159, 0).endRecord();
        cases.push_back({"a closed step of length 0, then the end record", file.bytes(), 1, {}});
        // The same bytes without the 5-byte end record. The result is described in both cases; the
        // missing record alone makes the difference between no event and an incomplete file.
        cases.push_back({"a closed step of length 0 without the end record",
                         file.bytes().substr(0, file.size() - 5),
                         1,
                         {incomplete("step", 159, "file")}});
    }
    {
        NativeFileBuilder file;
        file.header().step(1, "STEP 1").frame(0.0f).result("Pore Pressure").field(pressure).end().end();
        file.end().patchLength(159, 0);
        // A whole second step behind the one of length 0. Its Fill Factor would be a second
        // description, so the expected count of 1 shows that it is not read.
        file.step(2, "STEP 2").frame(0.0f).result("Fill Factor").field(fill).end().end().end().endRecord();
        cases.push_back(
            {"a step of length 0 followed by a step", file.bytes(), 1, {incomplete("step", 159, "file")}});
    }
    {
        NativeFileBuilder file;
        file.header().step(1, "STEP 1");
        const size_t frame = file.size();
        // Only the first frame's length is cleared, and the step around it gets its true length
        // later from its own end. That is why the message gives up the rest of the step and not of
        // the file.
        file.frame(0.0f).result("Pore Pressure").field(pressure).end().end().patchLength(frame, 0);
        file.frame(1.0f).result("Fill Factor").field(fill).end().end();
        file.end().endRecord();
        cases.push_back({"a frame of length 0 followed by a frame",
                         file.bytes(),
                         1,
                         {incomplete("frame", frame, "step")}});
    }
    {
        NativeFileBuilder file;
        file.header().step(1, "STEP 1").frame(0.0f).result("Pore Pressure").field(pressure).end().end();
        const size_t frame = file.size();
        // The same damage on the last frame, with only the step's end marker behind it. No data
        // are lost, so both results are described and nothing is logged.
        file.frame(1.0f).result("Fill Factor").field(fill).end().end().patchLength(frame, 0);
        file.end().endRecord();
        cases.push_back({"the last frame of a step, of length 0", file.bytes(), 2, {}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logger.clear();
        write(c.bytes);
        EXPECT_EQ(explore().size(), c.descriptions);
        // Compares the whole list, so a message logged twice fails as well.
        EXPECT_EQ(logger.errors(), c.events);
    }
}

// A file whose size cannot be taken cannot be checked section by section.
TEST_F(Explore, AFileWithoutASizeIsRefusedWithTheHeaderMessage) {
    // A file of the Linux proc file system can be opened and read but reports no useful size. It
    // needs a driver of its own, as the fixture's driver is bound to path.
    cae::post::brtm::BrioRtmDriver onProcFile(&logger, "/proc/self/status");
    std::list<ICommand*> out;
    EXPECT_FALSE(onProcFile.explore(out));
    EXPECT_EQ(logger.errors(),
              (std::vector<std::string>{"Cannot read result file header. File might be corrupted.",
                                        "An error occurred exploring the result file /proc/self/status."}));
}

TEST_F(Explore, MissingFilesAndDirectoriesAreReported) {
    // The test has not called write, so the fixture's path does not exist.
    explore(false);
    EXPECT_EQ(logger.errors(),
              (std::vector<std::string>{"Cannot find BrioRtm result file " + path + ".",
                                        "An error occurred exploring the result file " + path + "."}));
    logger.clear();
    // The directory exists, which gives the message about opening rather than the one about
    // finding.
    cae::post::brtm::BrioRtmDriver onDirectory(&logger, dir.path());
    std::list<ICommand*> out;
    EXPECT_FALSE(onDirectory.explore(out));
    EXPECT_EQ(logger.errors(),
              (std::vector<std::string>{"Cannot open BrioRtm result file " + dir.path() + ".",
                                        "An error occurred exploring the result file " + dir.path() + "."}));
}

// Counts and lengths that promise more than the file holds. Each must be refused quickly, with no
// allocation of what it promises (ASan would report it) and no loop that does not move forward.
TEST(NativeResultIndex, HostileCountsAndLengthsAreRefused) {
    FieldContent pressure;
    pressure.points = {{1, {1.0}}, {2, {2.0}}};
    // Builds the field alone, so damage can use offsets counted from the field's start, then puts
    // the bytes into an otherwise correct file. The changes overwrite bytes without altering the
    // size, so the lengths of the result, frame and step around the field stay right and only the
    // field is at fault.
    const auto fieldWith = [&](auto damage) {
        NativeFileBuilder file;
        file.header().step(1, "STEP 1").frame(0.0f).result("Pore Pressure");
        NativeFileBuilder field;
        field.field(pressure);
        std::string bytes = field.bytes();
        damage(bytes);
        file.rawBytes(bytes).end().end().end().endRecord();
        return file.bytes();
    };
    // Overwrites a payload in place. The offset must point behind the tag, and no bounds are
    // checked.
    const auto setInt32 = [](std::string& bytes, size_t offset, int32_t value) {
        std::memcpy(&bytes[offset], &value, 4);
    };
    // Offsets of values in the field section: 15 the precision code, 30 the name's length, 48 the
    // point count, 53 the component count, 64 the sub-point count, 68 the result-point section.
    struct Case {
        const char* what;
        std::string bytes;
        bool indexed;
        size_t fields;
    };
    const std::string good = pressureFile({0.0f}, {{1, {1.0}}});
    std::string hugeHeaderText = good;
    // The first header text starts at 5 + 9 + 9 = 23, so its length is at 24, behind the tag.
    setInt32(hugeHeaderText, 24, 0x7fffffff);
    std::string negativeStep = good;
    // The step's content starts at 159 + 14 = 173, so a length of -200 would lead to a position
    // before the start of the file.
    const int64_t back = -200;
    std::memcpy(&negativeStep[159 + 6], &back, 8);
    std::string stepPastTheEnd = good;
    // About 10^12 bytes, far beyond the file but well within an int64, so the addition does not
    // overflow; the length has to be compared with the file's size.
    const int64_t far = int64_t(1) << 40;
    std::memcpy(&stepPastTheEnd[159 + 6], &far, 8);
    // The undamaged field comes first to show that fieldWith itself gives a readable file. The
    // counts around the true value matter as much as the huge ones: two points take 24 bytes,
    // three would need 36, and one would leave 12 bytes where the end marker is expected. With
    // precision 1 the two points would take only 16.
    const Case cases[] = {
        {"valid", fieldWith([](std::string&) {}), true, 1},
        {"header text longer than the file", hugeHeaderText, false, 0},
        {"negative step length", negativeStep, false, 0},
        {"step length past the end", stepPastTheEnd, false, 0},
        {"huge point count", fieldWith([&](std::string& b) { setInt32(b, 48, 0x7fffffff); }), true, 0},
        {"point count one too many", fieldWith([&](std::string& b) { setInt32(b, 48, 3); }), true, 0},
        {"huge component count", fieldWith([&](std::string& b) { setInt32(b, 53, 0x7fffffff); }), true, 0},
        {"negative component count", fieldWith([&](std::string& b) { setInt32(b, 53, -1); }), true, 0},
        {"huge sub-point count", fieldWith([&](std::string& b) { setInt32(b, 64, 0x7fffffff); }), true, 0},
        {"huge field name", fieldWith([&](std::string& b) { setInt32(b, 30, 0x7ffffff0); }), true, 0},
        {"negative field length", fieldWith([&](std::string& b) { std::memcpy(&b[6], &back, 8); }), true, 0},
        {"field length past its result", fieldWith([&](std::string& b) { std::memcpy(&b[6], &far, 8); }),
         true, 0},
        {"negative result-point length",
         fieldWith([&](std::string& b) { std::memcpy(&b[68 + 6], &back, 8); }), true, 0},
        // Counts that still fit the section but not its end marker.
        {"point count one too few", fieldWith([&](std::string& b) { setInt32(b, 48, 1); }), true, 0},
        {"precision 1 for 8-byte values", fieldWith([&](std::string& b) { setInt32(b, 15, 1); }), true, 0},
        {"result-point length one too many", fieldWith([&](std::string& b) {
             // The true length is 15: 10 for the text "Nodes" and 5 for the end marker. One more
             // reaches into the value block but not past the field, so a check against the field's
             // end alone would not notice it.
             const int64_t sixteen = 16;
             std::memcpy(&b[68 + 6], &sixteen, 8);
         }),
         true, 0},
        {"result-point name one shorter", fieldWith([&](std::string& b) { setInt32(b, 68 + 15, 4); }), true,
         0},
        {"field end marker of another section",
         fieldWith([&](std::string& b) { setInt32(b, b.size() - 4, -203); }), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingLogger logger;
        // The reader gets a stream in memory, so neither a driver nor a file on disk takes part.
        std::istringstream in(c.bytes);
        ResultFileIndex index;
        EXPECT_EQ(cae::post::brtm::readResultIndex(in, &logger, index), c.indexed);
        EXPECT_EQ(index.size(), c.fields);
        // Only the valid file may be silent; each of the others must log something, including
        // those whose read succeeds without the field.
        EXPECT_EQ(logger.errors().empty(), c.indexed && c.fields == 1);
    }
}

// A file cut short anywhere is refused: it has lost at least its end record.
TEST(NativeResultIndex, EveryTruncationIsRefused) {
    FieldContent velocity;
    velocity.dataKind = 16;
    velocity.components = {"U", "V", "W"};
    velocity.points = {{1, {1, 2, 3}}, {2, {4, 5, 6}}};
    velocity.subPoints = 2;
    // One point with 3 components at 2 sub-points, hence 6 values: 1, 2, 3 for the first sub-point
    // and 4, 5, 6 for the second. The cuts thus also fall between two result-point sections and
    // inside a longer value block.
    velocity.points = {{1, {1, 2, 3, 4, 5, 6}}};
    NativeFileBuilder file;
    file.header().step(1, "STEP 1").frame(0.0f).result("Darcean Velocity").field(velocity).end().end().end();
    file.endRecord();
    const std::string bytes = file.bytes();
    // Starts at the empty file and stops one byte short of the whole, which is valid. The
    // assertions end the test at the first size that fails, and the first one prints that size.
    for (size_t size = 0; size < bytes.size(); ++size) {
        RecordingLogger logger;
        std::istringstream in(bytes.substr(0, size));
        ResultFileIndex index;
        ASSERT_FALSE(cae::post::brtm::readResultIndex(in, &logger, index)) << size;
        ASSERT_FALSE(logger.errors().empty());
    }
}

} // namespace
} // namespace posttest
