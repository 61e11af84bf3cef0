// resultHost as a user runs it: the real program on native result files written from the layout,
// its standard output, its messages and its exit codes.
#include "NativeFileBuilder.h"

#include <testkit/Files.h>
#include <testkit/ProgramRun.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

namespace posttest {
namespace {

// Writes small result files into a temporary directory, starts the host as a child process on them
// and compares exit code, standard output and standard error with literal text. The fixture puts
// the same two-step file in place before each test; tests of damaged input, odd names or float
// times overwrite it with their own bytes before they call the host. The expected numbers
// therefore depend on the values in solverLikeFile, and changing one there means reworking the
// tables below. Exit codes tell the failures apart: 1 for a wrong command line or column, 2 for
// the plug-in, 3 for the result file, 4 for a result that is not in it.
const std::string hostPath = testkit::buildPath("bin/resultHost");

// A run of the solver as the native writer leaves it: a transient step with two frames of pressure
// and velocity, then its fill-time step.
std::string solverLikeFile() {
    // Sections nest as step, frame, result, and an end() closes the innermost open one, so the
    // calls must balance; field() needs no end() of its own.
    NativeFileBuilder file;
    file.header().step(1, "STEP 1");
    // Indexed by frame, then by node: node 2 has 0.5 in the first frame and 1.25 in the second.
    // Each node's pressure grows with time, which the aggregator cases rely on.
    const double pressures[2][3] = {{1.0, 0.5, 0.0}, {2.0, 1.25, 0.5}};
    for (int frame = 0; frame < 2; ++frame) {
        FieldContent pressure;
        pressure.points = {
            {1, {pressures[frame][0]}}, {2, {pressures[frame][1]}}, {3, {pressures[frame][2]}}};
        FieldContent velocity;
        // Kind 16 and location 4 are what the tests expect to see as VECTOR and CENTROID; the
        // pressure field keeps the builder's defaults and shows up as a SCALAR at NODE with the
        // column P.
        velocity.dataKind = 16;
        velocity.location = 4;
        velocity.name = "Darcean Velocity";
        velocity.components = {"U", "V", "W"};
        // Element 10 gets (3, 4, 0) and then (6, 4, 0), so its magnitude is 5 in the first frame
        // and sqrt(52) = 7.2111 in the second. Element 11 has only a negative component, which
        // shows that the magnitude is not signed.
        velocity.points = {{10, {3.0 * (frame + 1), 4.0, 0.0}}, {11, {0.0, 0.0, -1.0}}};
        // Gives the frame times 0 and 0.5, both exact as floats, so they print without rounding
        // noise.
        file.frame(0.5f * frame);
        file.result("Pore Pressure").field(pressure).end();
        file.result("Darcean Velocity").field(velocity).end();
        file.end();
    }
    file.end();
    FieldContent fillTime;
    fillTime.name = "Fill Time";
    fillTime.components = {"T"};
    fillTime.points = {{1, {0.0}}, {2, {0.25}}, {3, {0.5}}};
    // This step repeats the number and name of the transient one, so its result is listed under
    // STEP 1 too. The result is called Fill Times but its field Fill Time; the listings show the
    // result's name.
    file.step(1, "STEP 1", "Fill Times").frame(0.0f).result("Fill Times").field(fillTime).end().end().end();
    return file.endRecord().bytes();
}

// GoogleTest builds a new fixture object for each test, so each has its own directory and may
// overwrite or cut the file without affecting the others.
class ResultHost : public ::testing::Test {
protected:
    void SetUp() override { testkit::writeFile(file, solverLikeFile()); }
    testkit::RunResult host(std::vector<std::string> args) { return testkit::runProgram(hostPath, args); }

