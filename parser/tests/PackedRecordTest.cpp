// Packed properties and commands: golden bytes for each data kind and for a nested command, written
// out by hand from the record layout, and reading them back; then damaged and hostile records.
#include "TestBytes.h"

#include <krParser/krParser.h>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using parsertest::bytes;
using parsertest::CommandPtr;
using parsertest::hex;
using parsertest::hexText;
using parsertest::PropertyPtr;

namespace {

// 61, the class name as characters, 62.
const std::string PROPERTY_HEADER = "61" + hexText("IProperty") + "62";
// Fifteen bytes: one for 61, thirteen for the tagged text (tag 76, a four-byte length, eight
// characters) and one for 62. The cut positions further down are derived from this string, so they
// follow if it changes.
const std::string COMMAND_HEADER = "61" + hexText("ICommand") + "62";

// EXPECT_TRUE does not stop the helper, so after a failed pack it still returns the bytes written
// so far and the caller's comparison reports the difference too. The property stays owned by the
// caller.
std::string packed(IProperty* property) {
    std::ostringstream out;
    EXPECT_TRUE(packProperty(&out, property));
    return out.str();
}

std::string packed(ICommand* command) {
    std::ostringstream out;
    EXPECT_TRUE(packCommand(&out, command));
    return out.str();
}

// One row drives the writing, reading and truncation tests. Each call of make builds a new
// property, which the tests hand to a PropertyPtr to free.
struct PropertyCase {
    const char* label;
    std::function<IProperty*()> make;
    std::string valueHex; // after the header, the name "p" and the data kind
};

const double doubles[] = {0.5};
// The -1 shows that negative elements are stored in two's complement, as ffffffff.
const int32_t ints[] = {1, -1};
const bool bools[] = {false, true};
const int64_t longs[] = {3};
// The null in the middle is written like an empty text, tag 76 with length 0, and is expected back
// as null.
const char* const texts[] = {"one", nullptr, "three"};

// Each hex string opens with the data kind as a tagged int32, so 7105000000 is kind 5, followed by
// the tagged value. Sets of numbers and bools have one array tag, a count and bare elements; a
// text set has its count as a tagged int32 and then one tagged text per element.
// TextSetKeepsNullEntries picks the text set by its index 7, so new rows belong after it.
const PropertyCase propertyCases[] = {
    {"double", [] { return newDoubleProperty("p", 2.0); }, "7100000000 72 0000000000000040"},
    {"int32", [] { return newInt32Property("p", 3); }, "7101000000 71 03000000"},
    {"string", [] { return newStringProperty("p", "hi"); }, "7102000000 76 02000000 6869"},
    {"empty string", [] { return newStringProperty("p", ""); }, "7102000000 76 00000000"},
    {"bool", [] { return newBoolProperty("p", true); }, "7103000000 70 01"},
    {"double set", [] { return newDoubleSetProperty("p", 1, doubles); },
     "7104000000 78 01000000 000000000000e03f"},
    {"int32 set", [] { return newInt32SetProperty("p", 2, ints); },
     "7105000000 77 02000000 01000000 ffffffff"},
    {"text set", [] { return newStringSetProperty("p", 3, texts); },
     "7106000000 71 03000000" + hexText("one") + hexText("") + hexText("three")},
    {"bool set", [] { return newBoolSetProperty("p", 2, bools); }, "7107000000 75 02000000 0001"},
    {"int64", [] { return newInt64Property("p", -1); }, "7108000000 73 ffffffffffffffff"},
    {"int64 set", [] { return newInt64SetProperty("p", 1, longs); },
     "7109000000 79 01000000 0300000000000000"},
    {"empty set", [] { return newInt32SetProperty("p", 0, nullptr); }, "7105000000 77 00000000"},
};

// Compares two properties by kind, name and every value.
void expectSameProperty(const IProperty& a, const IProperty& b) {
    // A fatal failure here returns from this helper alone; the calling test carries on.
    ASSERT_EQ(a.getType(), b.getType());
    EXPECT_STREQ(a.name(), b.name());
    // Equal counts let the loop below use a single index for both properties.
    ASSERT_EQ(a.count(), b.count());
    std::ostringstream packedA, packedB;
    // The values are compared through their packed bytes, which avoids a cast for each data kind.
    // The const_cast is there because packProperty takes a pointer to non-const.
    packProperty(&packedA, const_cast<IProperty*>(&a));
    packProperty(&packedB, const_cast<IProperty*>(&b));
    EXPECT_EQ(hex(packedA.str()), hex(packedB.str()));
    // Null and empty texts pack to the same bytes, so the comparison above cannot tell them apart
    // and the elements have to be looked at directly.
    if (a.getType() == DATA_KIND_STRING_SET)
        for (size_t i = 0; i < a.count(); ++i) {
            const char* x = static_cast<const char*>(a.value(i));
            const char* y = static_cast<const char*>(b.value(i));
            EXPECT_EQ(x == nullptr, y == nullptr) << "element " << i;
            if (x && y) {
                EXPECT_STREQ(x, y);
            }
        }
}

TEST(PackedProperty, EveryDataKindWritesTheBytesOfTheLayout) {
    for (const PropertyCase& c : propertyCases) {
        SCOPED_TRACE(c.label);
        PropertyPtr property(c.make());
        EXPECT_EQ(hex(packed(property.get())), hex(bytes(PROPERTY_HEADER + hexText("p") + c.valueHex)));
    }
}

// Reads the handwritten bytes rather than the output of packProperty, so that one mistake made in
// both writer and reader cannot cancel itself out.
TEST(PackedProperty, EveryDataKindReadsBack) {
    for (const PropertyCase& c : propertyCases) {
        SCOPED_TRACE(c.label);
        PropertyPtr property(c.make());
        std::istringstream in(bytes(PROPERTY_HEADER + hexText("p") + c.valueHex));
        PropertyPtr read(unpackProperty(&in));
        ASSERT_TRUE(read);
        expectSameProperty(*read, *property);
    }
}

TEST(PackedProperty, TextSetKeepsNullEntries) {
    std::istringstream in(bytes(PROPERTY_HEADER + hexText("p") + propertyCases[7].valueHex));
    PropertyPtr read(unpackProperty(&in));
    ASSERT_TRUE(read);
    EXPECT_STREQ(static_cast<const char*>(read->value(0)), "one");
    // The stored element is 76 00000000, a text of length 0, and the reader turns it into null
    // rather than "".
    EXPECT_EQ(read->value(1), nullptr);
    EXPECT_STREQ(static_cast<const char*>(read->value(2)), "three");
}

// A property is read whole or not at all: each proper prefix of a record, from zero bytes up to
// one byte short, must give null. This differs from commands, which may come back partly read.
TEST(PackedProperty, EveryTruncationAndUnknownKindFails) {
    for (const PropertyCase& c : propertyCases) {
        const std::string record = bytes(PROPERTY_HEADER + hexText("p") + c.valueHex);
        for (size_t cut = 0; cut < record.size(); ++cut) {
            SCOPED_TRACE(std::string(c.label) + " cut at " + std::to_string(cut));
            std::istringstream in(record.substr(0, cut));
            EXPECT_EQ(unpackProperty(&in), nullptr);
            // The same cut is tried on a stream that cannot seek, where the reader cannot learn
            // from the stream's size how many bytes are left.
            parsertest::ForwardOnlyStream forward(record.substr(0, cut));
            EXPECT_EQ(unpackProperty(&forward), nullptr);
        }
    }
    // Kind 0a is 10, one past the highest kind in the table, 9. The int32 value after it is well
    // formed, so the kind alone is the reason for refusal.
    std::istringstream unknownKind(bytes(PROPERTY_HEADER + hexText("p") + "710a000000 7101000000"));
    EXPECT_EQ(unpackProperty(&unknownKind), nullptr);
    // Kind 1 calls for an int32 value with tag 71, but the value here carries 73, the int64 tag.
    std::istringstream wrongValueTag(bytes(PROPERTY_HEADER + hexText("p") + "7101000000 7301000000"));
    EXPECT_EQ(unpackProperty(&wrongValueTag), nullptr);
    // The count is 0x7fffffff, or 2147483647, and no element follows. The reader has to fail on
    // the missing texts, with and without seeking.
    std::istringstream hugeTextSet(bytes(PROPERTY_HEADER + hexText("p") + "7106000000 71ffffff7f"));
    EXPECT_EQ(unpackProperty(&hugeTextSet), nullptr);
    parsertest::ForwardOnlyStream hugeForward(
        bytes(PROPERTY_HEADER + hexText("p") + "7106000000 71ffffff7f"));
    EXPECT_EQ(unpackProperty(&hugeForward), nullptr);
    std::istringstream commandHeader(bytes(COMMAND_HEADER));
    EXPECT_EQ(unpackProperty(&commandHeader), nullptr);
}

// The size is 15 bytes of header plus four tagged fields of 5 bytes each: kind, subkind, property
// count and child count. Null kind and subkind are written as texts of length 0.
TEST(PackedCommand, EmptyCommandIsThirtyFiveBytes) {
    CommandPtr command(newCommand(nullptr, nullptr));
    const std::string expected =
        "61 7608000000 49436f6d6d616e64 62 7600000000 7600000000 7100000000 7100000000";
    EXPECT_EQ(hex(packed(command.get())), hex(bytes(expected)));
    EXPECT_EQ(packed(command.get()).size(), 35u);
}

// K (no subkind) with n = 3 and a child C/x that holds b = true.
const std::string NESTED_HEX = COMMAND_HEADER + hexText("K") + hexText("") + "7101000000 7101000000" +
                               PROPERTY_HEADER + hexText("n") + "7101000000 7103000000" + COMMAND_HEADER +
                               hexText("C") + hexText("x") + "7101000000 7100000000" + PROPERTY_HEADER +
                               hexText("b") + "7103000000 7001";

// Builds the same tree that NESTED_HEX spells out, so the two must be changed together. Properties
// and the child are handed over as raw pointers and not freed here; the returned CommandPtr holds
// just the root.
CommandPtr nestedCommand() {
    CommandPtr command(newCommand("K", nullptr));
    command->addProperty(newInt32Property("n", 3));
    ICommand* child = newCommand("C", "x");
    child->addProperty(newBoolProperty("b", true));
    command->addChild(child);
    return command;
}

TEST(PackedCommand, NestedCommandWritesTheBytesOfTheLayout) {
    CommandPtr command = nestedCommand();
    EXPECT_EQ(hex(packed(command.get())), hex(bytes(NESTED_HEX)));
}

TEST(PackedCommand, NestedCommandReadsBack) {
    std::istringstream in(bytes(NESTED_HEX));
    CommandPtr read(unpackCommand(&in));
    ASSERT_TRUE(read);
    EXPECT_STREQ(read->kind(), "K");
    // The subkind was stored as a text of length 0 and comes back as null, not as "".
    EXPECT_EQ(read->subkind(), nullptr);
    ASSERT_EQ(read->propertyCount(), 1u);
    EXPECT_EQ(*static_cast<const int32_t*>(read->property("n", 0, true)->value(0)), 3);
    ASSERT_EQ(read->childCount(), 1u);
    ICommand* child = read->childAt(0);
    // The record holds no parent link; the reader has to set it when it attaches the child.
    EXPECT_EQ(child->parent(), read.get());
    EXPECT_STREQ(child->subkind(), "x");
    EXPECT_TRUE(*static_cast<const bool*>(child->property("b", 0, true)->value(0)));
    // The reader must stop exactly at the end of the record, so that whatever follows in a stream
    // can be read next.
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
}

// A bad property does not make the whole read fail. The command comes back with what preceded the
// damage: "a" is kept, while "b", the intact "c" and the child are all dropped.
TEST(PackedCommand, ADamagedPropertyEndsTheCommandThere) {
    CommandPtr command(newCommand("K", nullptr));
    command->addProperty(newInt32Property("a", 1));
    command->addProperty(newInt32Property("b", 2));
    command->addProperty(newInt32Property("c", 3));
    command->addChild(newCommand("child", nullptr));
    std::string record = packed(command.get());
    // The pattern is the name "b" (6 bytes), kind 1 (5 bytes) and the value's tag (1 byte), so its
    // twelfth and last byte is the one to overwrite.
    const std::string second = bytes(hexText("b") + "7101000000 71");
    const size_t at = record.find(second);
    // Has to be fatal, because indexing from npos below would write outside the string.
    ASSERT_NE(at, std::string::npos);
    record[at + second.size() - 1] = 0x73; // the value's tag
    std::istringstream in(record);
    CommandPtr read(unpackCommand(&in));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->propertyCount(), 1u);
    EXPECT_EQ(read->childCount(), 0u);
}

