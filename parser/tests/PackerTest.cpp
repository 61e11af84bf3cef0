// Golden bytes of the tagged encoding: every put against bytes written out by hand from the layout
// (tag, little-endian payload, int32 counts), and every get back to the value.
#include "TestBytes.h"

#include <krParser/pak/KrPacker.h>
#include <krParser/pak/KrUnpacker.h>

#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <fstream>

#include <functional>
#include <memory>
#include <sstream>
#include <vector>

using parsertest::bytes;
using parsertest::hex;

namespace {

// Takes over an array that a get allocated with new[]. The owner is set up before the copy, so the
// array is freed even if building the vector throws. A null pointer with count 0 gives an empty
// vector.
template <class T> std::vector<T> adopt(T* values, int32_t count) {
    std::unique_ptr<T[]> owned(values);
    return std::vector<T>(values, values + count);
}

// Put and get are tested apart, each against the same hex, so an error shared by both cannot pass
// unnoticed. An ASSERT inside get leaves just that lambda, not the test.
struct GoldenCase {
    const char* label;
    std::function<bool(pak::IPacker&)> put;
    const char* hex;
    // Reads the value back and checks it.
    std::function<void(pak::IUnpacker&)> get;
};

// Declared at file scope so that the lambdas in the table can use them without a capture.
const double twoDoubles[] = {1.0, -2.0};
const float oneFloat[] = {1.0f};
const int64_t twoLongs[] = {1, -1};
const int32_t nodeSet[] = {1, 2, 3};
const bool threeBools[] = {true, false, true};

// In the hex, 1.5 is the double 3ff8000000000000 and 1002 is 0x3ea, both stored lowest byte first.
// Spaces merely separate the tag, count and elements.
const GoldenCase goldenCases[] = {
    {"double", [](pak::IPacker& p) { return p.putDouble(1.5); }, "72 000000000000f83f",
     [](pak::IUnpacker& u) {
         double v = 0;
         ASSERT_TRUE(u.getDouble(&v));
         EXPECT_EQ(v, 1.5);
     }},
    {"float", [](pak::IPacker& p) { return p.putFloat(1.5f); }, "91 0000c03f",
     [](pak::IUnpacker& u) {
         float v = 0;
         ASSERT_TRUE(u.getFloat(&v));
         EXPECT_EQ(v, 1.5f);
     }},
    {"int64", [](pak::IPacker& p) { return p.putInt64(-2); }, "73 feffffffffffffff",
     [](pak::IUnpacker& u) {
         int64_t v = 0;
         ASSERT_TRUE(u.getInt64(&v));
         EXPECT_EQ(v, -2);
     }},
    {"int32", [](pak::IPacker& p) { return p.putInt32(1002); }, "71 ea030000",
     [](pak::IUnpacker& u) {
         int32_t v = 0;
         ASSERT_TRUE(u.getInt32(&v));
         EXPECT_EQ(v, 1002);
     }},
    {"bool true", [](pak::IPacker& p) { return p.putBool(true); }, "70 01",
     [](pak::IUnpacker& u) {
         bool v = false;
         ASSERT_TRUE(u.getBool(&v));
         EXPECT_TRUE(v);
     }},
    {"bool false", [](pak::IPacker& p) { return p.putBool(false); }, "70 00",
     [](pak::IUnpacker& u) {
         // Starts as true, the opposite of the expected value, so a get that reports success
         // without storing anything is caught.
         bool v = true;
         ASSERT_TRUE(u.getBool(&v));
         EXPECT_FALSE(v);
     }},
    {"double array", [](pak::IPacker& p) { return p.putDoubleArray(twoDoubles, 2); },
     "78 02000000 000000000000f03f 00000000000000c0",
     [](pak::IUnpacker& u) {
         double* v = nullptr;
         int32_t n = 0;
         ASSERT_TRUE(u.getDoubleArray(&v, &n));
         EXPECT_EQ(adopt(v, n), (std::vector<double>{1.0, -2.0}));
     }},
    {"float array", [](pak::IPacker& p) { return p.putFloatArray(oneFloat, 1); }, "92 01000000 0000803f",
     [](pak::IUnpacker& u) {
         float* v = nullptr;
         int32_t n = 0;
         ASSERT_TRUE(u.getFloatArray(&v, &n));
         EXPECT_EQ(adopt(v, n), (std::vector<float>{1.0f}));
     }},
    {"int64 array", [](pak::IPacker& p) { return p.putInt64Array(twoLongs, 2); },
     "79 02000000 0100000000000000 ffffffffffffffff",
     [](pak::IUnpacker& u) {
         int64_t* v = nullptr;
         int32_t n = 0;
         ASSERT_TRUE(u.getInt64Array(&v, &n));
         EXPECT_EQ(adopt(v, n), (std::vector<int64_t>{1, -1}));
     }},
    {"node set", [](pak::IPacker& p) { return p.putInt32Array(nodeSet, 3); },
     "7703000000010000000200000003000000",
     [](pak::IUnpacker& u) {
         int32_t* v = nullptr;
         int32_t n = 0;
         ASSERT_TRUE(u.getInt32Array(&v, &n));
         EXPECT_EQ(adopt(v, n), (std::vector<int32_t>{1, 2, 3}));
     }},
    {"bool array", [](pak::IPacker& p) { return p.putBoolArray(threeBools, 3); }, "75 03000000 010001",
     [](pak::IUnpacker& u) {
         bool* v = nullptr;
         int32_t n = 0;
         ASSERT_TRUE(u.getBoolArray(&v, &n));
         EXPECT_EQ(adopt(v, n), (std::vector<bool>{true, false, true}));
     }},
    {"empty array", [](pak::IPacker& p) { return p.putDoubleArray(twoDoubles, 0); }, "78 00000000",
     [](pak::IUnpacker& u) {
         // The pointer and count start with values that are plainly not the result, which proves
         // that the get resets them to null and 0 for an empty array.
         double unused = 0;
         double* v = &unused;
         int32_t n = -1;
         ASSERT_TRUE(u.getDoubleArray(&v, &n));
         EXPECT_EQ(v, nullptr);
         EXPECT_EQ(n, 0);
     }},
    {"chars", [](pak::IPacker& p) { return p.putChars("abcdef", 3); }, "76 03000000 616263",
     [](pak::IUnpacker& u) {
         char* v = nullptr;
         int32_t n = 0;
         ASSERT_TRUE(u.getChars(&v, &n));
         std::unique_ptr<char[]> owned(v);
         EXPECT_EQ(n, 3);
         // The record holds three characters and no terminator, so EXPECT_STREQ also checks that
         // getChars adds a zero after them.
         EXPECT_STREQ(v, "abc");
     }},
    {"null string", [](pak::IPacker& p) { return p.putString(nullptr); }, "76 00000000",
     [](pak::IUnpacker& u) {
         char unused = 0;
         char* v = &unused;
         ASSERT_TRUE(u.getString(&v));
         // A length of 0 reads back as null, so a null string survives the trip. Callers have to
         // expect null after a successful getString.
         EXPECT_EQ(v, nullptr);
     }},
    {"string", [](pak::IPacker& p) { return p.putString("Nodes"); }, "76 05000000 4e6f646573",
     [](pak::IUnpacker& u) {
         char* v = nullptr;
         ASSERT_TRUE(u.getString(&v));
         std::unique_ptr<char[]> owned(v);
         EXPECT_STREQ(v, "Nodes");
     }},
};

TEST(TaggedEncoding, EveryPutWritesTheBytesOfTheLayout) {
    for (const GoldenCase& c : goldenCases) {
        SCOPED_TRACE(c.label);
        std::ostringstream out;
        pak::KrPacker packer(&out);
        EXPECT_TRUE(c.put(packer));
        EXPECT_EQ(hex(out.str()), hex(bytes(c.hex)));
    }
}

TEST(TaggedEncoding, EveryGetReadsTheValueBack) {
    for (const GoldenCase& c : goldenCases) {
        SCOPED_TRACE(c.label);
        std::istringstream in(bytes(c.hex));
        pak::KrUnpacker unpacker(&in);
        c.get(unpacker);
        // Reading too little would leave bytes here and throw off the next get on the same stream.
        EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << "the record must be read exactly";
    }
}

// Gets must work from forward reads alone; nothing in the encoding may depend on finding the
// stream's size or stepping back.
TEST(TaggedEncoding, EveryGetWorksOnAStreamThatCannotSeek) {
    for (const GoldenCase& c : goldenCases) {
        SCOPED_TRACE(c.label);
        parsertest::ForwardOnlyStream in(bytes(c.hex));
        pak::KrUnpacker unpacker(&in);
        c.get(unpacker);
    }
}

// The requested count of 3 is replaced by 0, so the record stays readable, and the put reports
// success.
TEST(TaggedEncoding, NullElementsWriteTheCountAlone) {
    std::ostringstream out;
    pak::KrPacker packer(&out);
    EXPECT_TRUE(packer.putInt32Array(nullptr, 3));
    EXPECT_EQ(hex(out.str()), "7703000000");
}

// The tag and the count are already in the stream when the put returns false: -1 as ffffffff and
// -3 as fdffffff. A false result therefore does not mean that the output is unchanged.
TEST(TaggedEncoding, NegativeCountWritesNoElements) {
    std::ostringstream out;
    pak::KrPacker packer(&out);
    EXPECT_FALSE(packer.putInt32Array(nodeSet, -1));
    EXPECT_FALSE(packer.putChars("abc", -3));
    EXPECT_EQ(hex(out.str()), "77ffffffff"
                              "76fdffffff");
}

TEST(TaggedEncoding, PutsOnANullStreamFail) {
    pak::KrPacker packer(nullptr);
    EXPECT_FALSE(packer.putInt32(1));
    EXPECT_FALSE(packer.putString("a"));
}

// Each byte has to be turned into a proper bool, since C++ gives no meaning to a bool holding 2 or
// ff. The two records are also read one after the other by a single unpacker.
TEST(TaggedEncoding, BoolBytesOtherThanZeroReadAsTrue) {
    std::istringstream in(bytes("70 02 75 02000000 00ff"));
    pak::KrUnpacker unpacker(&in);
    bool value = false;
    ASSERT_TRUE(unpacker.getBool(&value));
    EXPECT_TRUE(value);
    bool* values = nullptr;
    int32_t count = 0;
    ASSERT_TRUE(unpacker.getBoolArray(&values, &count));
    EXPECT_EQ(adopt(values, count), (std::vector<bool>{false, true}));
}

// The record is an int64, tag 73, while getInt32 expects 71. The stream is left at position 1,
// behind the tag, so a caller who wants to try another type must first seek back.
TEST(TaggedEncoding, AWrongTagConsumesItsByteAndLeavesTheOutput) {
    std::istringstream in(bytes("73 0100000000000000"));
    pak::KrUnpacker unpacker(&in);
    int32_t value = 42;
    EXPECT_FALSE(unpacker.getInt32(&value));
    EXPECT_EQ(value, 42);
    EXPECT_EQ(in.tellg(), 1);
}

TEST(TaggedEncoding, LargeArraysRoundTripOnEveryKindOfStream) {
    // 300000 doubles are 2400000 bytes of payload, large enough to exercise any reading in pieces.
    // Halves are exact in binary, so the vectors can be compared with ==.
    std::vector<double> values(300000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<double>(i) * 0.5 - 7.0;
    std::ostringstream out;
    pak::KrPacker packer(&out);
    packer.putDoubleArray(values.data(), static_cast<int32_t>(values.size()));

    std::istringstream seekable(out.str());
    parsertest::ForwardOnlyStream forwardOnly(out.str());
    // The two streams have different types, and the casts give the list the one element type it
    // needs.
    for (std::istream* in :
         {static_cast<std::istream*>(&seekable), static_cast<std::istream*>(&forwardOnly)}) {
        pak::KrUnpacker unpacker(in);
        double* read = nullptr;
        int32_t count = 0;
        ASSERT_TRUE(unpacker.getDoubleArray(&read, &count));
        EXPECT_EQ(adopt(read, count), values);
    }
}

// A section writer of the native result file puts a placeholder length, seeks back and puts the real
// one in place; its reader mixes raw reads, positions and gets on one file stream.
TEST(TaggedEncoding, PutsAndGetsWorkInPlaceOnAFile) {
    testkit::TempDir dir;
    const std::string path = dir.file("sections.bin");
    {
        // The inner scope closes the file, so its bytes are flushed before the reader opens it.
        // Binary mode keeps the platform from translating bytes that look like line ends.
        std::ofstream out(path, std::ios::binary);
        pak::KrPacker packer(&out);
        packer.putInt32(201);
        // Positions are right only if the packer passes its bytes to the stream at once. After the
        // first int32 (tag and 4 bytes) this is 5, and after the int64 the data starts at 14.
        const auto lengthAt = out.tellp();
        packer.putInt64(0);
        const auto dataAt = out.tellp();
        packer.putString("STEP 1");
        packer.putInt32(-201);
        const auto end = out.tellp();
        out.seekp(lengthAt);
        // An int64 takes 9 bytes whatever its value, so the real length covers the placeholder
        // exactly and leaves the data behind it alone.
        packer.putInt64(end - dataAt);
        // Without going back to the end, a following section would overwrite this one's data.
        out.seekp(end);
    }
    std::ifstream in(path, std::ios::binary);
    pak::KrUnpacker unpacker(&in);
    EXPECT_EQ(in.get(), 0x71) << "raw tag byte";
    int32_t code = 0;
    // Copies the payload straight into an int32_t, which gives 201 on a little-endian machine.
    in.read(reinterpret_cast<char*>(&code), 4);
    EXPECT_EQ(code, 201);
    int64_t length = 0;
    ASSERT_TRUE(unpacker.getInt64(&length));
    // The text takes 11 bytes (tag, four-byte length, six characters) and the closing int32 takes
    // 5. The length field does not count itself.
    EXPECT_EQ(length, 11 + 5);
    const auto dataAt = in.tellg();
    char* name = nullptr;
    ASSERT_TRUE(unpacker.getString(&name));
    std::unique_ptr<char[]> owned(name);
    EXPECT_STREQ(name, "STEP 1");
    int32_t end = 0;
    ASSERT_TRUE(unpacker.getInt32(&end));
    EXPECT_EQ(end, -201);
    // The get calls must not read ahead on the shared stream: the position has to move from 14 to
    // 30, exactly the 16 bytes announced.
    EXPECT_EQ(in.tellg() - dataAt, length);
}

// No bytes at all is a failure, unlike a stored count of 0, which succeeds with an empty array.
// The test fixes the pointer as null but does not check the count.
TEST(TaggedEncoding, AnEmptySetBlobIsNoRecord) {
    std::istringstream empty("");
    pak::KrUnpacker unpacker(&empty);
    int32_t* members = nullptr;
    int32_t count = 5;
    EXPECT_FALSE(unpacker.getInt32Array(&members, &count));
    EXPECT_EQ(members, nullptr);
}

} // namespace
