// The command-line map shared by the programs: cutting words at '=', case-insensitive keys, the first
// of equal keys; and the splitting of the channel text.
#include <deck/CommandLine.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks how command words become a key and value map, and how a text is split at a separator.
// Both work on fixed inputs and share nothing.
TEST(ArgumentMap, CutsWordsAndFindsKeysWithoutRegardToCase) {
    const std::vector<const char*> words{
        "/opt/a=b/fillSolver", "INP=model.bdk", "inp=other.bdk", "cpus=", "a=b=c", "silent", "x=y"};
    const plm::drv::abq::ArgumentMap map(int(words.size()), words.data());
    struct Lookup {
        const char* key;
        std::optional<std::string> value;
    };
    // The cut is at the first '=', so "a=b=c" gives key "a" with value "b=c". An empty value
    // differs from a missing key.
    const Lookup lookups[] = {
        {"inp", "model.bdk"}, {"Inp", "model.bdk"},       {"cpus", ""}, {"a", "b=c"}, {"silent", {}},
        {"missing", {}},      {"/opt/a", "b/fillSolver"}, {"X", "y"},
    };
    for (const auto& lookup : lookups)
        EXPECT_EQ(plm::drv::abq::findArgument(map, lookup.key), lookup.value) << lookup.key;
    // Seven words give six entries: "silent" has no '=', and both spellings of inp stay in.
    EXPECT_EQ(map.size(), 6u);
    EXPECT_STREQ(words[0], "/opt/a=b/fillSolver") << "the words stay whole";
}

TEST(SplitString, KeepsInnerEmptyPiecesOnly) {
    using plm::drv::abq::splitString;
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(splitString("brSqlDrv_1_2:8192", ':'), (Pieces{"brSqlDrv_1_2", "8192"}));
    // Only the empty piece after the last separator is dropped.
    EXPECT_EQ(splitString("a::b:", ':'), (Pieces{"a", "", "b"}));
    EXPECT_EQ(splitString("", ':'), Pieces{});
}

} // namespace