// The outer head is 36 bytes, the property 32, the child's head 37 and the child's property 29,
// 134 in all. Cuts below 36 give null, 36 to 67 a bare command, 68 to 104 the property as well,
// and 105 to 133 also the child.
TEST(PackedCommand, TruncationFailsOnlyInsideTheHeaderAndCounts) {
    const std::string record = bytes(NESTED_HEX);
    const std::string outerHead = COMMAND_HEADER + hexText("K") + hexText("") + "7101000000 7101000000";
    const std::string property = PROPERTY_HEADER + hexText("n") + "7101000000 7103000000";
    const std::string childHead = COMMAND_HEADER + hexText("C") + hexText("x") + "7101000000 7100000000";
    const size_t propertyRead = bytes(outerHead + property).size();
    const size_t childHeadRead = bytes(outerHead + property + childHead).size();
    for (size_t cut = 0; cut < record.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        std::istringstream in(record.substr(0, cut));
        CommandPtr read(unpackCommand(&in));
        ASSERT_EQ(read == nullptr, cut < bytes(outerHead).size());
        if (!read)
            continue;
        EXPECT_EQ(read->propertyCount(), cut >= propertyRead ? 1u : 0u);
        // A child whose own header and counts arrived is kept, as far as it was read.
        ASSERT_EQ(read->childCount(), cut >= childHeadRead ? 1u : 0u);
        if (read->childCount() == 1) {
            // The child's property ends with the last byte of the record, so no cut in this loop
            // leaves it complete.
            EXPECT_EQ(read->childAt(0)->propertyCount(), 0u);
        }
    }
}

