// How the writers copy a deck: the lines no card updater reads, and the INCLUDE cards with the
// copies of the included decks, which never land outside the output's directory tree or on a deck
// that the update reads.
#include "UpdaterTestSupport.h"

#include <testkit/Files.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace updatertest {
namespace {

// Runs the updater program on small decks in a temporary directory and compares the bytes it
// writes, its exit code and, for most includes, its log. The table of plain decks runs against a
// database given no rows, so it shows the copying alone. The include tests share a fixture with
// the input in in/, the output normally in out/ and one changed node in the database, so that an
// updated copy differs from a plain one. Two outcomes recur: an include that cannot be read is
// skipped with exit code 0, while one that gets no place for its copy ends the update with 255.
struct CopyCase {
    const char* what;
    const char* deck;
    const char* written; // with LF for CR LF
};

// Cards that are only copied keep their spelling (*Element stays), while cards that are rewritten
// get the updater's own: *Include becomes *INCLUDE and *SHELLPREFORM becomes *SHELL PREFORM. In
// the last case one preform card with two data lines becomes two cards, 0.002 under the first
// header and 0.003 under a repeated one, and the comment "** second" has to stay in front of that
// new header.
const CopyCase kCopies[] = {
    {"a comment line keeps its blanks", "**  Mesh  of\tpart\n", "**  Mesh  of\tpart\n"},
    {"a card without action keeps its blanks", "*Element, type=S3\n1, 2.0,\t3.0 \n",
     "*Element, type=S3\n1, 2.0,\t3.0 \n"},
    {"an unknown card and its data are copied", "*HEADING\nTest  model title\n",
     "*HEADING\nTest  model title\n"},
    {"every line end becomes CR LF", "**a\r**b\r\n**c\n", "**a\n**b\n**c\n"},
    {"a last line without a line end is kept", "*Element, type=S3\n1, 2, 3, 4",
     "*Element, type=S3\n1, 2, 3, 4\n"},
    {"a one-letter card and a lone star are copied", "*A, B=1\n*\n  *  \n**x\n", "*A, B=1\n*\n  *  \n**x\n"},
    {"an empty line and a line of blanks are copied", "**x\n\n \t\n**y\n", "**x\n\n \t\n**y\n"},
    {"steps are copied", "*Step, name=Fill\n*Resin\n0.1\n*End Step\n",
     "*Step, name=Fill\n*Resin\n0.1\n*End Step\n"},
    {"an INCLUDE without INPUT is kept", "*Include, file=x\n", "*INCLUDE, file=x\n"},
    {"a card line with blanks before its star is read as a card", "  *NODE\n7, 1.0, 2.0, 3.0\n",
     "*NODE\n7, 1.0, 2.0, 3.0\n"},
    {"comments inside a rewritten card keep their places",
     "*NODE\n7, 1.0, 2.0, 3.0\n**  between\n8, 0, 0, 0\n**  after\n*SHELLPREFORM, ELSET=P\n** thickness, "
     "vf\n0.002, 0.5, 1, 1, 0\n** second\n0.003, 0.5, 1, 1, 0\n** last",
     "*NODE\n7, 1.0, 2.0, 3.0\n**  between\n8, 0, 0, 0\n**  after\n*SHELL PREFORM, ELSET=P\n** thickness, "
     "vf\n0.002, 0.5, 1, 1, 0\n** second\n*SHELL PREFORM, ELSET=P\n0.003, 0.5, 1, 1, 0\n** last\n"},
};

class DeckCopy : public testing::TestWithParam<CopyCase> {};

// Node 7 is not among any rows given to the database here, so NODE cards must come out with the
// values they were read with. The log is not compared.
TEST_P(DeckCopy, WritesTheLinesAsTheyAreRead) {
    TempDir dir;
    writeFile(dir.file("m.bdk"), GetParam().deck);
    makeDatabase(dir.file("m.db"));
    const auto run = runUpdater({"out=new.bdk", "inp=m.bdk", "sql=m.db"}, dir.path());
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(readFile(dir.file("new.bdk")), crlf(GetParam().written));
}

// GoogleTest needs parameter names that are unique and made of letters, digits and underscores, so
// two cases must not share the same text in what.
INSTANTIATE_TEST_SUITE_P(Cases, DeckCopy, testing::ValuesIn(kCopies),
                         [](const auto& info) { return testName(info.param.what); });

// A main deck in in/ written to out/, with the decks it includes.
class IncludeCopies : public testing::Test {
protected:
    void SetUp() override {
        ::mkdir(dir.file("in").c_str(), 0755);
        ::mkdir(dir.file("out").c_str(), 0755);
        // X and Z differ from the 1.0 and 3.0 in kPart and Y is the same, so 7, 1.5, 2.0, 3.25 in
        // a copy proves that the node was looked up under part P1 and not just copied.
        makeDatabase(dir.file("m.db"), "INSERT INTO MODELS VALUES (1, 'P1');"
                                       "INSERT INTO NODES VALUES (NULL, 1, 7, 1.5, 2.0, 3.25, NULL);");
    }
    // Runs the updater on in/main.bdk to the output, in the temporary directory.
    testkit::RunResult update(const std::string& mainDeck, const std::string& out = "out/new.bdk") {
        writeFile(dir.file("in/main.bdk"), mainDeck);
        return runUpdater({"out=" + out, "inp=in/main.bdk", "sql=m.db"}, dir.path());
    }
    // The log stands beside the input deck, so it does not turn up in the listings of out/.
    std::vector<std::string> log() const { return logMessages(dir.file("in/main.bdk.log")); }

