// The fixed-width number format of the text result files: the documented texts, plus NaN,
// infinities, very large, negative zero and tiny values.
#include <brtm/results/FixedWidth.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace {

using brtm::fem::drv::fixedWidthText;

struct Case {
    double value;
    const char* text; // without the blanks that fill it to eight characters
};

const Case kCases[] = {
    {0.0, "0.0"},
    {1e-16, "0.0"},
    {3e-15, "3.-15"},
    {1e-9, "1.-9"},
    {1e-7, ".0000001"},
    {0.000123, ".000123"},
    {0.00012345, "1.2345-4"},
    {0.001, ".001"},
    {0.5, ".5"},
    {0.99999999, "1."},
    {1.5, "1.5"},
    {1234.5678, "1234.568"},
    {100000, "100000."},
    {999999.9, "999999.9"},
    {9999999.6, "10.+6"},
    {-1e-9, "-1.-9"},
    {-1.2345e-5, "-1.234-5"},
    {-0.00012, "-.00012"},
    {-0.005, "-.005"},
    {-0.05, "-.05"},
    {-0.1, "-0.1"},
    {-123.456, "-123.456"},
    {-123456.7, "-123457."},
    {-999999.6, "-10.+5"},
    {-1234567, "-1.235+6"},
    {12345678, "1.2346+7"},
    {1.5e10, "1.5+10"},
    {1234567.4, "1234567."},
    // Beyond the documented table: values the solver can meet in a broken-off step.
    {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    {std::numeric_limits<double>::infinity(), "Inf"},
    {-std::numeric_limits<double>::infinity(), "-Inf"},
    {1e300, "1.+300"},
    {-1e300, "-1.+300"},
    {std::numeric_limits<double>::max(), "1.8+308"},
    {-0.0, "0.0"},
    {-1e-16, "0.0"},
    {1e-300, "0.0"},
    {std::numeric_limits<double>::denorm_min(), "0.0"},
    {2.3e-15, "2.3-15"},
    {-2.3e-15, "-2.3-15"},
};

TEST(FixedWidth, WritesEachValueAsDocumentedFilledToEightCharacters) {
    for (const Case& c : kCases) {
        std::string expected = c.text;
        expected.resize(std::max<std::size_t>(8, expected.size()), ' ');
        EXPECT_EQ(fixedWidthText(c.value), expected) << "value " << c.value;
    }
}

TEST(FixedWidth, StreamFormIsTheSameText) {
    std::ostringstream out;
    brtm::fem::drv::writeFixedWidth(out, 1.5);
    brtm::fem::drv::writeFixedWidth(out, -1e-9);
    EXPECT_EQ(out.str(), "1.5     -1.-9   ");
}

} // namespace