// Each record has one defect in the header or the counts, the part that must be intact for a
// command to be returned at all. The property count comes first and the child count second.
TEST(PackedCommand, HeaderOfAnotherClassAndBadCountsAreRefused) {
    std::istringstream property(bytes(PROPERTY_HEADER));
    EXPECT_EQ(unpackCommand(&property), nullptr);
    // 71ffffffff is a property count of -1.
    std::istringstream negative(bytes(COMMAND_HEADER + hexText("K") + hexText("") + "71ffffffff 7100000000"));
    EXPECT_EQ(unpackCommand(&negative), nullptr);
    // The second count carries the int64 tag 73 where 71 is required.
    std::istringstream missingTag(
        bytes(COMMAND_HEADER + hexText("K") + hexText("") + "7100000000 7300000000"));
    EXPECT_EQ(unpackCommand(&missingTag), nullptr);
    std::istringstream noHeaderEnd(bytes("61" + hexText("ICommand") + "63"));
    EXPECT_EQ(unpackCommand(&noHeaderEnd), nullptr);
    // The class name is compared with case, so "icommand" is not accepted for "ICommand".
    std::istringstream lowerCase(bytes("61" + hexText("icommand") + "62"));
    EXPECT_EQ(unpackCommand(&lowerCase), nullptr);
}