    testkit::TempDir dir;
    // Must stay declared after dir, because members are initialised in order of declaration and
    // this one calls dir.
    const std::string file = dir.file("plate.bdk.rtm");
};

TEST_F(ResultHost, InfoNamesThePlugIn) {
    const auto run = host({"info"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("version: 3.02.0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("versions: 1.00\nviewer types: rtm\nfile types: rtm\n"), std::string::npos)
        << run.out;
    // Only the end of the path is compared, since the part before it depends on where the build
    // tree lies.
    EXPECT_NE(run.out.find("lib/libresultDriver.so"), std::string::npos);
}

TEST_F(ResultHost, ExploreListsEveryStepAndResultWithItsColumns) {
    const auto run = host({"explore", file});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Entries are sorted by name, not by their order in the file: Pore Pressure is written first
    // but gets number 3. Its two frames make one entry. The other tests use these numbers, 1 for
    // velocity and 3 for pressure. MAGNITUDE is not among the components in the file; it is added
    // for the vector.
    EXPECT_EQ(run.out,
              "1: STEP 1 - Darcean Velocity\n"
              "   solverStepId=1 step=\"STEP 1\" result=\"Darcean Velocity\" type=\"VECTOR\" "
              "location=\"CENTROID\"\n"
              "   columns: ID INTEGER, FRAME DOUBLE, U DOUBLE, V DOUBLE, W DOUBLE, MAGNITUDE DOUBLE\n"
              "2: STEP 1 - Fill Times\n"
              "   solverStepId=1 step=\"STEP 1\" result=\"Fill Times\" type=\"SCALAR\" location=\"NODE\"\n"
              "   columns: ID INTEGER, FRAME DOUBLE, T DOUBLE\n"
              "3: STEP 1 - Pore Pressure\n"
              "   solverStepId=1 step=\"STEP 1\" result=\"Pore Pressure\" type=\"SCALAR\" location=\"NODE\"\n"
              "   columns: ID INTEGER, FRAME DOUBLE, P DOUBLE\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(ResultHost, TablePrintsTheRowsOfAResultChosenByNumberOrName) {
    // Rows come frame by frame, and within a frame in the order of the points.
    const std::string expected = "ID,FRAME,P\n1,0,1\n2,0,0.5\n3,0,0\n1,0.5,2\n2,0.5,1.25\n3,0.5,0.5\n";
    EXPECT_EQ(host({"table", file, "3"}).out, expected);
    // The lower-case name must find the same result, so the match ignores case.
    const auto byName = host({"table", file, "step 1 - pore pressure"});
    EXPECT_EQ(byName.exitCode, 0) << byName.err;
    EXPECT_EQ(byName.out, expected);
    EXPECT_EQ(
        host({"table", file, "1", "--separator", ";"}).out,
        "ID;FRAME;U;V;W;MAGNITUDE\n10;0;3;4;0;5\n11;0;0;0;-1;1\n10;0.5;6;4;0;7.2111\n11;0.5;0;0;-1;1\n");
}

TEST_F(ResultHost, FiltersAndAggregatorsShapeTheTable) {
    struct Case {
        std::vector<std::string> options;
        std::string table;
    };
    // Ranges include both ends, and an empty end is open: P:0.5:1.25 keeps 0.5 and 1.25. Values
    // after one --equal are alternatives, successive filters must hold together, and --or starts
    // another group. Filters run before the aggregator: with P:0.2: node 3 loses its 0 at frame 0,
    // so its minimum becomes 0.5 at frame 0.5. Aggregating first would pick the 0 and then drop
    // the node.
    const Case cases[] = {
        {{"--range", "P:0.5:1.25"}, "ID,FRAME,P\n1,0,1\n2,0,0.5\n2,0.5,1.25\n3,0.5,0.5\n"},
        {{"--range", "P::0.4"}, "ID,FRAME,P\n3,0,0\n"},
        {{"--equal", "ID=2"}, "ID,FRAME,P\n2,0,0.5\n2,0.5,1.25\n"},
        {{"--equal", "ID=1,3", "--range", "FRAME:0.1:"}, "ID,FRAME,P\n1,0.5,2\n3,0.5,0.5\n"},
        {{"--equal", "ID=1", "--or", "--equal", "P=0"}, "ID,FRAME,P\n1,0,1\n3,0,0\n1,0.5,2\n"},
        {{"--aggregate", "MAXIMUM:ID"}, "ID,FRAME,P\n1,0.5,2\n2,0.5,1.25\n3,0.5,0.5\n"},
        {{"--aggregate", "minimum:ID", "--range", "P:0.2:"}, "ID,FRAME,P\n1,0,1\n2,0,0.5\n3,0.5,0.5\n"},
        {{"--max-rows", "1"}, "ID,FRAME,P\n1,0,1\n2,0,0.5\n"},
        // With an aggregator the limit counts keys: N of them, not N + 1 rows.
        {{"--aggregate", "MAXIMUM:ID", "--max-rows", "2"}, "ID,FRAME,P\n1,0.5,2\n2,0.5,1.25\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"table", file, "3"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto run = host(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, c.table) << testing::PrintToString(c.options);
    }
}

TEST_F(ResultHost, AFilterThatKeepsNothingPrintsNoTable) {
    // The largest pressure is 2, so no row reaches 100. This counts as success: the exit code
    // stays 0, not even the column header is printed, and the note goes to standard error.
    const auto run = host({"table", file, "3", "--range", "P:100:"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "no row passed the filters\n");
}

// A misspelt column would otherwise filter out every row, or group them by nothing, without a word.
TEST_F(ResultHost, AColumnTheResultDoesNotHaveIsReported) {
    // The second and third cases put a valid column first, so the check has to reach the later
    // --or group and the later aggregator key.
    const struct {
        std::vector<std::string> options;
        const char* unknown;
    } cases[] = {{{"--range", "PRES:0:1"}, "PRES"},
                 {{"--equal", "P=1", "--or", "--equal", "NODE=1"}, "NODE"},
                 {{"--aggregate", "MAXIMUM:ID,STEP"}, "STEP"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unknown);
        std::vector<std::string> args{"table", file, "STEP 1 - Pore Pressure"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto run = host(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string("error: STEP 1 - Pore Pressure has no column ") + c.unknown + "\n");
    }
    // The counterpart: p and id in lower case are accepted as the columns P and ID.
    const auto known =
        host({"table", file, "STEP 1 - Pore Pressure", "--range", "p:0.5:1", "--aggregate", "MAXIMUM:id"});
    EXPECT_EQ(known.exitCode, 0) << known.err;
}

TEST_F(ResultHost, ValuesShowsWhatTheReceiverGets) {
    const auto run = host({"values", file, "STEP 1 - Fill Times"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // One line per value instead of one per point: the point's ID comes first, the frame time
    // third, and the column name and value last.
    EXPECT_EQ(run.out, "# NODE result Fill Times, columns: T\n1,1,0,1,T,0\n2,1,0,1,T,0.25\n3,1,0,1,T,0.5\n");
    const auto velocity = host({"values", file, "1", "--digits", "3"});
    // The location that explore calls CENTROID is named ELEMENT here, and the magnitude follows
    // the three components as a value of its own.
    EXPECT_NE(velocity.out.find("# ELEMENT result Darcean Velocity, columns: U V W MAGNITUDE\n"
                                "10,1,0,1,U,3\n10,1,0,1,V,4\n10,1,0,1,W,0\n10,1,0,1,MAGNITUDE,5\n"),
              std::string::npos)
        << velocity.out;
    // With three digits 7.2111 is printed as 7.21.
    EXPECT_NE(velocity.out.find("10,1,0.5,1,MAGNITUDE,7.21\n"), std::string::npos) << velocity.out;
}

TEST_F(ResultHost, FilesThatCannotBeReadFailWithTheDriversMessages) {
    const std::string missing = dir.file("missing.rtm");
    auto run = host({"explore", missing});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, "error: Cannot find BrioRtm result file " + missing +
                           ".\nerror: An error occurred exploring the result file " + missing + ".\n");
    // Half the bytes leave sections whose ends are cut off. Only the closing message is looked
    // for, so the test does not depend on which section the cut falls in.
    const std::string bytes = testkit::readFile(file);
    testkit::writeFile(file, bytes.substr(0, bytes.size() / 2));
    run = host({"table", file, "1"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("error: An error occurred exploring the result file " + file + ".\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
}

// The driver steps over a damaged frame and only logs it; the host prints what it got but must not
// report the file as read.
TEST_F(ResultHost, ADamagedFrameFailsTheRunAfterWhatCouldBeRead) {
    FieldContent pressure;
    pressure.points = {{1, {1.0}}};
    NativeFileBuilder damaged;
    // Frame 0 holds a 205 section directly, where a result is expected. Its length is consistent,
    // so the reader can step over the frame to the intact one at time 1.
    damaged.header().step(1, "STEP 1").frame(0.0f).begin(205).text("Nodes").end().end();
    damaged.frame(1.0f).result("Pore Pressure").field(pressure).end().end().end().endRecord();
    testkit::writeFile(file, damaged.bytes());
    const std::string frameError = "error: An error occurred reading frame 0 of step STEP 1. File might be "
                                   "corrupted.\n";
    // The first element spells out its type because the element type of a braced list cannot be
    // deduced from nested braces; the other two then convert to it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"explore", file}, {"values", file, "1"}, {"table", file, "1"}}) {
        SCOPED_TRACE(args[0]);
        const auto run = host(args);
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_NE(run.err.find(frameError), std::string::npos) << run.err;
        EXPECT_NE(run.out, "");
    }
    // The single header and the frame time 1 in the third place show that nothing of the damaged
    // frame was delivered.
    EXPECT_EQ(host({"values", file, "1"}).out, "# NODE result Pore Pressure, columns: P\n1,1,1,1,P,1\n");
}

TEST_F(ResultHost, AFileWithoutASizeFailsWithTheHeaderMessage) {
    // On Linux this file opens and yields text but reports a size of 0. The first message is
    // therefore about the header, not the one for a file that cannot be found.
    const auto run = host({"explore", "/proc/self/status"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, "error: Cannot read result file header. File might be corrupted.\n"
                       "error: An error occurred exploring the result file /proc/self/status.\n");
    EXPECT_EQ(run.out, "");
}

// Names from the file reach the terminal with their control bytes escaped; UTF-8 letters stay.
TEST_F(ResultHost, NamesFromTheFileArePrintedWithoutControlBytes) {
    const std::string step = "STEP \x1b[2J1";
    // C3 BC is one UTF-8 letter and must survive; the 9B after it is a continuation byte without a
    // lead byte, so it must be escaped.
    const std::string result = "Druck\x07 \xc3\xbc\x9b";
    FieldContent content;
    content.name = result;
    content.components = {"P\x1b]0;x\x07", "Q\xc2\x85"};
    content.points = {{1, {1.0, 2.0}}};
    // Hides the fixture's path of the same name, which is why the path is written as this->file
    // below.
    NativeFileBuilder file;
    file.header().step(1, step).frame(0.0f).result(result).field(content).end().end();
    // The misplaced section makes this frame unreadable on purpose: the resulting error carries
    // the step name to standard error, so the escaping is tested there too, and the exit code
    // becomes 3.
    file.frame(1.0f).begin(205).text("Nodes").end().end().end().endRecord();
    testkit::writeFile(this->file, file.bytes());
    const std::string escapedName = "STEP \\x1B[2J1 - Druck\\x07 \xc3\xbc\\x9B";
    // The raw bytes put into the names: ESC, BEL, a C1 control (NEL) and a lone 8-bit CSI.
    const auto noControlBytes = [](const std::string& text) {
        // The letter kept in the names, C3 BC, contains none of these sequences, so it cannot trip
        // the search.
        for (const char* raw : {"\x1b", "\x07", "\xc2\x85", "\x9b"})
            if (text.find(raw) != std::string::npos)
                return false;
        return true;
    };
    const auto explore = host({"explore", this->file});
    EXPECT_EQ(explore.exitCode, 3);
    EXPECT_NE(explore.out.find("1: " + escapedName + "\n"), std::string::npos) << explore.out;
    EXPECT_NE(
        explore.out.find("columns: ID INTEGER, FRAME DOUBLE, P\\x1B]0;x\\x07 DOUBLE, Q\\xC2\\x85 DOUBLE"),
        std::string::npos)
        << explore.out;
    EXPECT_NE(explore.err.find("of step STEP \\x1B[2J1. File might be corrupted.\n"), std::string::npos)
        << explore.err;
    const auto values = host({"values", this->file, "1"});
    EXPECT_EQ(
        values.out.rfind("# NODE result Druck\\x07 \xc3\xbc\\x9B, columns: P\\x1B]0;x\\x07 Q\\xC2\\x85\n", 0),
        0u)
        << values.out;
    const auto table = host({"table", this->file, "1"});
    EXPECT_EQ(table.out, "ID,FRAME,P\\x1B]0;x\\x07,Q\\xC2\\x85\n1,0,1,2\n");
    for (const auto* run : {&explore, &values, &table}) {
        EXPECT_TRUE(noControlBytes(run->out)) << run->out;
        EXPECT_TRUE(noControlBytes(run->err)) << run->err;
    }
}

// Frame times are stored as floats and printed with 6 digits (or --digits): a time typed as printed
// finds its frame, and only its frame.
TEST_F(ResultHost, AFrameTimeTypedAsPrintedFindsItsFrame) {
    NativeFileBuilder file;
    file.header().step(1, "STEP 1");
    // The first two times differ only in the sixth digit when printed, as 27.7455 and 27.7456. The
    // time 0 comes last so that the output shows rows in file order rather than sorted by time.
    for (const float time : {27.7455292f, 27.7456f, 0.0f}) {
        FieldContent pressure;
        // Node 1 carries the frame time as its pressure, so a row from the wrong frame would show
        // in both columns.
        pressure.points = {{1, {double(time)}}, {2, {1.0}}};
        file.frame(time).result("Pore Pressure").field(pressure).end().end();
    }
    testkit::writeFile(this->file, file.end().endRecord().bytes());
    struct Case {
        std::vector<std::string> options;
        std::string table;
    };
    // The typed time is compared at the printed precision: 27.7455 finds the stored 27.7455292 at
    // six digits, but with --digits 9 it finds nothing and the full number is needed. A shorter
    // prefix such as 27.74 does not match either. An empty table here still goes with exit code 0.
    const Case cases[] = {
        {{"--equal", "FRAME=27.7455"}, "ID,FRAME,P\n1,27.7455,27.7455\n2,27.7455,1\n"},
        {{"--equal", "frame=27.7456", "--equal", "ID=2"}, "ID,FRAME,P\n2,27.7456,1\n"},
        {{"--equal", "FRAME=0,27.7456", "--equal", "ID=1"}, "ID,FRAME,P\n1,27.7456,27.7456\n1,0,0\n"},
        {{"--digits", "9", "--equal", "FRAME=27.7455292", "--equal", "ID=1"},
         "ID,FRAME,P\n1,27.7455292,27.7455292\n"},
        {{"--digits", "9", "--equal", "FRAME=27.7455", "--equal", "ID=1"}, ""},
        {{"--equal", "FRAME=27.74", "--equal", "ID=1"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::vector<std::string> args = {"table", this->file, "1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto run = host(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, c.table);
    }
}

TEST_F(ResultHost, AResultTheFileDoesNotHoldIsReported) {
    // Numbers start at 1 and the file holds three results, so 0 and 4 lie just outside on either
    // side. The message repeats the argument as typed.
    for (const char* result : {"4", "0", "STEP 2 - Pore Pressure"}) {
        const auto run = host({"table", file, result});
        EXPECT_EQ(run.exitCode, 4) << result;
        EXPECT_EQ(run.err, "error: " + file + " holds no result " + result + "\n");
    }
}

TEST_F(ResultHost, WrongCommandLinesGetTheUsage) {
    // Several entries are near misses of valid input: P:: has both ends open while P::0.4 is
    // accepted, 1x starts with a valid number, and :: is one character too long. The info cases
    // show that options are checked even for a command that reads no result file.
    const std::vector<std::string> wrong[] = {
        {},
        {"list", file},
        {"explore"},
        {"table", file},
        {"explore", file, "--range", "P:0:1"},
        {"table", file, "1", "--range", "P:a:1"},
        {"table", file, "1", "--range", "P::"},
        {"table", file, "1", "--range", "P"},
        {"table", file, "1", "--equal", "P"},
        {"table", file, "1", "--aggregate", "MEDIAN:ID"},
        {"table", file, "1", "--aggregate", "MINIMUM"},
        {"table", file, "1", "--max-rows", "-1"},
        {"table", file, "1", "--max-rows", "1x"},
        {"table", file, "1", "--separator", "::"},
        {"table", file, "1", "--separator"},
        {"info", "--digits", "0"},
        {"info", "--colour"},
    };
    for (const auto& args : wrong) {
        const auto run = host(args);
        EXPECT_EQ(run.exitCode, 1) << testing::PrintToString(args);
        EXPECT_EQ(run.out, "");
        // Usage errors start with the program's name, whereas failures on a result file start with
        // "error: ".
        EXPECT_EQ(run.err.rfind("resultHost: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("Usage: resultHost"), std::string::npos);
    }
    // Help that was asked for is a success and goes to standard output; after a mistake the usage
    // goes to standard error.
    const auto help = host({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: resultHost", 0), 0u);
}

TEST_F(ResultHost, APlugInThatCannotBeLoadedIsReported) {
    auto run = host({"--plugin", dir.file("none.so"), "info"});
    EXPECT_EQ(run.exitCode, 2);
    // Only the start is compared, so what follows the path in the message is left open.
    EXPECT_EQ(run.err.rfind("resultHost: cannot load the plug-in " + dir.file("none.so"), 0), 0u) << run.err;
    // A library that is not the plug-in lacks its exports.
    run = host({"--plugin", testkit::buildPath("lib/libkrLogger.so"), "info"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("does not export newCaeDriver"), std::string::npos) << run.err;
    // The install root comes from BRIO_RTM_PATH when it is set.
    testkit::RunOptions options;
    // The temporary directory has no lib folder, so loading must fail, and the path in the message
    // proves that the variable was used. The run bypasses host(), which takes no environment.
    options.setEnv["BRIO_RTM_PATH"] = dir.path();
    run = testkit::runProgram(hostPath, {"info"}, options);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(dir.path() + "/lib/libresultDriver.so"), std::string::npos) << run.err;
}

} // namespace
} // namespace posttest
