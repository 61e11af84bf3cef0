// The card syntax: card snippets read with the keyword tables, and the trace of what the actions
// are given (begin with parameters and parent, data lines and items, end, lines passed by).
#include "DeckTestSupport.h"

#include "OptionKinds.h"
#include <deck/DeckStream.h>
#include <deck/LineBuffer.h>

#include <gtest/gtest.h>

namespace decktest {
namespace {

using Level = TracingParser::Level;

// Feeds short decks to a TracingParser and compares the recorded calls, in order, with the
// expected trace. One case type serves three tests: ordinary syntax, lines over a length limit and
// lines holding a NUL byte. The last two also check that reading stops, that the read reports it
// and that a message is logged. The tests at the end skip the parser and drive the option objects
// directly, for cloning, numbering and clamping of set members.
struct CardCase {
    const char* what;
    Level level;
    const char* cards;
    std::string deck;
    Trace trace;
};

// Traces hold text after the reader has removed blanks, so "free text" is expected as "freetext".
// Where the deck ends while lines are being passed by, one more "pass " is expected for the empty
// rest: "**x\r\n" gives "pass **x" and then "pass ". A deck that ends inside a selected card
// closes with that card's end instead.
const CardCase kCardCases[] = {
    {"one data line",
     Level::mainDeck,
     "ALL",
     "*Node\n1, 0.0, 0.0, 0.0\n",
     {"NODE begin", "NODE data 1|0.0|0.0|0.0", "NODE end"}},
    {"continuation across a comment",
     Level::mainDeck,
     "ALL",
     "*NODE\n1,2,\n**note\n3,4\n",
     {"NODE begin", "NODE data 1|2|3|4", "NODE end"}},
    {"continuation ended by a card",
     Level::mainDeck,
     "ALL",
     "*NODE\n1,2,\n*ELEMENT\n",
     {"NODE begin", "NODE data 1|2", "NODE end", "ELEMENT begin", "ELEMENT end"}},
    {"continuation ended by the input",
     Level::mainDeck,
     "ALL",
     "*NODE\n1,2,",
     {"NODE begin", "NODE data 1|2", "NODE end"}},
    {"empty line after a trailing comma",
     Level::mainDeck,
     "ALL",
     "*NODE\n1,\n\n2\n",
     {"NODE begin", "NODE data 1|2", "NODE end"}},
    {"block lines keep their own items",
     Level::mainDeck,
     "ALL",
     "*ORIENTATION\n1,2,\n3\n",
     {"ORIENTATION begin", "ORIENTATION data [1|2][3]", "ORIENTATION end"}},
    {"empty line of a line-by-line card",
     Level::mainDeck,
     "ALL",
     "*NODE\n\n1\n",
     {"NODE begin", "NODE data ", "NODE data 1", "NODE end"}},
    {"empty block line inside and at the end",
     Level::mainDeck,
     "ALL",
     "*ORIENTATION\n1\n\n2\n\n",
     {"ORIENTATION begin", "ORIENTATION data [1][][2]", "ORIENTATION end"}},
    {"empty items dropped",
     Level::mainDeck,
     "ALL",
     "*NODE\n1,,2\n,1\n",
     {"NODE begin", "NODE data 1|2", "NODE data 1", "NODE end"}},
    {"keywords end at a non-alphanumeric",
     Level::general,
     "ALL",
     "*Node Output\n1\n*End Part\n*Node-1\n2\n",
     {"pass *NodeOutput", "pass 1", "ENDPART begin", "ENDPART end", "NODE begin", "NODE data 2", "NODE end"}},
    {"block card followed by a card",
     Level::mainDeck,
     "ALL",
     "*ORIENTATION\n*NODE\n",
     {"ORIENTATION begin", "ORIENTATION data ", "ORIENTATION end", "NODE begin", "NODE end"}},
    {"indented card text is data",
     Level::mainDeck,
     "ALL",
     "*NODE\n   *NODE\n",
     {"NODE begin", "NODE data *NODE", "NODE end"}},
    {"a name alone is YES",
     Level::mainDeck,
     "ALL",
     "*NSET, NSET=A, GENERATE\n",
     {"NSET begin GENERATE=YES NSET=A", "NSET data ids", "NSET end"}},
    {"parameter pieces",
     Level::mainDeck,
     "ALL",
     "*NODE, A=B=C, =X, =, ,, nset=a, NSET=b\n",
     {"NODE begin A=B X=YES nset=b", "NODE end"}},
    {"blanks never reach a value",
     Level::mainDeck,
     "ALL",
     "*NODE, NAME=Left Wing\n",
     {"NODE begin NAME=LeftWing", "NODE end"}},
    {"set members",
     Level::mainDeck,
     "ALL",
     "*NSET, NSET=S\n4, x\n-2,12.7\n",
     {"NSET begin NSET=S", "NSET data ids 4|0|-2|12", "NSET end"}},
    {"numbered steps and their children",
     Level::mainDeck,
     "ALL",
     "*STEP\n*RESIN\n1\n*STEP\n*RESIN\n",
     {"STEP begin #1", "STEP end", "RESIN begin parent=STEP()#1", "RESIN data [1]", "RESIN end",
      "STEP begin #2", "STEP end", "RESIN begin parent=STEP()#2", "RESIN data ", "RESIN end"}},
    {"a step child before any step",
     Level::mainDeck,
     "ALL",
     "*WRITER\n1\n",
     {"WRITER begin", "WRITER data 1", "WRITER end"}},
    {"part context opened and closed",
     Level::general,
     "ALL",
     "*PART, NAME=P1\n*NODE\n*ENDPART\n*NODE\n",
     {"PART begin NAME=P1", "PART end", "NODE begin parent=PART( NAME=P1)", "NODE end", "ENDPART begin",
      "ENDPART end", "NODE begin", "NODE end"}},
    {"material children",
     Level::general,
     "ALL",
     "*MATERIAL, NAME=Steel\n*ELASTIC\n210, 0.3\n",
     {"MATERIAL begin NAME=Steel", "MATERIAL end", "ELASTIC begin parent=MATERIAL( NAME=Steel)",
      "ELASTIC data [210|0.3]", "ELASTIC end"}},
    {"comment at the end without a line end",
     Level::mainDeck,
     "ALL",
     "*NODE\n1,2\n**c",
     {"NODE begin", "NODE data 1|2", "NODE end"}},
    {"last data line without a line end",
     Level::mainDeck,
     "ALL",
     "*NODE\n1,2",
     {"NODE begin", "NODE data 1|2", "NODE end"}},
    {"last card line without a line end",
     Level::mainDeck,
     "ALL",
     "*NODE, NSET=A",
     {"NODE begin NSET=A", "NODE end"}},
    {"CR and CR LF line ends",
     Level::mainDeck,
     "ALL",
     "*NODE\r\n1,2\r3,4\r\n",
     {"NODE begin", "NODE data 1|2", "NODE data 3|4", "NODE end"}},
    {"CR LF after the last line", Level::mainDeck, "ALL", "**x\r\n", {"pass **x", "pass "}},
    {"short keywords, lone stars and comments",
     Level::mainDeck,
     "ALL",
     "*N, X=1\n*\n**NODE\nfree text\n",
     {"pass **NODE", "pass freetext", "pass "}},
    {"blanks and tabs of data lines",
     Level::mainDeck,
     "ALL",
     "*NODE\n1,\t2 , 3\n",
     {"NODE begin", "NODE data 1|2|3", "NODE end"}},
    {"white space of block lines",
     Level::mainDeck,
     "ALL",
     "*ORIENTATION\n1,\v2\f\n",
     {"ORIENTATION begin", "ORIENTATION data [1|2]", "ORIENTATION end"}},
    {"unknown card with its data",
     Level::mainDeck,
     "ALL",
     "*HEADING\nmy model\n*NODE\n",
     {"pass *HEADING", "pass mymodel", "NODE begin", "NODE end"}},
    {"unselected cards are read as lines",
     Level::mainDeck,
     "node",
     "*NODE\n1\n*ELEMENT, TYPE=S3\n1,2\n",
     {"NODE begin", "NODE data 1", "NODE end", "pass *ELEMENT,TYPE=S3", "pass 1,2", "pass "}},
    {"ALL among other names",
     Level::mainDeck,
     "ALL,NODE",
     "*NSET, NSET=A\n*NODE\n",
     {"pass *NSET,NSET=A", "NODE begin", "NODE end"}},
    {"a blank is part of a card name",
     Level::mainDeck,
     " NODE",
     "*NODE\n1\n",
     {"pass *NODE", "pass 1", "pass "}},
    {"empty card filter", Level::mainDeck, "", "*NODE\n", {"NODE begin", "NODE end"}},
    {"empty deck", Level::mainDeck, "ALL", "", {"pass "}},
};

// Holds no state; it exists to carry the case parameter. The parameterized cases run under the
// suite name Cards/CardSyntax, the plain tests below under CardSyntax.
class CardSyntax : public testing::TestWithParam<CardCase> {};

// Every case gets its own logger and parser, so step numbers, parents and open cards can't leak
// from one snippet into the next.
TEST_P(CardSyntax, GivesTheActionsTheCard) {
    const CardCase& c = GetParam();
    RecordingLogger log;
    TracingParser parser(c.level, c.cards, log.logger);
    // The whole trace is compared, so an extra, missing or reordered call fails the case just as a
    // wrong item does.
    EXPECT_EQ(parser.read(c.deck), c.trace) << c.what;
}

// GoogleTest needs names that are unique and made of plain characters. Descriptions that differ
// only in punctuation would collide, because testName turns both into the same underscores.
INSTANTIATE_TEST_SUITE_P(Cards, CardSyntax, testing::ValuesIn(kCardCases),
                         [](const auto& info) { return testName(info.param.what); });

// Lines of up to 8 kept characters; a longer one ends the input.
const CardCase kLongLines[] = {
    {"data line at the limit",
     Level::mainDeck,
     "ALL",
     "*NODE\n1234,678\n*NODE\n",
     {"NODE begin", "NODE data 1234|678", "NODE end", "NODE begin", "NODE end"}},
    {"data line over the limit",
     Level::mainDeck,
     "ALL",
     "*NODE\n1,2\n1234,6789\n3\n*NODE\n",
     {"NODE begin", "NODE data 1|2", "NODE end"}},
    {"continued line over the limit",
     Level::mainDeck,
     "ALL",
     "*NODE\n1234,\n6789\n",
     {"NODE begin", "NODE end"}},
    {"block line over the limit",
     Level::mainDeck,
     "ALL",
     "*RESIN\n1\n1234,6789\n",
     {"RESIN begin", "RESIN data [1]", "RESIN end"}},
    {"card line over the limit",
     Level::mainDeck,
     "ALL",
     "*NODE\n1\n*NODE,NSET=ABCDEF\n2\n",
     {"NODE begin", "NODE data 1", "NODE end"}},
    {"comment lines are not stored",
     Level::mainDeck,
     "ALL",
     "*NODE\n**a long comment line\n1\n",
     {"NODE begin", "NODE data 1", "NODE end"}},
};

// The limit of 8 applies to the joined text of a continued line, without its line end. "1234,678"
// has 8 characters and passes; "1234," and "6789" fit one by one but make 9 together, so no data
// call is made for them. Comment lines don't count.
TEST(CardSyntax, LineOverTheLimitEndsTheInputAndFailsTheRead) {
    for (const CardCase& c : kLongLines) {
        RecordingLogger log;
        TracingParser parser(c.level, c.cards, log.logger);
        // Even a refused line leaves the open card properly closed: its earlier data stays
        // delivered and its end is still called, but nothing after the refused line is seen.
        EXPECT_EQ(parser.read(c.deck, 8), c.trace) << c.what;
        // The description decides what is expected here. A case whose text ends with "over the
        // limit" must fail the read, so rewording it changes the test.
        const bool refused = std::string(c.what).ends_with("over the limit");
        // One message for a refused deck and none for an accepted one; a second message for the
        // same line would fail.
        EXPECT_EQ(log.appender->events().size(), refused ? 1u : 0u) << c.what;
        EXPECT_EQ(parser.readToTheEnd(), !refused) << c.what;
        if (refused) {
            // The file name in the message is the one TracingParser hands to its base class; the
            // deck itself comes from memory.
            EXPECT_TRUE(log.appender->contains(
                2,
                "A line of inp file 'deck.bdk' is longer than 8 bytes. The rest of the file is not read. "))
                << c.what;
        }
    }
}

// A NUL byte would cut an item short ("0.0\0" + "2" read as 0.0): the line is refused like one
// over the limit.
TEST(CardSyntax, NulByteEndsTheInputAndFailsTheRead) {
    using namespace std::string_literals;
    // The s suffix keeps the NUL inside the string, where a plain literal would be cut at it. The
    // text after it is a separate literal because "\0" directly followed by 2 would be read as the
    // single octal escape "\02".
    const CardCase cases[] = {
        {"data line",
         Level::mainDeck,
         "ALL",
         "*NODE\n1,2\n3,0.0\0"s + "2\n4\n*NODE\n",
         {"NODE begin", "NODE data 1|2", "NODE end"}},
        {"block line",
         Level::mainDeck,
         "ALL",
         "*RESIN\n1\n2\0"s + "3\n",
         {"RESIN begin", "RESIN data [1]", "RESIN end"}},
        {"card line",
         Level::mainDeck,
         "ALL",
         "*NODE\n1\n*NO\0"s + "DE\n2\n",
         {"NODE begin", "NODE data 1", "NODE end"}},
    };
    for (const CardCase& c : cases) {
        RecordingLogger log;
        TracingParser parser(c.level, c.cards, log.logger);
        // Only lines completed before the NUL appear. In the first case "1,2" is delivered, while
        // "3,0.0" is not handed over even in part, and the later "4" and "*NODE" are never
        // reached.
        EXPECT_EQ(parser.read(c.deck), c.trace) << c.what;
        EXPECT_FALSE(parser.readToTheEnd()) << c.what;
        EXPECT_TRUE(log.appender->contains(2, "A line of inp file 'deck.bdk' holds a NUL byte: it is no text "
                                              "deck. The rest of the file is not read. "))
            << c.what;
    }
}

// Covers two kinds of option: one that keeps a block of lines, and one that numbers its cards.
TEST(Options, CloneCopiesWhatItsKindKeeps) {
    using namespace plm::drv;
    abq::MultipleLinesOption lines("ORIENTATION");
    lines.setParameter("Name", "A");
    lines.setItem(0, 0, "1");
    lines.setItem(1, 1, "2");
    const auto copy = lines.clone();
    // Resetting the source after the clone shows that the copy holds its own parameters and lines.
    lines.reset();
    EXPECT_STREQ(copy->parameter("NAME"), "A");
    EXPECT_EQ(copy->lineCount(), 2u);
    EXPECT_STREQ(copy->item(1, 0), "");
    EXPECT_STREQ(copy->item(1, 1), "2");
    EXPECT_EQ(copy->item(1, 2), nullptr);
    EXPECT_EQ(copy->item(5, 0), nullptr);

    // Each reset counts one card, so two resets give number 2. The second also drops NAME, which
    // was set in between. The clone takes over the number without counting further.
    rtm::IncrementalNoLineOption step("STEP");
    step.reset();
    step.setParameter("NAME", "S");
    step.reset();
    const auto stepCopy = step.clone();
    EXPECT_STREQ(stepCopy->parameter("inner_id"), "2");
    EXPECT_EQ(stepCopy->parameter("NAME"), nullptr);
}

// All four texts are set at the same position, yet three ids are expected: a set collects its
// members in order of arrival and ignores the position. The empty text adds none, and " +7" is
// read as 7.
TEST(Options, SetItemsAreClamped) {
    plm::drv::abq::SetOption set("NSET");
    for (const char* text : {"99999999999", "-99999999999", " +7", ""})
        set.setItem(0, 0, text);
    // Values outside the 32-bit range end at its nearest limit instead of wrapping round to some
    // other valid id.
    EXPECT_EQ(std::vector<int32_t>(set.ids().begin(), set.ids().end()),
              (std::vector<int32_t>{INT32_MAX, INT32_MIN, 7}));
}

} // namespace
} // namespace decktest
