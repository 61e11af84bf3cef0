// fillSolver on decks and in run directories whose names hold what a command-line splitter, a path
// cleaner or a shell would take apart: "=", tabs, blanks at either end, backslashes, shell
// characters, a line end. Every name is a Linux file name and is carried to the importer as it
// stands; the run simulates the deck it was given and files its results under that deck's name.
#include "DeckTexts.h"

#include <testkit/Files.h>
#include <testkit/ProgramRun.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <sys/stat.h>

namespace {

using namespace decktest;

const std::string kSolver = testkit::buildPath("bin/fillSolver");

// A strip of shells filled from its x = 0 edge: 2 (columns + 1) nodes.
std::string stripDeck(int columns) {
    const Material m;
    return "** A strip of " + std::to_string(columns) + " shells.\n" +
           shellGrid(
               columns, 1,
               [](int i, int j) {
                   return Point{i * 0.01, j * 0.01, 0.0};
               },
               "STRIP") +
           nodeSet("INLET", {1, columns + 2}) + shellPreform("STRIP", 0.002, m) + step("Fill", "INLET", m);
}

// The number of nodes of the "Fill Times" step of a native result file.
int filledNodes(const std::string& rtm) {
    const auto values =
        testkit::runProgram(testkit::buildPath("bin/resultHost"), {"values", rtm, "STEP 1 - Fill Times"});
    if (values.exitCode != 0)
        return -1;
    int nodes = 0;
    std::istringstream lines(values.out);
    for (std::string line; std::getline(lines, line);)
        nodes += !line.empty() && line[0] != '#';
    return nodes;
}

struct HostileName {
    const char* what;
    std::string directory; // below a fresh parent directory
    std::string deck;
};

// Beside each deck lies "plate.bdk", a strip of another size: a name cleaned into "plate.bdk"
// (blanks or a backslash dropped) simulates that one instead.
const HostileName kNames[] = {
    {"equals sign in the directory", "run=1", "plate.bdk"},
    {"equals sign in the deck name", "jobs", "a=b.bdk"},
    {"tab in the directory", "tab\tdir", "plate.bdk"},
    {"tab in the deck name", "jobs", "tab\tname.bdk"},
    {"blank in the directory and the deck name", "my jobs", "my plate.bdk"},
    {"leading blank in the deck name", "jobs", " plate.bdk"},
    {"trailing blank in the deck name", "jobs", "plate.bdk "},
    {"trailing blank in the directory", "jobs ", "plate.bdk"},
    {"backslash in the deck name", "jobs", "back\\slash.bdk"},
    {"leading backslash in the deck name", "jobs", "\\plate.bdk"},
    {"trailing backslash in the deck name", "jobs", "plate.bdk\\"},
    {"backslashes in the directory", "a\\b\\", "plate.bdk"},
    {"backslash before a blank in the directory", "a\\ b", "plate.bdk"},
    {"shell characters", "$HOME;`id`&|*", "p'l$(a)te.bdk"},
    {"line end in the directory", "line\nend", "plate.bdk"},
};

class HostileNames : public testing::TestWithParam<HostileName> {};

TEST_P(HostileNames, TheRunSimulatesTheNamedDeckAndFilesItsResultsUnderItsName) {
    const HostileName& c = GetParam();
    testkit::TempDir parent;
    const std::string dir = parent.file(c.directory);
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    testkit::writeFile(dir + "/" + c.deck, stripDeck(4));
    if (c.deck != "plate.bdk")
        testkit::writeFile(dir + "/plate.bdk", stripDeck(6));
    testkit::RunOptions options;
    options.workingDirectory = dir;
    options.unsetEnv = {"BRIO_RTM_PATH"};
    const auto run = testkit::runProgram(kSolver, {"inp=" + c.deck}, options);
    EXPECT_EQ(run.exitCode, 0) << testkit::readFile(dir + "/" + c.deck + ".log");
    for (const char* suffix : {".log", ".sta", ".rtm", ".res.txt", ".res.hm"})
        EXPECT_TRUE(testkit::fileExists(dir + "/" + c.deck + suffix)) << suffix;
    EXPECT_EQ(filledNodes(dir + "/" + c.deck + ".rtm"), 10) << "the strip of 4, not the one of 6";
    EXPECT_EQ(testkit::listDirectory(parent.path()), std::vector<std::string>{c.directory})
        << "nothing is written beside the run directory";
    for (const std::string& name : testkit::listDirectory(dir))
        EXPECT_FALSE(name.ends_with(".bd~")) << name;
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNames, testing::ValuesIn(kNames), [](const auto& info) {
    std::string name;
    for (const char c : std::string(info.param.what))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

// The importer's command line groups words with double quotes: a path that holds one cannot be
// handed to it, and the run says so instead of importing another file.
TEST(HostileNames, APathWithADoubleQuoteIsRefusedByName) {
    struct Refused {
        std::string directory, deck, refusedPath; // refusedPath below the run directory, "" for itself
    };
    const Refused cases[] = {{"jobs", "say\"cheese\".bdk", "say\"cheese\".bdk"},
                             {"quote\"dir", "plate.bdk", ""}};
    for (const Refused& c : cases) {
        testkit::TempDir parent;
        const std::string dir = parent.file(c.directory);
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        testkit::writeFile(dir + "/" + c.deck, stripDeck(4));
        testkit::RunOptions options;
        options.workingDirectory = dir;
        options.unsetEnv = {"BRIO_RTM_PATH"};
        const auto run = testkit::runProgram(kSolver, {"inp=" + c.deck}, options);
        EXPECT_EQ(run.exitCode, 254) << c.deck;
        const std::string log = testkit::readFile(dir + "/" + c.deck + ".log");
        const std::string refused = c.refusedPath.empty() ? dir + "/" : c.refusedPath;
        EXPECT_NE(log.find("Unable to import model '" + c.deck + "'. The path '" + refused),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("' contains a double quote, which cannot be passed to the deck importer."),
                  std::string::npos)
            << log;
    }
}

} // namespace
