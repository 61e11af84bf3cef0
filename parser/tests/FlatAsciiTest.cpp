// The flat ASCII command text: the exact written layout, reading it back, and the warnings and
// errors that reading reports (checked word for word on a recording appender).
#include "TestBytes.h"

#include <krLogger/krLogger.h>
#include <krParser/krParser.h>
#include <testkit/RecordingAppender.h>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using parsertest::CommandPtr;
using testkit::RecordedEvent;

namespace testkit {
// Stands in the namespace of RecordedEvent because the test library finds PrintTo through the
// namespace of its argument. Without it, a failed comparison of event lists would not show level
// and text in readable form.
void PrintTo(const RecordedEvent& event, std::ostream* out) {
    *out << event.level << " \"" << event.text << '"';
}
} // namespace testkit

namespace {

// The parser and the recording appender must use the same logger name, or the events of the parser
// would not reach the appender.
constexpr const char* LOGGER = "parserTests.flatAscii";

// Each test gets a new fixture object and with it a new parser, while the appender is shared by
// all tests of the fixture.
class FlatAscii : public ::testing::Test {
protected:
    // The appender is created and registered on the first call only. Registering one for every
    // test would leave more and more appenders on the same logger.
    static testkit::RecordingAppender& appender() {
        // Library loggers keep their appenders until the process ends.
        static testkit::RecordingAppender* recording = [] {
            auto* a = new testkit::RecordingAppender;
            getLogger(LOGGER)->addAppender(a);
            return a;
        }();
        return *recording;
    }
    // The shared appender still holds the events of the test before, so it is emptied first.
    void SetUp() override { appender().clear(); }

    std::unique_ptr<IPreParser> parser{newPreParser("FLATASCII", LOGGER)};

