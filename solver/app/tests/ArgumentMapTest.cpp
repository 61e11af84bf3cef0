// The command-line map: cutting words at '=', case-insensitive keys, the first of equal keys.
#include "ArgumentMap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ArgumentMap, CutsWordsAndFindsKeysWithoutRegardToCase) {
    const std::vector<const char*> words{"/opt/a=b/fillSolver", "INP=model.bdk", "inp=other.bdk", "cpus=",
                                         "a=b=c",               "silent",        "x=y"};
    const brtm::ArgumentMap map(int(words.size()), words.data());
    struct Lookup {
        const char* key;
        std::optional<std::string> value;
    };
    // A key that is present with nothing after its '=' yields an empty string ("cpus"), while a
    // word without '=' yields no value, just like a key that is missing.
    const Lookup lookups[] = {
        {"inp", "model.bdk"}, {"Inp", "model.bdk"},           {"cpus", ""},           {"a", "c"},
        {"silent", {}},       {"missing", {}},                {"/opt/a", "b/fillSolver"}, {"X", "y"},
    };
    for (const auto& lookup : lookups)
        EXPECT_EQ(map.find(lookup.key), lookup.value) << lookup.key;
    // Seven words give six entries, because "inp=other.bdk" repeats the key of "INP=model.bdk";
    // "silent" still counts as one.
    EXPECT_EQ(map.size(), 6u);
    EXPECT_STREQ(words[0], "/opt/a=b/fillSolver") << "the words stay whole";
}

} // namespace
