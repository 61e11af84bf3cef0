// Comparison without regard to case: ASCII letters only, absent texts ordered first.
#include <krSystem/NoCase.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

TEST(NoCase, EqualityFoldsAsciiLettersOnly) {
    EXPECT_TRUE(sys::equalsNoCase("Inlet_1", "INLET_1"));
    EXPECT_FALSE(sys::equalsNoCase("inlet", "inlets"));
    // Bytes above ASCII are compared as they are.
    EXPECT_FALSE(sys::equalsNoCase("\xc3\xa9", "\xc3\x89"));
    EXPECT_TRUE(sys::equalsNoCase(static_cast<const char*>(nullptr), nullptr));
    EXPECT_FALSE(sys::equalsNoCase(nullptr, ""));
    EXPECT_TRUE(sys::equalsNoCase(std::string("Abc"), "aBC"));
}

TEST(NoCase, OrdersAsALowerCasingStrcmpWithAbsentTextsFirst) {
    const sys::NoCaseLessNullFirst less;
    EXPECT_TRUE(less(nullptr, ""));
    EXPECT_FALSE(less("", nullptr));
    EXPECT_FALSE(less(nullptr, nullptr));
    EXPECT_FALSE(less("abc", "ABC"));
    EXPECT_FALSE(less("ABC", "abc"));
    EXPECT_TRUE(less("ab", "ABC"));
    EXPECT_TRUE(less("Abc", "abd"));
    // '_' lies between the upper- and lower-case letters in ASCII; letters compare as lower case.
    EXPECT_TRUE(less("A_", "aa"));
    // Bytes compare unsigned: a byte above ASCII comes after every letter.
    EXPECT_TRUE(less("z", "\xe9"));
    EXPECT_LT(sys::compareNoCase("Node", "nodes"), 0);
    EXPECT_EQ(sys::compareNoCase("NODE", "node"), 0);
}

TEST(NoCase, MapsFindKeysOfAnyCase) {
    std::map<std::string, int, sys::NoCaseLess> keys{{"Inp", 1}, {"CPUS", 2}};
    EXPECT_EQ(keys.find("inp")->second, 1);
    EXPECT_EQ(keys.find(std::string_view("cpus"))->second, 2);
    EXPECT_EQ(keys.count("sql"), 0u);
}