    // The result is empty when no command could be read. The reasons are then found in events().
    CommandPtr parse(const std::string& text) {
        std::istringstream in(text);
        return CommandPtr(parser->parse(&in));
    }
    // Uses the free function printCommand, so no parser is needed. A command that is refused gives
    // an empty text.
    static std::string print(ICommand* command) {
        std::ostringstream out;
        printCommand(&out, command);
        return out.str();
    }
    std::vector<RecordedEvent> events() const { return appender().events(); }
};

TEST_F(FlatAscii, WritesTheExactLayout) {
    CommandPtr command(newCommand("K", nullptr));
    command->addProperty(newInt32Property("n", 3));
    // A null subkind is written as empty parentheses, and a blank line follows the closing brace.
    EXPECT_EQ(print(command.get()), ".K()  {\n\tn,int,3\n}\n\n");
}

TEST_F(FlatAscii, WritesEveryKindAndNestedChildren) {
    const double d[] = {0.5, 2};
    const int32_t i[] = {1, -2};
    const bool b[] = {true, false};
    // The cast has to come before the shift, as a 32-bit integer can't be shifted by 40. The
    // result 1099511627776 shows that the upper half of the number is written too.
    const int64_t l[] = {int64_t(1) << 40};
    // A null entry keeps its place in the set and is written as an empty text in quotes.
    const char* const s[] = {"a", nullptr};
    CommandPtr command(newCommand("K", "sub"));
    command->addProperty(newDoubleProperty("d", 1.25));
    command->addProperty(newStringProperty("s", "x, y"));
    command->addProperty(newBoolProperty("b", true));
    command->addProperty(newInt64Property("l", -5));
    command->addProperty(newDoubleSetProperty("vd", 2, d));
    command->addProperty(newInt32SetProperty("vi", 2, i));
    command->addProperty(newBoolSetProperty("vb", 2, b));
    command->addProperty(newInt64SetProperty("vl", 1, l));
    command->addProperty(newStringSetProperty("vs", 2, s));
    ICommand* child = newCommand("C", nullptr);
    child->addProperty(newInt32Property("n", 1));
    command->addChild(child);
    // Single values follow the comma directly, while each value of a set has a space before it.
    // Properties come before children, and a child is written like a command of its own, one tab
    // further in.
    EXPECT_EQ(print(command.get()), ".K(\"sub\")  {\n"
                                    "\td,double,1.25\n"
                                    "\ts,string,\"x, y\"\n"
                                    "\tb,bool,1\n"
                                    "\tl,long,-5\n"
                                    "\tvd,vdouble, 0.5, 2\n"
                                    "\tvi,vint, 1, -2\n"
                                    "\tvb,vbool, 1, 0\n"
                                    "\tvl,vlong, 1099511627776\n"
                                    "\tvs,vstring, \"a\", \"\"\n"
                                    "\t.C()  {\n"
                                    "\t\tn,int,1\n"
                                    "\t}\n"
                                    "\n"
                                    "}\n\n");
}

TEST_F(FlatAscii, ReadsBackWhatItWrites) {
    const int32_t i[] = {1, -2, 3};
    const char* const s[] = {"one", "two, three"};
    CommandPtr command(newCommand("K", nullptr));
    // Holds two difficult places: a comma inside the quotes, which must not end the field, and a
    // backslash right before the closing quote, which must not be taken as an escape for it.
    command->addProperty(newStringProperty("path", "C:\\dir, with comma\\"));
    command->addProperty(newInt32SetProperty("vi", 3, i));
    command->addProperty(newStringSetProperty("vs", 2, s));
    command->addProperty(newInt64Property("big", int64_t(-1) << 40));
    ICommand* child = newCommand("C", "x");
    child->addProperty(newBoolProperty("flag", true));
    command->addChild(child);

    CommandPtr read = parse(print(command.get()));
    ASSERT_TRUE(read);
    // What the writer produces must be read without a single warning, not just with the right
    // values.
    EXPECT_TRUE(events().empty());
    EXPECT_STREQ(read->kind(), "K");
    EXPECT_STREQ(read->subkind(), "") << "a null subkind reads back empty";
    EXPECT_STREQ(static_cast<const char*>(read->property("path", 0, true)->value(0)),
                 "C:\\dir, with comma\\");
    const IProperty* vi = read->property("vi", 0, true);
    ASSERT_EQ(vi->count(), 3u);
    EXPECT_EQ(*static_cast<const int32_t*>(vi->value(2)), 3);
    EXPECT_STREQ(static_cast<const char*>(read->property("vs", 0, true)->value(1)), "two, three");
    EXPECT_EQ(*static_cast<const int64_t*>(read->property("big", 0, true)->value(0)), int64_t(-1) << 40);
    ASSERT_EQ(read->childCount(), 1u);
    EXPECT_STREQ(read->childAt(0)->subkind(), "x");
    EXPECT_TRUE(*static_cast<const bool*>(read->childAt(0)->property("flag", 0, true)->value(0)));
}

TEST_F(FlatAscii, ATextIsCutAtADoubleQuote) {
    // There is no escape for quotes: the text ends at the next one, so "say " is kept with its
    // trailing space. The rest of the line is dropped and the command is still read.
    CommandPtr read = parse(".K()  {\n\ts,string,\"say \"hi\" now\"\n}\n");
    ASSERT_TRUE(read);
    EXPECT_STREQ(static_cast<const char*>(read->property("s", 0, true)->value(0)), "say ");
}

// One row of the table below: a text to parse, all events it must report in their order, and a
// check of the result.
struct WarningCase {
    const char* label;
    const char* text;
    // An empty list means that nothing may be reported. In the table, level 1 goes with a command
    // that can still be read, and level 2 with an error that ends it.
    std::vector<RecordedEvent> expected;
    // Checks the command read (null when none was).
    std::function<void(ICommand*)> check;
};

// Used as a format with the line number as its only argument, and must match the text of the
// parser letter for letter.
const char* const WRONG_FORMAT = "Wrong formatted field or unexpected end of line encountered while parsing "
                                 "property at line %d. Property will be ignored.";

std::string wrongFormat(int line) {
    // The message has about 120 characters besides the number, so 200 are enough for any line
    // number.
    char text[200];
    std::snprintf(text, sizeof text, WRONG_FORMAT, line);
    return text;
}

// The property must exist under exactly this name and hold a 32-bit integer, as nothing is checked
// before the access.
int32_t intOf(ICommand* command, const char* name) {
    return *static_cast<const int32_t*>(command->property(name, 0, true)->value(0));
}

const WarningCase warningCases[] = {
    {"empty set",
     ".K()  {\n\tn,vint\n}\n",
     {{1, wrongFormat(2)}},
     [](ICommand* c) { EXPECT_EQ(c->propertyCount(), 0u); }},
    {"value on the next line",
     ".K()  {\n\ta,int,5,\n6\n}\n",
     {{1,
       "More than one value find for kind 'int' at line 2. Only first value will be used. Following values "
       "will be ignored."}},
     [](ICommand* c) { EXPECT_EQ(intOf(c, "a"), 5); }},
    {"comment in a value field",
     ".K()  {\n\ta,int,'a comment, with commas\n7\n\tb,int,8\n}\n",
     {},
     [](ICommand* c) {
         // The comment runs to the end of its line, commas included, and the field is still open
         // after it. The value is therefore taken from the next line.
         EXPECT_EQ(intOf(c, "a"), 7);
         // Shows that the reading goes on at the right place after the value that was moved down
         // by the comment.
         EXPECT_EQ(intOf(c, "b"), 8);
     }},
    {"unknown type",
     ".K()  {\n\n\tx,float,1\n}\n",
     {{1, "Unsupported property kind 'float' at line 3. Property 'x' will be ignored."}},
     [](ICommand* c) { EXPECT_EQ(c->propertyCount(), 0u); }},
    {"type in any case",
     ".K()  {\n\tx,Int,4\n\ty,VSTRING, a, \"b\"\n}\n",
     {},
     [](ICommand* c) {
         // The type names "Int" and "VSTRING" work like their lower-case forms.
         EXPECT_EQ(intOf(c, "x"), 4);
         // Texts may stand with or without quotes in the same set, and the space after the comma
         // is not part of the value.
         EXPECT_STREQ(static_cast<const char*>(c->property("y", 0, true)->value(1)), "b");
     }},
    {"last line without line end",
     ".K()  {\n\tn,int,3}",
     {{1, wrongFormat(2)}},
     [](ICommand* c) { EXPECT_EQ(c->propertyCount(), 0u); }},
    {"comment after a comma at the end of the file",
     ".K()  {\n\ta,int,5,'no line end",
     {{1, wrongFormat(2)}, {2, "Reached end of file with wrong pair of '}'"}},
     nullptr},
    {"a skipped property does not stop the command",
     ".K()  {\n\tbad\n\tn,int,3\n}\n",
     {{1, wrongFormat(2)}},
     [](ICommand* c) { EXPECT_EQ(intOf(c, "n"), 3); }},
    {"comments and other characters between commands",
     "' a comment\n  # ignored\n.K(s)  {\n\t' inside\n}\n",
     {},
     [](ICommand* c) { EXPECT_STREQ(c->subkind(), "s"); }},
    {"no subkind", ".K  {\n}\n", {{2, "Command subkind expected at line 1"}}, nullptr},
    {"no brace", "\n.K()\n  x\n", {{2, "Missing '{' after command declaration at line 4"}}, nullptr},
    {"end of file in a body",
     ".K()  {\n\tn,int,3\n   ",
     {{2, "Reached end of file with wrong pair of '}'"}},
     nullptr},
    {"end of file in a nested body",
     ".K()  {\n\t.C()  {\n",
     {{2, "Reached end of file with wrong pair of '}'"}, {2, "Reached end of file with wrong pair of '}'"}},
     nullptr},
};

TEST_F(FlatAscii, WarningsAndErrorsAreReportedAsTheyStand) {
    for (const WarningCase& c : warningCases) {
        SCOPED_TRACE(c.label);
        // SetUp runs once for the whole test and not for each row, so the events of the row before
        // must be removed here.
        appender().clear();
        CommandPtr read = parse(c.text);
        EXPECT_EQ(events(), c.expected);
        // A command must come back exactly when the row has a check for it.
        EXPECT_EQ(read != nullptr, c.check != nullptr);
        if (read && c.check)
            c.check(read.get());
    }
}

TEST_F(FlatAscii, EveryLineEndCountsTheSame) {
    for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
        // Prints the line end in escaped form, since the characters themselves would be invisible
        // in a failure message.
        SCOPED_TRACE(testing::PrintToString(std::string(lineEnd)));
        appender().clear();
        std::string text =
            std::string(".K()  {") + lineEnd + lineEnd + "\tbad" + lineEnd + "\tn,int,3" + lineEnd + "}";
        CommandPtr read = parse(text);
        ASSERT_TRUE(read);
        EXPECT_EQ(intOf(read.get(), "n"), 3);
        EXPECT_EQ(events(), (std::vector<RecordedEvent>{{1, wrongFormat(3)}}));
    }
}

