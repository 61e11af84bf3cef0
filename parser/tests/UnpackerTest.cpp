// Hostile input for the tagged decoder: every truncation of valid records, counts far larger than
// the stream, negative counts and wrong tags, on a seekable and on a forward-only stream. Nothing
// may crash, allocate anything huge, or report success.
#include "TestBytes.h"

#include <krParser/pak/KrPacker.h>
#include <krParser/pak/KrUnpacker.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

using parsertest::bytes;

namespace {

// One get of each kind, reporting its result; the outputs are freed here.
struct Getter {
    const char* label;
    std::function<bool(pak::IUnpacker&)> get;
};

// The member pointer lets one body serve the six array gets. The count starts at -7 so that, after
// a failure, an untouched count can be told from one reset to 0; both are accepted, other numbers
// are not.
template <class T> bool getArrayWith(bool (pak::IUnpacker::*get)(T**, int32_t*), pak::IUnpacker& u) {
    T* values = nullptr;
    int32_t count = -7;
    const bool ok = (u.*get)(&values, &count);
    // Takes ownership before the checks, so an array handed out by a failing get is still freed.
    std::unique_ptr<T[]> owned(values);
    if (!ok) {
        EXPECT_EQ(values, nullptr);
        EXPECT_TRUE(count == 0 || count == -7) << "a failed get leaves no count behind";
    }
    return ok;
}

// The position in this table is shared: validRecord, the tags of EveryGetRefusesEveryOtherTag and
// the getter numbers of countCases follow it. An entry put in the middle shifts the later ones,
// and all three must move with it.
const Getter getters[] = {
    {"double",
     [](pak::IUnpacker& u) {
         double v;
         return u.getDouble(&v);
     }},
    {"float",
     [](pak::IUnpacker& u) {
         float v;
         return u.getFloat(&v);
     }},
    {"int64",
     [](pak::IUnpacker& u) {
         int64_t v;
         return u.getInt64(&v);
     }},
    {"int32",
     [](pak::IUnpacker& u) {
         int32_t v;
         return u.getInt32(&v);
     }},
    {"bool",
     [](pak::IUnpacker& u) {
         bool v;
         return u.getBool(&v);
     }},
    {"double array", [](pak::IUnpacker& u) { return getArrayWith(&pak::IUnpacker::getDoubleArray, u); }},
    {"float array", [](pak::IUnpacker& u) { return getArrayWith(&pak::IUnpacker::getFloatArray, u); }},
    {"int64 array", [](pak::IUnpacker& u) { return getArrayWith(&pak::IUnpacker::getInt64Array, u); }},
    {"int32 array", [](pak::IUnpacker& u) { return getArrayWith(&pak::IUnpacker::getInt32Array, u); }},
    {"bool array", [](pak::IUnpacker& u) { return getArrayWith(&pak::IUnpacker::getBoolArray, u); }},
    {"chars", [](pak::IUnpacker& u) { return getArrayWith(&pak::IUnpacker::getChars, u); }},
};

// A valid record for each getter above, in the same order.
std::string validRecord(size_t index) {
    const double d[] = {1.0, 2.0};
    const float f[] = {1.0f, 2.0f};
    const int64_t l[] = {1, 2};
    const int32_t i[] = {1, 2};
    const bool b[] = {true, false};
    std::ostringstream out;
    pak::KrPacker p(&out);
    // Just the chosen writer is called, so the stream holds a single record. The index is not
    // checked and must stay below 11.
    const std::function<void()> writers[] = {
        [&] { p.putDouble(1.0); },      [&] { p.putFloat(1.0f); },      [&] { p.putInt64(1); },
        [&] { p.putInt32(1); },         [&] { p.putBool(true); },       [&] { p.putDoubleArray(d, 2); },
        [&] { p.putFloatArray(f, 2); }, [&] { p.putInt64Array(l, 2); }, [&] { p.putInt32Array(i, 2); },
        [&] { p.putBoolArray(b, 2); },  [&] { p.putString("ab"); },
    };
    writers[index]();
    return out.str();
}

// Cuts to lengths from 0 to size - 1, the empty stream included: the int32 record 71 01000000 is
// tried with 0 to 4 bytes. The uncut record must then decode, which shows that the failures came
// from the cut and not from a bad record.
template <class Stream> void expectEveryTruncationFails() {
    for (size_t g = 0; g < std::size(getters); ++g) {
        const std::string record = validRecord(g);
        for (size_t cut = 0; cut < record.size(); ++cut) {
            SCOPED_TRACE(std::string(getters[g].label) + " cut at " + std::to_string(cut));
            // A new stream per cut, since error bits left by a failed read would make later gets
            // fail whatever the data.
            Stream in(record.substr(0, cut));
            pak::KrUnpacker unpacker(&in);
            EXPECT_FALSE(getters[g].get(unpacker));
        }
        Stream whole(record);
        pak::KrUnpacker unpacker(&whole);
        EXPECT_TRUE(getters[g].get(unpacker)) << getters[g].label;
    }
}

TEST(HostileInput, EveryTruncationFailsOnASeekableStream) {
    expectEveryTruncationFails<std::istringstream>();
}

TEST(HostileInput, EveryTruncationFailsOnAForwardOnlyStream) {
    expectEveryTruncationFails<parsertest::ForwardOnlyStream>();
}

struct CountCase {
    const char* label;
    size_t getter;
    // Tag, count in little-endian order, then a few payload bytes or none. 00000010 is 0x10000000
    // or 2^28, which at 8 bytes per value makes 2^31 bytes, one more than a signed 32-bit size can
    // hold; 00000080 is the lowest int32.
    const char* hex;
};

// Counts that no stream here can hold: refused before anything that size is allocated.
const CountCase countCases[] = {
    {"int32 array of 2^31-1", 8, "77 ffffff7f 01000000"},
    {"double array of 2^31-1", 5, "78 ffffff7f"},
    {"int64 array of 2^28", 7, "79 00000010 0000000000000000"},
    {"bool array of 2^31-1", 9, "75 ffffff7f 01"},
    {"chars of 2^31-1", 10, "76 ffffff7f 6162"},
    {"negative array count", 8, "77 ffffffff"},
    {"negative length", 10, "76 00000080"},
};

template <class Stream> void expectHugeCountsFail() {
    for (const CountCase& c : countCases) {
        SCOPED_TRACE(c.label);
        Stream in(bytes(c.hex));
        pak::KrUnpacker unpacker(&in);
        EXPECT_FALSE(getters[c.getter].get(unpacker));
    }
}

TEST(HostileInput, HugeAndNegativeCountsFailOnASeekableStream) {
    expectHugeCountsFail<std::istringstream>();
}

TEST(HostileInput, HugeAndNegativeCountsFailOnAForwardOnlyStream) {
    expectHugeCountsFail<parsertest::ForwardOnlyStream>();
}

TEST(HostileInput, ARefusedCountLeavesTheStreamPositionForTheCaller) {
    std::istringstream in(bytes("77 ffffff7f 01000000"));
    pak::KrUnpacker unpacker(&in);
    int32_t* values = nullptr;
    int32_t count = 0;
    EXPECT_FALSE(unpacker.getInt32Array(&values, &count));
    // Tag and count take 1 + 4 bytes, so the position is 5 with the payload unread. An attempt to
    // read the missing values would have met the end of the stream and cleared good().
    EXPECT_TRUE(in.good());
    EXPECT_EQ(in.tellg(), 5);
}

TEST(HostileInput, EveryGetRefusesEveryOtherTag) {
    // Same order as getters: tags[t] belongs to validRecord(t), and t == g is the one matching
    // pair, which is skipped.
    const unsigned char tags[] = {0x72, 0x91, 0x73, 0x71, 0x70, 0x78, 0x92, 0x79, 0x77, 0x75, 0x76};
    for (size_t g = 0; g < std::size(getters); ++g)
        for (size_t t = 0; t < std::size(tags); ++t) {
            if (t == g)
                continue;
            SCOPED_TRACE(std::string(getters[g].label) + " given tag " + std::to_string(tags[t]));
            std::string record = validRecord(t);
            std::istringstream in(record);
            pak::KrUnpacker unpacker(&in);
            EXPECT_FALSE(getters[g].get(unpacker));
            // A wrong tag costs its own byte and nothing more; the payload stays unread.
            EXPECT_EQ(in.tellg(), 1);
        }
}

TEST(HostileInput, NullOutputsAreRefusedWithoutReading) {
    // The record is a valid int32, so the null output is the sole reason to refuse it, and
    // position 0 shows that outputs are tested before the tag is read.
    std::istringstream in(bytes("71 01000000"));
    pak::KrUnpacker unpacker(&in);
    EXPECT_FALSE(unpacker.getInt32(nullptr));
    int32_t* values = nullptr;
    EXPECT_FALSE(unpacker.getInt32Array(&values, nullptr));
    EXPECT_EQ(in.tellg(), 0);
    pak::KrUnpacker noStream(nullptr);
    int32_t value = 0;
    EXPECT_FALSE(noStream.getInt32(&value));
}

} // namespace