// Both counts are 2147483647 and nothing follows. The head itself is well formed, so the command
// is returned empty, unlike a text set with such a count, which is refused. The counts must
// therefore not be used to reserve space up front.
TEST(PackedCommand, HugeCountsGiveThePartlyReadCommandWithoutAllocating) {
    std::istringstream in(bytes(COMMAND_HEADER + hexText("K") + hexText("") + "71ffffff7f 71ffffff7f"));
    CommandPtr read(unpackCommand(&in));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->propertyCount(), 0u);
}

// A parent's head is directly followed by its child, so appending heads with a child count of 1
// makes a chain. The reader keeps the first MAX_PACKED_COMMAND_DEPTH levels and drops the 50 below
// them instead of failing.
TEST(PackedCommand, NestingIsReadToABoundedDepth) {
    std::string record;
    const int depth = MAX_PACKED_COMMAND_DEPTH + 50;
    for (int i = 0; i < depth; ++i)
        record += bytes(COMMAND_HEADER + hexText("d") + hexText("") + "7100000000" +
                        (i + 1 < depth ? "7101000000" : "7100000000"));
    std::istringstream in(record);
    CommandPtr read(unpackCommand(&in));
    ASSERT_TRUE(read);
    // The root counts as level 1, matching how the writer's limit is counted in the next test.
    int levels = 1;
    for (ICommand* c = read.get(); c->childCount() > 0; c = c->childAt(0))
        ++levels;
    EXPECT_EQ(levels, MAX_PACKED_COMMAND_DEPTH);
}