TEST_F(FlatAscii, ParseIntoReadsEveryCommand) {
    // A command without a kind serves as a plain container for the commands that are read.
    CommandPtr root(newCommand(nullptr, nullptr));
    std::istringstream empty("");
    // A text without any command is a success that adds nothing.
    EXPECT_TRUE(parser->parseInto(&empty, root.get()));
    EXPECT_EQ(root->childCount(), 0u);

    // The blank lines and spaces after the last command are neither a further command nor an
    // error.
    std::istringstream two(".A()  {\n}\n\n.B()  {\n}\n\n  \n");
    EXPECT_TRUE(parser->parseInto(&two, root.get()));
    ASSERT_EQ(root->childCount(), 2u);
    EXPECT_STREQ(root->childAt(1)->kind(), "B");

    // The second command lacks its ')'. Reading stops there with false: A was already added and
    // stays, C is never reached.
    std::istringstream broken(".A()  {\n}\n.B(  {\n}\n.C()  {\n}\n");
    CommandPtr other(newCommand(nullptr, nullptr));
    EXPECT_FALSE(parser->parseInto(&broken, other.get()));
    EXPECT_EQ(other->childCount(), 1u);
}

TEST_F(FlatAscii, ParseIntoIsFalseOnlyWhenAnErrorStoppedTheReading) {
    struct Case {
        const char* label;
        const char* text;
        bool result;
        size_t commands;
    };
    // True doesn't mean that the text was free of errors. A fault in a nested command leaves both
    // outer commands in place, and the reading goes on. When the file ends inside a command or
    // before its '{', that command is missing but the result is still true. Only the top-level
    // command without ')' , with more text behind it, gives false.
    const Case cases[] = {
        {"a nested command without '{'", ".A()  {\n\t.B()\n\tn,int,1\n}\n\n.C()  {\n}\n", true, 2},
        {"a nested command without ')'", ".A()  {\n\t.B(  {\n\t}\n}\n.C()  {\n}\n", true, 2},
        {"end of file in a nested body", ".A()  {\n}\n.B()  {\n\t.C()  {\n", true, 1},
        {"a top-level command without ')'", ".A()  {\n}\n.B(  {\n}\n.C()  {\n}\n", false, 1},
        {"a top-level command without '{' at the end", ".A()  {\n}\n.B()", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        appender().clear();
        CommandPtr root(newCommand(nullptr, nullptr));
        std::istringstream in(c.text);
        EXPECT_EQ(parser->parseInto(&in, root.get()), c.result);
        EXPECT_EQ(root->childCount(), c.commands);
        // Even where the result is true, the log must hold the error, so callers that need to know
        // about skipped parts have to look there.
        EXPECT_FALSE(events().empty()); // the error itself was reported
    }
}

// A chain of commands, the deepest first in the list of kinds: K1 holds K2 ... holds Kn.
CommandPtr chain(int depth) {
    // The pointer to K1 owns the whole chain, since every further command belongs to the one above
    // it. A depth of 3 gives K1, K2 and K3, and a depth of 1 only K1.
    CommandPtr root(newCommand("K1", nullptr));
    ICommand* last = root.get();
    for (int i = 2; i <= depth; ++i) {
        ICommand* next = newCommand(("K" + std::to_string(i)).c_str(), nullptr);
        last->addChild(next);
        last = next;
    }
    return root;
}

TEST_F(FlatAscii, WritesNoDeeperThanItReads) {
    // The depth counts the outermost command as level 1, and the limit itself is still allowed:
    // the chain goes down to K256 and must survive writing and reading.
    CommandPtr deepest = chain(MAX_PACKED_COMMAND_DEPTH);
    std::stringstream text;
    ASSERT_TRUE(parser->write(&text, deepest.get()));
    CommandPtr read(parser->parse(&text));
    ASSERT_TRUE(read);
    const ICommand* level = read.get();
    // Goes down one child at a time, 255 steps from K1 to K256. The assignment inside the
    // assertion ends the test as soon as a level is missing, before a null pointer is used.
    for (int i = 1; i < MAX_PACKED_COMMAND_DEPTH; ++i)
        ASSERT_TRUE(level = level->childAt(0));
    EXPECT_STREQ(level->kind(), ("K" + std::to_string(MAX_PACKED_COMMAND_DEPTH)).c_str());
    EXPECT_TRUE(events().empty());

    // 257 is the first depth that is refused. With a million levels, a walk to the very bottom by
    // recursion could exhaust the stack, and so could the release of the chain at the end of the
    // round.
    for (const int depth : {MAX_PACKED_COMMAND_DEPTH + 1, 1000000}) {
        SCOPED_TRACE(depth);
        appender().clear();
        CommandPtr tooDeep = chain(depth);
        std::ostringstream out;
        EXPECT_FALSE(parser->write(&out, tooDeep.get()));
        // The depth is checked before the first character is written, so a refusal leaves no
        // half-written command in the stream.
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(events(),
                  (std::vector<RecordedEvent>{
                      {2, "Unable to write command 'K1': commands nested deeper than 256 levels"}}));
        // printCommand keeps the same limit and shows the refusal as an empty text.
        EXPECT_EQ(print(tooDeep.get()), "");
    }
}

TEST_F(FlatAscii, NestingIsBounded) {
    std::string text;
    // None of the 100000 bodies is closed, so the text has both a missing end and far too many
    // levels.
    for (int i = 0; i < 100000; ++i)
        text += ".K()  {\n";
    CommandPtr read = parse(text);
    EXPECT_EQ(read, nullptr);
    // A single event is expected: the levels above must not each add a report, unlike the two open
    // bodies in the table, which report one each.
    EXPECT_EQ(events().size(), 1u);
}

TEST(PreParser, UnknownKindIsReported) {
    // This test stands outside the fixture and uses a logger name of its own, so its appender sees
    // only what is reported under that name. It is never cleared, and the list below is everything
    // it has recorded.
    static testkit::RecordingAppender* recording = [] {
        auto* a = new testkit::RecordingAppender;
        getLogger("parserTests.registry")->addAppender(a);
        return a;
    }();
    EXPECT_EQ(newPreParser("xml", "parserTests.registry"), nullptr);
    // Compared letter for letter, "kinf" included, so a change to the message in the library has
    // to be made here too.
    EXPECT_EQ(recording->events(),
              (std::vector<RecordedEvent>{
                  {2, "Unable to initialise command preparser of kinf 'xml'; kind is unknown."}}));
}

TEST(PreParser, FlatBinaryReadsAndWritesPackedCommands) {
    // The logger name may be null. This parser shares the interface of the text parser but reads
    // and writes packed commands.
    std::unique_ptr<IPreParser> binary(newPreParser("flatBinary", nullptr));
    ASSERT_TRUE(binary);
    CommandPtr a(newCommand("A", nullptr));
    a->addProperty(newInt32Property("n", 1));
    CommandPtr b(newCommand("B", "x"));
    std::stringstream stream;
    // Both commands go into one stream, one directly after the other, so the reader must find the
    // end of the first from the packed data.
    EXPECT_TRUE(binary->write(&stream, a.get()));
    EXPECT_TRUE(binary->write(&stream, b.get()));
    const std::string bytes = stream.str();

    std::istringstream one(bytes);
    // parse() takes just the first command, though a second one follows in the stream.
    CommandPtr first(binary->parse(&one));
    ASSERT_TRUE(first);
    EXPECT_STREQ(first->kind(), "A");

    CommandPtr root(newCommand(nullptr, nullptr));
    std::istringstream all(bytes);
    // parseInto() goes on to the end of the same bytes and adds both commands in the order they
    // were written.
    EXPECT_TRUE(binary->parseInto(&all, root.get()));
    ASSERT_EQ(root->childCount(), 2u);
    EXPECT_STREQ(root->childAt(1)->subkind(), "x");

    std::istringstream nothing("");
    // Differs from the text parser: an empty input is a failure here, while the flat ASCII parser
    // returns true for it.
    EXPECT_FALSE(binary->parseInto(&nothing, root.get()));
}

} // namespace