    static constexpr const char* kPart = "*Part, name=P1\n*Node\n7, 1.0, 2.0, 3.0\n*End Part\n";
    // Holds CR LF already, unlike the other expected texts, so it is compared without crlf().
    static constexpr const char* kPartUpdated =
        "*PART, name=P1\r\n*NODE\r\n7, 1.5, 2.0, 3.25\r\n*ENDPART\r\n";
    TempDir dir;
};

// The nested sub.inp is looked up beside the deck that includes it, in in/parts, and its copy goes
// to out/parts, a directory the update has to make. The backslash separates directories when the
// file is opened and is still written back as it was read. The password parameter is dropped from
// the written card.
TEST_F(IncludeCopies, KeepsARelativeIncludeInItsPlaceBesideTheOutput) {
    ::mkdir(dir.file("in/parts").c_str(), 0755);
    writeFile(dir.file("in/parts/mesh.inp"), std::string(kPart) + "*Include, input=sub.inp\n");
    writeFile(dir.file("in/parts/sub.inp"), kPart);
    const auto run = update("*Include, input=parts\\mesh.inp, password=x\n**after\n");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(readFile(dir.file("out/new.bdk")), crlf("*INCLUDE, INPUT=parts\\mesh.inp\n**after\n"));
    EXPECT_EQ(readFile(dir.file("out/parts/mesh.inp")), kPartUpdated + crlf("*INCLUDE, INPUT=sub.inp\n"));
    EXPECT_EQ(readFile(dir.file("out/parts/sub.inp")), kPartUpdated);
    EXPECT_EQ(log(), std::vector<std::string>{});
}

TEST_F(IncludeCopies, CopiesAnAbsoluteIncludeUnderAFreeName) {
    ::mkdir(dir.file("lib").c_str(), 0755);
    writeFile(dir.file("lib/mesh.inp"), kPart);
    // Both names are occupied by files that are no copies of the deck, so the search has to pass
    // mesh.inp and mesh.inp~001 and end at mesh.inp~002. The written card then names the copy
    // relative to the output, no longer the absolute path.
    writeFile(dir.file("out/mesh.inp"), "taken\n");
    writeFile(dir.file("out/mesh.inp~001"), "taken\n");
    const std::string input = dir.file("lib/mesh.inp");
    const auto run = update("*INCLUDE, INPUT=" + input + "\n");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(readFile(dir.file("out/new.bdk")), crlf("*INCLUDE, INPUT=mesh.inp~002\n"));
    EXPECT_EQ(readFile(dir.file("out/mesh.inp~002")), kPartUpdated);
    EXPECT_EQ(readFile(dir.file("out/mesh.inp")), "taken\n");
    EXPECT_EQ(log(), std::vector<std::string>{"1 Using an absolute path for include " + input +
                                              ". This include will be written in " +
                                              dir.file("out/mesh.inp~002") + "."});
}

// The two cards spell the same file differently, once relative and once absolute. The second must
// find the copy made for the first: treated as a new deck, it would see mesh.inp taken and add
// mesh.inp~001.
TEST_F(IncludeCopies, WritesOneCopyOfADeckIncludedTwice) {
    writeFile(dir.file("in/mesh.inp"), kPart);
    const auto run = update("*INCLUDE, INPUT=mesh.inp\n*INCLUDE, INPUT=" + dir.file("in/mesh.inp") + "\n");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(readFile(dir.file("out/new.bdk")),
              crlf("*INCLUDE, INPUT=mesh.inp\n*INCLUDE, INPUT=mesh.inp\n"));
    EXPECT_EQ(testkit::listDirectory(dir.file("out")), (std::vector<std::string>{"mesh.inp", "new.bdk"}));
}

// Both messages have level 2, yet the update succeeds: the card stays as it was and the lines
// after it are still written.
TEST_F(IncludeCopies, GoesOnAfterAnIncludeThatCannotBeRead) {
    const auto run = update("*INCLUDE, INPUT=missing.inp\n**after\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(readFile(dir.file("out/new.bdk")), crlf("*INCLUDE, INPUT=missing.inp\n**after\n"));
    EXPECT_EQ(log(),
              (std::vector<std::string>{"2 Cannot open inp file '" + dir.file("in/missing.inp") + "'. ",
                                        "2 An error occurred while writing the output file '" +
                                            dir.file("out/missing.inp") + "'. Skipping this include."}));
    // No empty copy that would hide the missing deck.
    EXPECT_EQ(testkit::listDirectory(dir.file("out")), std::vector<std::string>{"new.bdk"});
}

TEST_F(IncludeCopies, ReportsACopyThatCannotBeWritten) {
    writeFile(dir.file("in/mesh.inp"), kPart);
    ::mkdir(dir.file("in/parts").c_str(), 0755);
    writeFile(dir.file("in/parts/mesh.inp"), kPart);
    // A regular file named parts makes it impossible to create out/parts/mesh.inp. The second
    // include could be written without trouble, so its absence from the listing below shows that
    // finished copies are withheld too when the update fails.
    writeFile(dir.file("out/parts"), "a file where the copy's directory would be\n");
    const auto run = update("*INCLUDE, INPUT=parts/mesh.inp\n*INCLUDE, INPUT=mesh.inp\n");
    EXPECT_EQ(run.exitCode, 255);
    // A failed update replaces no file.
    EXPECT_EQ(testkit::listDirectory(dir.file("out")), std::vector<std::string>{"parts"});
    ASSERT_EQ(log().size(), 3u);
    // Only the start is compared, because the text after the colon gives the cause of the failure.
    EXPECT_TRUE(
        log()[0].starts_with("2 Cannot create the output file '" + dir.file("out/parts/mesh.inp") + "': "));
    EXPECT_EQ(log()[1], "2 An error occurred while writing the output file '" +
                            dir.file("out/parts/mesh.inp") + "'. No updated deck is written.");
    EXPECT_EQ(log()[2], "2 An error occurred while writing the output file 'out/new.bdk'. Exiting.");
}

struct OutsideCase {
    const char* what;
    const char* input; // "{dir}" stands for the name of the test's directory
    const char* read;  // the deck it names, in the test's directory
};

const OutsideCase kOutside[] = {
    {"a parent directory", "../escape.inp", "escape.inp"},
    {"two parent directories", "..\\..\\{dir}\\escape.inp", "escape.inp"},
    {"a parent directory after a subdirectory", "sub/../../escape.inp", "escape.inp"},
    {"a link out of the output directory", "link/escape.inp", "elsewhere/escape.inp"},
    {"a new directory under a link out of the output directory", "link/new/escape.inp",
     "elsewhere/new/escape.inp"},
};

// IncludeCopies already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class IncludeOutside : public IncludeCopies, public testing::WithParamInterface<OutsideCase> {};

// A common deck beside the model's directory is a usual layout: its copy goes beside the output deck,
// and nothing is written outside the output's directory tree.
TEST_P(IncludeOutside, CopiesAnIncludeOutsideTheOutputTreeBesideTheOutput) {
    ::mkdir(dir.file("in/sub").c_str(), 0755);
    ::mkdir(dir.file("elsewhere").c_str(), 0755);
    ::mkdir(dir.file("elsewhere/new").c_str(), 0755);
    // The link in out/ is the way out of the tree; the one in in/ lets the same relative path be
    // read as an include.
    ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), dir.file("out/link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), dir.file("in/link").c_str()), 0);
    writeFile(dir.file(GetParam().read), kPart);
    std::string input = GetParam().input;
    // The 5 is the length of "{dir}". With a directory /tmp/t1 the last slash is at 4, the name is
    // t1, and the input becomes ..\..\t1\escape.inp: up past the test's directory and back into
    // it.
    if (const size_t at = input.find("{dir}"); at != std::string::npos)
        input.replace(at, 5, dir.path().substr(dir.path().rfind('/') + 1));
    // Listed after the source deck is in place and before the update, so any file added or removed
    // there by the update shows up in the comparison.
    const auto elsewhere = testkit::listDirectory(dir.file("elsewhere"));
    const auto elsewhereNew = testkit::listDirectory(dir.file("elsewhere/new"));
    const auto run = update("*INCLUDE, INPUT=" + input + "\n**after\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(readFile(dir.file("out/new.bdk")), crlf("*INCLUDE, INPUT=escape.inp\n**after\n"));
    EXPECT_EQ(readFile(dir.file("out/escape.inp")), kPartUpdated);
    // The exact listing also shows that no directory sub was made in out/ for the input
    // sub/../../escape.inp.
    EXPECT_EQ(testkit::listDirectory(dir.file("out")),
              (std::vector<std::string>{"escape.inp", "link", "new.bdk"}));
    EXPECT_EQ(readFile(dir.file(GetParam().read)), kPart);
    EXPECT_EQ(testkit::listDirectory(dir.file("elsewhere")), elsewhere);
    EXPECT_EQ(testkit::listDirectory(dir.file("elsewhere/new")), elsewhereNew);
    EXPECT_EQ(log(), std::vector<std::string>{"1 The include " + input +
                                              " lies outside the directory of the output file " +
                                              dir.file("out/new.bdk") + ". This include will be written in " +
                                              dir.file("out/escape.inp") + "."});
}

INSTANTIATE_TEST_SUITE_P(Cases, IncludeOutside, testing::ValuesIn(kOutside),
                         [](const auto& info) { return testName(info.param.what); });

TEST_F(IncludeCopies, RefusesAnAbsoluteIncludeWithoutAFreeName) {
    writeFile(dir.file("lib.inp"), kPart);
    writeFile(dir.file("out/lib.inp"), "taken\n");
    // Together with lib.inp itself this takes every name the updater may try, from ~001 to ~999;
    // %03d pads the number to three digits. The update must then refuse rather than overwrite one
    // of them.
    for (int number = 1; number <= 999; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "out/lib.inp~%03d", number);
        writeFile(dir.file(name), "taken\n");
    }
    const std::string input = dir.file("lib.inp");
    const auto run = update("*INCLUDE, INPUT=" + input + "\n");
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_FALSE(fileExists(dir.file("out/new.bdk")));
    EXPECT_EQ(log(),
              (std::vector<std::string>{"2 No free name is left for the copy of the include '" + input +
                                            "'. No updated deck is written.",
                                        "2 An error occurred while writing the output file 'out/new.bdk'. "
                                        "Exiting."}));
}

TEST_F(IncludeCopies, RefusesAnIncludeThatNamesNoFile) {
    // The end of each path is what counts. in/sub does not exist, yet sub/. is refused with 255
    // and not skipped like a deck that cannot be read. The log is removed after each round, so
    // front() belongs to the current input.
    for (const std::string input : {"..", "/", "sub/."}) {
        const auto run = update("*INCLUDE, INPUT=" + input + "\n");
        EXPECT_EQ(run.exitCode, 255) << input;
        EXPECT_FALSE(fileExists(dir.file("out/new.bdk"))) << input;
        ASSERT_FALSE(log().empty());
        EXPECT_EQ(log().front(), "2 The include '" + input + "' names no file. No updated deck is written.");
        ::unlink(dir.file("in/main.bdk.log").c_str());
    }
}

// With the output in in/, the natural place of the copy is the included deck itself, so the copy
// moves on to the first free number and the card follows it.
TEST_F(IncludeCopies, NeverWritesACopyOverTheDeckItCopies) {
    writeFile(dir.file("in/mesh.inp"), kPart);
    const auto run = update("*INCLUDE, INPUT=mesh.inp\n", "in/new.bdk");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(readFile(dir.file("in/mesh.inp")), kPart);
    EXPECT_EQ(readFile(dir.file("in/mesh.inp~001")), kPartUpdated);
    EXPECT_EQ(readFile(dir.file("in/new.bdk")), crlf("*INCLUDE, INPUT=mesh.inp~001\n"));
    EXPECT_EQ(log(), std::vector<std::string>{
                         "1 The include mesh.inp cannot be written in " + dir.file("in/mesh.inp") +
                         ", which this update reads or writes. This include will be written "
                         "in " +
                         dir.file("in/mesh.inp~001") + "."});
}

TEST_F(IncludeCopies, NeverReplacesADeckItHasRead) {
    // The earlier output is included: the new output may not replace it.
    writeFile(dir.file("in/new.bdk"), kPart);
    // The include and the output are the same file. Its copy would need another name, but as the
    // output itself is refused, the whole update fails and no new.bdk~001 remains either.
    const auto run = update("*INCLUDE, INPUT=new.bdk\n", "in/new.bdk");
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(readFile(dir.file("in/new.bdk")), kPart);
    EXPECT_FALSE(fileExists(dir.file("in/new.bdk~001")));
    ASSERT_EQ(log().size(), 3u);
    EXPECT_EQ(log()[1],
              "2 The file '" + dir.file("in/new.bdk") + "' is read by this update and cannot be written. ");
}

TEST_F(IncludeCopies, RefusesADeckThatIncludesItself) {
    writeFile(dir.file("in/a.inp"), "**a\n*INCLUDE, INPUT=a.inp\n**after\n");
    const auto run = update("*INCLUDE, INPUT=a.inp\n");
    EXPECT_EQ(run.exitCode, 0);
    // The inner include is given the next name, a.inp~001, because a.inp is already being written.
    // It is then refused as a deck still open for reading, which would otherwise recurse without
    // end, and handled like an unreadable include: the card stays, no such copy is made, and the
    // exit code is 0.
    EXPECT_EQ(readFile(dir.file("out/a.inp")), crlf("**a\n*INCLUDE, INPUT=a.inp~001\n**after\n"));
    EXPECT_EQ(testkit::listDirectory(dir.file("out")), (std::vector<std::string>{"a.inp", "new.bdk"}));
    ASSERT_EQ(log().size(), 3u);
    EXPECT_EQ(log()[1], "2 The include file '" + dir.file("in/a.inp") +
                            "' is already being read: a deck cannot include itself. ");
}

} // namespace
} // namespace updatertest