TEST(PackedCommand, TreesDeeperThanTheReaderTakesAreNotWritten) {
    CommandPtr root(newCommand("d", nullptr));
    ICommand* leaf = root.get();
    // Starts at 1 because the root is already one level, so the tree ends up exactly at the limit.
    for (int i = 1; i < MAX_PACKED_COMMAND_DEPTH; ++i) {
        ICommand* child = newCommand("d", nullptr);
        leaf->addChild(child);
        leaf = child;
    }
    std::ostringstream fits;
    EXPECT_TRUE(packCommand(&fits, root.get()));
    leaf->addChild(newCommand("d", nullptr));
    std::ostringstream tooDeep;
    EXPECT_FALSE(packCommand(&tooDeep, root.get()));
    // The refusal must come before anything reaches the stream; otherwise a file could be left
    // with half a command in it.
    EXPECT_TRUE(tooDeep.str().empty());
}

TEST(PackedCommand, NullArgumentsAreRefused) {
    std::ostringstream out;
    EXPECT_FALSE(packCommand(&out, nullptr));
    EXPECT_FALSE(packProperty(&out, nullptr));
    EXPECT_EQ(unpackCommand(nullptr), nullptr);
    EXPECT_EQ(unpackProperty(nullptr), nullptr);
    // A valid command, so the null stream is the one thing that can cause the refusal.
    CommandPtr command(newCommand("K", nullptr));
    EXPECT_FALSE(packCommand(nullptr, command.get()));
}

// Callers may switch on stream exceptions, yet the pack and unpack functions report failure
// through their result, so whatever the stream throws has to be caught inside them.
TEST(PackedCommand, AThrowingStreamGivesFalseNotAnException) {
    struct RefusingBuffer : std::streambuf {
        // The buffer has no put area, so writes end up here and fail, which sets badbit on the
        // stream.
        int_type overflow(int_type) override { return traits_type::eof(); }
    } refusing;
    CommandPtr command = nestedCommand();
    std::ostream out(&refusing);
    out.exceptions(std::ios::badbit);
    EXPECT_FALSE(packCommand(&out, command.get()));
    // Twenty bytes are the 15 of the header and 5 of the kind text: its tag and length arrive, but
    // the "K" does not. The read therefore hits the end in the middle of a text and the stream
    // throws.
    std::istringstream in(bytes(NESTED_HEX).substr(0, 20));
    in.exceptions(std::ios::eofbit | std::ios::failbit | std::ios::badbit);
    EXPECT_EQ(unpackCommand(&in), nullptr);
}

} // namespace
