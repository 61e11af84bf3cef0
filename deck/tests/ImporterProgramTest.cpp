// The deckImporter program as the solver and users run it: its command line, exit codes, log
// file, the schema it creates and the database files it refuses.
#include "DeckTestSupport.h"

#include <testkit/Files.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace decktest {
namespace {

using testkit::TempDir;
using testkit::writeFile;

// Columns as "NAME TYPE [nn] [pk]", in order, as the schema declares them.
struct TableColumns {
    // Joined into SQL text unquoted or between single quotes, so it must be a plain identifier.
    const char* table;
    const char* columns;
};

// The rows stand in the order in which the program creates the tables, because the schema test
// compares the whole list of names in that order. The 34 rows are also the count that other tests
// here spell out as "34": a new table changes both.
const TableColumns kSchema[] = {
    {"MODELS", "ID INTEGER pk, NAME TEXT nn"},
    {"INSTANCES", "ID INTEGER pk, NAME TEXT nn, MODEL INTEGER nn, OX REAL, OY REAL, OZ REAL, NXX REAL, NXY "
                  "REAL, NXZ REAL, NYX REAL, NYY REAL, NYZ REAL"},
    {"SYSTEMS",
     "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, TYPE TEXT nn, A1 REAL nn, A2 REAL nn, A3 REAL nn, B1 "
     "REAL nn, B2 REAL nn, B3 REAL nn, C1 REAL nn, C2 REAL nn, C3 REAL nn, SYSTEM INTEGER"},
    {"NODES",
     "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, X REAL nn, Y REAL nn, Z REAL nn, SYSTEM INTEGER"},
    {"SPRING", "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, N1 INTEGER nn, N2 INTEGER nn, SYSTEM "
               "INTEGER, SECTION INTEGER, X1 REAL, X2 REAL, X3 REAL"},
    {"BEAM2", "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, N1 INTEGER nn, N2 INTEGER nn, SYSTEM "
              "INTEGER, SECTION INTEGER"},
    {"BEAM3", "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, N1 INTEGER nn, N2 INTEGER nn, N3 INTEGER "
              "nn, SYSTEM INTEGER, SECTION INTEGER"},
    {"TRIA3", "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, N1 INTEGER nn, N2 INTEGER nn, N3 INTEGER "
              "nn, SYSTEM INTEGER, SECTION INTEGER, OFFSET REAL, ORIENTATION REAL"},
    {"TRIA6", "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, N1 INTEGER nn, N2 INTEGER nn, N3 INTEGER "
              "nn, N4 INTEGER nn, N5 INTEGER nn, N6 INTEGER nn, SYSTEM INTEGER, SECTION INTEGER, OFFSET "
              "REAL, ORIENTATION REAL"},
    {"QUAD4", "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, N1 INTEGER nn, N2 INTEGER nn, N3 INTEGER "
              "nn, N4 INTEGER nn, SYSTEM INTEGER, SECTION INTEGER, OFFSET REAL, ORIENTATION REAL"},
    {"QUAD8", "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, N1 INTEGER nn, N2 INTEGER nn, N3 INTEGER "
              "nn, N4 INTEGER nn, N5 INTEGER nn, N6 INTEGER nn, N7 INTEGER nn, N8 INTEGER nn, SYSTEM "
              "INTEGER, SECTION INTEGER, OFFSET REAL, ORIENTATION REAL"},
    {"TETRA4", "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, N1 INTEGER nn, N2 INTEGER nn, N3 INTEGER "
               "nn, N4 INTEGER nn, SECTION INTEGER"},
    {"TETRA10", "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, N1 INTEGER nn, N2 INTEGER nn, N3 INTEGER "
                "nn, N4 INTEGER nn, N5 INTEGER nn, N6 INTEGER nn, N7 INTEGER nn, N8 INTEGER nn, N9 INTEGER "
                "nn, N10 INTEGER nn, SECTION INTEGER"},
    {"PYRA5", "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, N1 INTEGER nn, N2 INTEGER nn, N3 INTEGER "
              "nn, N4 INTEGER nn, N5 INTEGER nn, SECTION INTEGER"},
    {"PYRA13", "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, N1 INTEGER nn, N2 INTEGER nn, N3 INTEGER "
               "nn, N4 INTEGER nn, N5 INTEGER nn, N6 INTEGER nn, N7 INTEGER nn, N8 INTEGER nn, N9 INTEGER "
               "nn, N10 INTEGER nn, N11 INTEGER nn, N12 INTEGER nn, N13 INTEGER nn, SECTION INTEGER"},
    {"WEDGE6", "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, N1 INTEGER nn, N2 INTEGER nn, N3 INTEGER "
               "nn, N4 INTEGER nn, N5 INTEGER nn, N6 INTEGER nn, SECTION INTEGER"},
    {"WEDGE15",
     "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, N1 INTEGER nn, N2 INTEGER nn, N3 INTEGER nn, N4 "
     "INTEGER nn, N5 INTEGER nn, N6 INTEGER nn, N7 INTEGER nn, N8 INTEGER nn, N9 INTEGER nn, N10 INTEGER nn, "
     "N11 INTEGER nn, N12 INTEGER nn, N13 INTEGER nn, N14 INTEGER nn, N15 INTEGER nn, SECTION INTEGER"},
    {"HEXA8",
     "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, N1 INTEGER nn, N2 INTEGER nn, N3 INTEGER nn, N4 "
     "INTEGER nn, N5 INTEGER nn, N6 INTEGER nn, N7 INTEGER nn, N8 INTEGER nn, SECTION INTEGER"},
    {"HEXA20",
     "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, N1 INTEGER nn, N2 INTEGER nn, N3 INTEGER nn, N4 "
     "INTEGER nn, N5 INTEGER nn, N6 INTEGER nn, N7 INTEGER nn, N8 INTEGER nn, N9 INTEGER nn, N10 INTEGER nn, "
     "N11 INTEGER nn, N12 INTEGER nn, N13 INTEGER nn, N14 INTEGER nn, N15 INTEGER nn, N16 INTEGER nn, N17 "
     "INTEGER nn, N18 INTEGER nn, N19 INTEGER nn, N20 INTEGER nn, SECTION INTEGER"},
    {"SPRING_STIFFNESS", "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, K1 REAL, K2 REAL, K3 REAL, K4 "
                         "REAL, K5 REAL, K6 REAL"},
    {"BEAM_SECTION", "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, TYPE CHAR nn, MATERIAL INTEGER, DIM1 "
                     "REAL, DIM2 REAL, DIM3 REAL, DIM4 REAL, DIM5 REAL, DIM6 REAL"},
    {"SHELL", "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, THICKNESS REAL nn, MATERIAL INTEGER, OFFSET "
              "DOUBLE, SYSTEM INTEGER"},
    {"COMPOSITE",
     "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, TYPE TEXT nn, OFFSET DOUBLE, SYSTEM INTEGER"},
    {"LAMINATE",
     "ID INTEGER nn pk, PLY INTEGER nn pk, MATERIAL INTEGER nn, THICKNESS REAL nn, ORIENTATION REAL nn"},
    {"SOLID", "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, MATERIAL INTEGER, SYSTEM INTEGER"},
    {"POROUS", "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, KIND CHAR nn, THICKNESS REAL, VF REAL nn, "
               "KXX REAL nn, KYY REAL nn, KXY REAL, KZZ REAL, KXZ REAL, KYZ REAL, SYSTEM INTEGER"},
    {"ISOTROPIC",
     "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, E REAL, G REAL, POISSON REAL, DENSITY REAL"},
    {"ORTHOTROPIC", "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, E1 REAL, E2 REAL, POISSON REAL, G12 "
                    "REAL, G13 REAL, G23 REAL, DENSITY REAL"},
    {"RBE", "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, TYPE TEXT nn, REF_NODE INTEGER nn"},
    {"RBE_CONNECTIVITY", "ID INTEGER nn pk, IDX INTEGER nn pk, NODE INTEGER nn"},
    {"NSET", "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, NODES BLOB"},
    {"ELSET", "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, ELEMENTS BLOB"},
    {"NAMES", "ID INTEGER pk, MODEL INTEGER, USER_ID INTEGER nn, TYPE CHAR nn, NAME TEXT nn"},
    {"STEP", "ID INTEGER pk, STEP ID nn, OPTION CHAR nn, VALUE_REAL REAL, VALUE_TEXT TEXT, DEPENDENCY CHAR, "
             "DEPENDENCY_REAL REAL"},
};

// Rebuilds the text form used in kSchema from what SQLite reports, so a schema difference shows as
// two readable strings. A table that does not exist has no columns to report and gives an empty
// string, which matches no row of kSchema.
std::string describeColumns(const std::string& db, const std::string& table) {
    std::string text;
    // "notnull" is quoted because NOTNULL is an operator keyword in SQLite.
    for (const std::string& row :
         query(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('" + table + "')")) {
        // Splits a row such as "PLY|INTEGER|1|2" at its bars, here at 3, 11 and 13, which gives
        // "PLY INTEGER nn pk". Names and types must hold no bar themselves.
        const auto bar1 = row.find('|'), bar2 = row.find('|', bar1 + 1), bar3 = row.find('|', bar2 + 1);
        // The separator goes in front of each column but the first, so the text has no trailing
        // comma to cut off.
        text +=
            (text.empty() ? "" : ", ") + row.substr(0, bar1) + " " + row.substr(bar1 + 1, bar2 - bar1 - 1);
        if (row.substr(bar2 + 1, bar3 - bar2 - 1) == "1")
            text += " nn";
        // SQLite gives the column's place in the primary key, counted from 1, and 0 for a column
        // outside it. In LAMINATE the key has two columns and PLY reports 2, so a comparison with
        // "1" would miss it.
        if (row.substr(bar3 + 1) != "0")
            text += " pk";
    }
    return text;
}

// True when a line of the log file ends with the text and carries the level's tag.
bool logHas(const std::string& logPath, int level, const std::string& text) {
    // Levels are numbers as in the recorded events of the other tests: 0 and 1 have tags of their
    // own, and the rest count as errors.
    const char* tag = level == 0 ? "INFO" : level == 1 ? "WARNING" : "ERROR";
    // A log that was never written is a plain "not found", so the caller's EXPECT_TRUE fails with
    // its own message.
    if (!testkit::fileExists(logPath))
        return false;
    // Only the end of the line is compared, which leaves room for what the logger puts before the
    // text. Trailing blanks count: a message that ends in "'. " must be passed with its blank.
    for (const std::string& line : testkit::readLines(logPath))
        if (line.ends_with(text) && line.find(tag) != std::string::npos)
            return true;
    return false;
}

// Compared with the program's output as a whole, so one more line on the console of a successful
// run fails the tests that use it.
constexpr const char* kBanner = "*********************************************************************\n\n"
                                " BRIO-RTM BDK PARSER (v.1001)\n\n"
                                "*********************************************************************\n";

TEST(DeckImporter, CreatesTheSchemaOnADeckWithoutCards) {
    TempDir dir;
    // The deck and the database are named without a path, since the program is run with the
    // temporary directory as its working directory.
    writeFile(dir.file("m.bdk"), "** nothing but a comment\n");
    const auto run = runImporter({"inp=m.bdk", "sql=m.db"}, dir.path());
    // Stops here on failure, with the program's output, because the checks below need the
    // database.
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, kBanner);
    std::vector<std::string> expectedNames;
    for (const TableColumns& table : kSchema) {
        expectedNames.push_back(table.table);
        // Columns are compared as one string, so their order counts as well as their names, types
        // and constraints.
        EXPECT_EQ(describeColumns(dir.file("m.db"), table.table), table.columns) << table.table;
        EXPECT_EQ(query(dir.file("m.db"), std::string("SELECT count(*) FROM ") + table.table),
                  std::vector<std::string>{"0"});
    }
    // rowid follows the order of creation. The comparison covers the full list, so a table that
    // kSchema does not know fails it too; an AUTOINCREMENT column, for one, would make SQLite add
    // its own sqlite_sequence table.
    EXPECT_EQ(query(dir.file("m.db"), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
              expectedNames);
}

TEST(DeckImporter, ImportsAgainIntoAnExistingDatabase) {
    // The second run meets the tables of the first. It must neither fail on them nor add others,
    // and it must not log anything about them.
    TempDir dir;
    writeFile(dir.file("m.bdk"), "*NODE\n1,0,0,0\n");
    ASSERT_EQ(runImporter({"inp=m.bdk", "sql=m.db"}, dir.path()).exitCode, 0);
    const auto again = runImporter({"inp=m.bdk", "sql=m.db"}, dir.path());
    EXPECT_EQ(again.exitCode, 0);
    // The number of rows in kSchema.
    EXPECT_EQ(query(dir.file("m.db"), "SELECT count(*) FROM sqlite_master WHERE type = 'table'"),
              std::vector<std::string>{"34"});
    // The log file is there but holds no line.
    EXPECT_EQ(testkit::readLines(dir.file("m.bdk.log")), std::vector<std::string>{});
}

// The inserters of unselected cards are there but get no card: a NODE card still names its set.
TEST(DeckImporter, WritesOnlyTheRowsOfTheSelectedCards) {
    TempDir dir;
    // The keywords and parameters are written in mixed case on purpose, and "cards=node" below is
    // in small letters: selection must not depend on case. Each card type other than NODE would
    // leave a row of its own if it were imported.
    writeFile(dir.file("m.bdk"), "*Node, nset=all\n1,0,0,0\n2,1,0,0\n*NSET, NSET=B\n1\n"
                                 "*Element, type=S3, elset=E\n1,1,2,2\n*STEP\n*INCLUDE, INPUT=sub.inp\n");
    writeFile(dir.file("sub.inp"), "*NODE\n3,0,0,0\n");
    ASSERT_EQ(runImporter({"inp=m.bdk", "sql=m.db", "cards=node"}, dir.path()).exitCode, 0);
    // Node 3 is in sub.inp. INCLUDE is not among the selected cards, so that file is not read.
    EXPECT_EQ(query(dir.file("m.db"), "SELECT USER_ID FROM NODES ORDER BY USER_ID"),
              (std::vector<std::string>{"1", "2"}));
    // The set from the NODE card holds nodes 1 and 2: a header of 5 bytes and 4 bytes for each
    // member make 13. The join gives one row, so the NSET card for B stored nothing.
    EXPECT_EQ(query(dir.file("m.db"), "SELECT N.NAME, length(S.NODES) FROM NSET S JOIN NAMES N ON "
                                      "N.USER_ID = S.USER_ID"),
              std::vector<std::string>{"all|13"});
    // Counts are never negative, so a sum of 1 leaves only the name "all": no element, no element
    // set, no step, and neither B nor E as a name.
    EXPECT_EQ(query(dir.file("m.db"), "SELECT (SELECT count(*) FROM ELSET) + (SELECT count(*) FROM TRIA3) + "
                                      "(SELECT count(*) FROM STEP) + (SELECT count(*) FROM NAMES)"),
              std::vector<std::string>{"1"});
}

// One call of the program with what it must leave behind. The flags tell how far the run came: a
// command line that is refused leaves no database, while a deck that cannot be read leaves one
// with its tables.
struct CommandLineCase {
    const char* what;
    std::vector<std::string> words;
    int exitCode;        // as the shell sees it
    const char* console; // the line after the banner, or "" for none
    bool database;       // the database file exists afterwards
    bool logFile;        // m.bdk.log exists afterwards
};

// The table below keeps pointers into these two strings, so they must be defined before it and
// must live as long as it does. The blank before the line end belongs to the expected output.
const std::string kNotEnough = "ERROR: Unable to start BRIO-RTM BDK Parser. Not enough input parameters. \n";
const std::string kWrong =
    "ERROR: Unable to start BRIO-RTM BDK Parser. Wrong input parameters. Either inp= or sql= missing\n";

// Fewer than two words give the first message; two or more words without a usable inp= and sql=
// give the second. An exit code of 255 together with a database means that the words were accepted
// and the import failed later. "silent" suppresses the log whatever value follows it, as
// "silent=no" shows.
const CommandLineCase kCommandLines[] = {
    {"no words", {}, 255, kNotEnough.c_str(), false, false},
    {"inp alone", {"inp=m.bdk"}, 255, kNotEnough.c_str(), false, false},
    {"no sql", {"inp=m.bdk", "cards=ALL"}, 255, kWrong.c_str(), false, false},
    {"inp without equals sign", {"inp", "sql=m.db"}, 255, kWrong.c_str(), false, false},
    {"empty sql", {"inp=m.bdk", "sql="}, 255, kWrong.c_str(), false, false},
    {"in-memory sql", {"inp=m.bdk", "sql=:memory:"}, 255, kWrong.c_str(), false, false},
    {"keys in capitals", {"INP=m.bdk", "Sql=m.db"}, 0, "", true, true},
    // The value is all the text after the first "=": the deck x=m.bdk, which is missing.
    {"value after the first equals sign", {"inp=x=m.bdk", "sql=m.db", "silent"}, 255, "", true, false},
    {"the first of two keys counts", {"inp=m.bdk", "sql=m.db", "sql=other.db"}, 0, "", true, true},
    {"silent with a value", {"inp=m.bdk", "sql=m.db", "silent=no"}, 0, "", true, false},
    {"empty inp passes the check", {"inp=", "sql=m.db"}, 255, "", true, false},
    {"missing deck", {"inp=none.bdk", "sql=m.db", "silent"}, 255, "", true, false},
};

class ImporterCommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(ImporterCommandLine, ExitsAndWritesAsExpected) {
    const CommandLineCase& c = GetParam();
    // A fresh directory for each case, so files left by one command line cannot satisfy the checks
    // of the next.
    TempDir dir;
    // The deck exists even for words that do not name it, so a refusal comes from the command line
    // and not from a missing file.
    writeFile(dir.file("m.bdk"), "*NODE\n1,0,0,0\n");
    const auto run = runImporter(c.words, dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
    // kBanner is a plain pointer, so the second part has to be a std::string for the two to be
    // joined.
    EXPECT_EQ(run.out, kBanner + std::string(c.console)) << c.what;
    EXPECT_EQ(testkit::fileExists(dir.file("m.db")), c.database) << c.what;
    EXPECT_EQ(testkit::fileExists(dir.file("m.bdk.log")), c.logFile) << c.what;
    // The tables are complete even when the deck itself could not be read: they are created before
    // the reading starts.
    if (c.database) {
        EXPECT_EQ(query(dir.file("m.db"), "SELECT count(*) FROM sqlite_master WHERE type = 'table'"),
                  std::vector<std::string>{"34"})
            << c.what;
    }
}

// The names are made from the "what" texts, which must stay distinct after testName has turned
// them into gtest names.
INSTANTIATE_TEST_SUITE_P(Words, ImporterCommandLine, testing::ValuesIn(kCommandLines),
                         [](const auto& info) { return testName(info.param.what); });

TEST(DeckImporter, ReportsADeckThatCannotBeOpened) {
    // On Linux a directory can be opened for reading and fails only at the first read. It must be
    // reported in the same words as a file that is missing.
    TempDir dir;
    ::mkdir(dir.file("folder.bdk").c_str(), 0700);
    for (const std::string deck : {"none.bdk", "folder.bdk"}) {
        const auto run = runImporter({"inp=" + deck, "sql=m.db"}, dir.path());
        EXPECT_EQ(run.exitCode, 255) << deck;
        // The log takes its name from the deck, and it is written even if there is no such deck.
        const std::string log = dir.file(deck + ".log");
        // The first message gives the cause, the second the end of the run; both are needed.
        EXPECT_TRUE(logHas(log, 2, "Cannot open inp file '" + deck + "'. ")) << deck;
        EXPECT_TRUE(logHas(log, 2, "An error occurred while parsing the input file '" + deck + "'. Exiting."))
            << deck;
    }
}

// The database is the importer's output: a link in its place is not written through.
TEST(DeckImporter, RefusesALinkInPlaceOfTheDatabase) {
    // The link leads into a second directory, to a file that does not exist yet. Opening it with
    // the right to create files would make that file there.
    TempDir dir, victim;
    writeFile(dir.file("m.bdk"), "*NODE\n1,0,0,0\n");
    // Without the link the program would simply create link.db and the test would say nothing
    // about links.
    ASSERT_EQ(::symlink(victim.file("m.db").c_str(), dir.file("link.db").c_str()), 0);
    const auto run = runImporter({"inp=m.bdk", "sql=link.db"}, dir.path());
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_TRUE(logHas(dir.file("m.bdk.log"), 2,
                       "Cannot open SQL database 'link.db': it is a symbolic link, which is never written "
                       "through. "));
    EXPECT_TRUE(
        logHas(dir.file("m.bdk.log"), 2, "An error occurred while parsing the input file 'm.bdk'. Exiting."));
    // An empty directory shows that neither the database nor a journal beside it was created
    // through the link.
    EXPECT_EQ(testkit::listDirectory(victim.path()), std::vector<std::string>{});
}

// A path that holds "=" (a run directory "run=1") is the value after the first "=".
TEST(DeckImporter, TakesTheValueAfterTheFirstEqualsSign) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("run=1").c_str(), 0700), 0);
    writeFile(dir.file("run=1/m.bdk"), "*NODE\n1,0,0,0\n");
    // Both values hold a second "=": a split at the last one would look for the deck "1/m.bdk".
    const auto run =
        runImporter({"inp=" + dir.file("run=1/m.bdk"), "sql=" + dir.file("run=1/m.db")}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(query(dir.file("run=1/m.db"), "SELECT count(*) FROM NODES"), std::vector<std::string>{"1"});
}

TEST(DeckImporter, RefusesADatabaseFileItCannotUse) {
    TempDir dir;
    writeFile(dir.file("m.bdk"), "*NODE\n1,0,0,0\n");
    // SQLite does not read a file when it opens it, so text in place of a database shows only at
    // the first access. The program still has to report it as a database it cannot open.
    writeFile(dir.file("text.db"),
              "this is not a database, only some text that is long enough to look like one\n");
    ::mkdir(dir.file("folder.db").c_str(), 0700);
    // Both runs use the same deck and so the same log name; the database name in the message keeps
    // their messages apart.
    for (const std::string sql : {"text.db", "folder.db"}) {
        const auto run = runImporter({"inp=m.bdk", "sql=" + sql}, dir.path());
        EXPECT_EQ(run.exitCode, 255) << sql;
        EXPECT_TRUE(logHas(dir.file("m.bdk.log"), 2, "Cannot open SQL database '" + sql + "'. ")) << sql;
    }
    // A refused file must keep its content.
    EXPECT_EQ(testkit::readFile(dir.file("text.db")),
              "this is not a database, only some text that is long enough to look like one\n");
}

TEST(DeckImporter, RefusesADatabaseItCannotWrite) {
    // Permission bits do not stop root, so the second run would succeed and the test would fail
    // without a reason.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes read-only files";
    TempDir dir;
    writeFile(dir.file("m.bdk"), "*NODE\n1,0,0,0\n");
    // Makes a valid database first, so only the missing write permission is left as a cause. It
    // runs silent, so the log checked below comes from the second run alone.
    ASSERT_EQ(runImporter({"inp=m.bdk", "sql=m.db", "silent"}, dir.path()).exitCode, 0);
    ::chmod(dir.file("m.db").c_str(), 0444);
    // SQLite falls back to reading only when a file is write-protected, so a successful open is
    // not enough: the program has to notice this before it imports.
    const auto run = runImporter({"inp=m.bdk", "sql=m.db"}, dir.path());
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_TRUE(logHas(dir.file("m.bdk.log"), 2, "Cannot open SQL database 'm.db'. "));
}

TEST(DeckImporter, GoesOnAfterIncludesItCannotRead) {
    TempDir dir;
    // One include is missing and the other is the deck itself. The exit code stays 0, since only
    // the main deck decides whether the run fails.
    writeFile(dir.file("m.bdk"), "*INCLUDE, INPUT=missing.inp\n*INCLUDE, INPUT=m.bdk\n*NODE\n1,0,0,0\n");
    const auto run = runImporter({"inp=m.bdk", "sql=m.db"}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    const std::string log = dir.file("m.bdk.log");
    // Each skipped include logs two lines: the cause with the resolved path, which starts with
    // "./" because the deck was named without a directory, and the skip with the name as written
    // on the card.
    EXPECT_TRUE(logHas(log, 2, "Cannot open inp file './missing.inp'. "));
    EXPECT_TRUE(logHas(
        log, 2, "An error occured while parsing the include file 'missing.inp'. Skipping this include."));
    EXPECT_TRUE(
        logHas(log, 2, "The include file './m.bdk' is already being read: a deck cannot include itself. "));
    EXPECT_TRUE(
        logHas(log, 2, "An error occured while parsing the include file 'm.bdk'. Skipping this include."));
}

TEST(DeckImporter, TakesAUriLikeNameAsAFile) {
    // SQLite can read names that start with "file:" as URIs. The name given must stay a file name
    // with its prefix, or the rows would go into another file than the one asked for.
    TempDir dir;
    writeFile(dir.file("m.bdk"), "*NODE\n1,0,0,0\n");
    // As a URI this would name m.db.
    const auto run = runImporter({"inp=m.bdk", "sql=file:m.db"}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(testkit::fileExists(dir.file("file:m.db")));
    EXPECT_FALSE(testkit::fileExists(dir.file("m.db")));
}

} // namespace
} // namespace decktest
