// Tests of the ten property kinds: types, counts, values by index, setValue and deep copies.
#include "TestBytes.h"

#include <krParser/krParser.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using parsertest::PropertyPtr;

namespace {

// One row per property kind, with the type number and element count expected from the object that
// make builds.
struct KindCase {
    const char* label;
    std::function<IProperty*()> make;
    int32_t kind;
    size_t count;
};

const double doubles[] = {1.5, -2.25};
const int32_t ints[] = {7, 8, 9};
// The value needs more than 32 bits, so narrowing would show. The cast comes before the shift
// because shifting a plain int by 40 is undefined.
const int64_t longs[] = {int64_t(1) << 40};
const bool bools[] = {true, false};
const char* const texts[] = {"one", nullptr, "three"};

// The kinds are given as plain numbers, not constants, because the same numbers are stored in
// packed records; renumbering them would change the format.
const KindCase kindCases[] = {
    {"double", [] { return newDoubleProperty("p", 1.5); }, 0, 1},
    {"int32", [] { return newInt32Property("p", -4); }, 1, 1},
    {"string", [] { return newStringProperty("p", "abc"); }, 2, 1},
    {"bool", [] { return newBoolProperty("p", true); }, 3, 1},
    {"doubleSet", [] { return newDoubleSetProperty("p", 2, doubles); }, 4, 2},
    {"int32Set", [] { return newInt32SetProperty("p", 3, ints); }, 5, 3},
    {"stringSet", [] { return newStringSetProperty("p", 3, texts); }, 6, 3},
    {"boolSet", [] { return newBoolSetProperty("p", 2, bools); }, 7, 2},
    {"int64", [] { return newInt64Property("p", int64_t(1) << 40); }, 8, 1},
    {"int64Set", [] { return newInt64SetProperty("p", 1, longs); }, 9, 1},
};

TEST(Property, KindsCountsAndIndexBounds) {
    for (const KindCase& c : kindCases) {
        SCOPED_TRACE(c.label);
        PropertyPtr property(c.make());
        ASSERT_TRUE(property);
        EXPECT_EQ(property->getType(), c.kind);
        EXPECT_EQ(property->count(), c.count);
        EXPECT_STREQ(property->name(), "p");
        // The count itself is the first index out of range.
        EXPECT_EQ(property->value(c.count), nullptr);
        // The source value is valid here, so the index alone must cause the refusal; the next line
        // turns this round, with a good index and a null value.
        EXPECT_FALSE(property->setValue(property->value(0), c.count));
        EXPECT_FALSE(property->setValue(nullptr, 0));
        PropertyPtr copy(property->clone());
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->getType(), c.kind);
        EXPECT_EQ(copy->count(), c.count);
    }
}

TEST(Property, ScalarValuesAndSetValue) {
    PropertyPtr d(newDoubleProperty("d", 1.5));
    const double newDouble = 3.25;
    EXPECT_EQ(*static_cast<const double*>(d->value(0)), 1.5);
    EXPECT_TRUE(d->setValue(&newDouble, 0));
    EXPECT_EQ(*static_cast<const double*>(d->value(0)), 3.25);

    PropertyPtr i(newInt64Property("i", -5));
    const int64_t newLong = int64_t(-1) << 50;
    EXPECT_TRUE(i->setValue(&newLong, 0));
    EXPECT_EQ(*static_cast<const int64_t*>(i->value(0)), newLong);

    // A single string made from null holds "", whereas a null element of a string set stays null.
    PropertyPtr s(newStringProperty("s", nullptr));
    EXPECT_STREQ(static_cast<const char*>(s->value(0)), "");
    EXPECT_TRUE(s->setValue("replaced", 0));
    EXPECT_STREQ(static_cast<const char*>(s->value(0)), "replaced");
}

// Values arrive through an untyped pointer, so a byte such as 2 can be passed in as a bool. It
// must be stored as 1, in a single property and in a set alike.
TEST(Property, BoolIsStoredAsZeroOrOne) {
    PropertyPtr b(newBoolProperty("b", false));
    const unsigned char two = 2;
    ASSERT_TRUE(b->setValue(&two, 0));
    unsigned char stored = 0xFF;
    // The byte is copied out rather than read as a bool, because reading a bool that holds
    // something other than 0 or 1 is undefined and could hide the error.
    std::memcpy(&stored, b->value(0), 1);
    EXPECT_EQ(stored, 1);

    PropertyPtr set(newBoolSetProperty("s", 2, nullptr));
    ASSERT_TRUE(set->setValue(&two, 1));
    std::memcpy(&stored, set->value(1), 1);
    EXPECT_EQ(stored, 1);
}

// A null array with a nonzero size is a valid way to make a set to be filled in later: numbers
// start at 0, bools at false and texts at null.
TEST(Property, SetsMadeWithoutValuesAreValueInitialised) {
    PropertyPtr d(newDoubleSetProperty("d", 3, nullptr));
    PropertyPtr i(newInt32SetProperty("i", 3, nullptr));
    PropertyPtr l(newInt64SetProperty("l", 3, nullptr));
    PropertyPtr b(newBoolSetProperty("b", 3, nullptr));
    PropertyPtr s(newStringSetProperty("s", 3, nullptr));
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(*static_cast<const double*>(d->value(k)), 0.0);
        EXPECT_EQ(*static_cast<const int32_t*>(i->value(k)), 0);
        EXPECT_EQ(*static_cast<const int64_t*>(l->value(k)), 0);
        EXPECT_FALSE(*static_cast<const bool*>(b->value(k)));
        EXPECT_EQ(s->value(k), nullptr);
    }
    const int32_t seven = 7;
    EXPECT_TRUE(i->setValue(&seven, 2));
    EXPECT_EQ(*static_cast<const int32_t*>(i->value(2)), 7);
}

TEST(Property, StringSetElementsAreTheTextsAndMayBeNull) {
    PropertyPtr set(newStringSetProperty("s", 3, texts));
    EXPECT_STREQ(static_cast<const char*>(set->value(0)), "one");
    EXPECT_EQ(set->value(1), nullptr);
    // The address must differ from the caller's, which shows that the set keeps its own copy of
    // the text.
    EXPECT_NE(set->value(0), texts[0]);
    // A null element can come from construction, but setValue refuses null, so an element cannot
    // be cleared this way.
    EXPECT_FALSE(set->setValue(nullptr, 1));
    EXPECT_TRUE(set->setValue("two", 1));
    // Cloned between the two changes: the copy must keep "two" after the original becomes
    // "changed", which fails if the texts are shared.
    PropertyPtr copy(set->clone());
    EXPECT_TRUE(set->setValue("changed", 1));
    EXPECT_STREQ(static_cast<const char*>(copy->value(1)), "two");
    EXPECT_STREQ(static_cast<const char*>(copy->value(2)), "three");
}

TEST(Property, NullNameIsEmpty) {
    PropertyPtr property(newInt32Property(nullptr, 1));
    ASSERT_NE(property->name(), nullptr);
    EXPECT_STREQ(property->name(), "");
}

// SIZE_MAX / 2 elements of 8 bytes need about four times SIZE_MAX bytes, a size that would wrap
// round if multiplied unchecked. The result must be null, not an exception or a block that is too
// small.
TEST(Property, ImpossibleSetSizeGivesNull) {
    EXPECT_EQ(newInt64SetProperty("huge", SIZE_MAX / 2, nullptr), nullptr);
    EXPECT_EQ(newStringSetProperty("huge", SIZE_MAX / 2, nullptr), nullptr);
}

} // namespace
