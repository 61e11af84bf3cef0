// The fixed-width number format. Texts are built in std::string of the size snprintf asks for, so
// a value of any magnitude (1e300 prints 300 digits in fixed form) is formatted without overflow.
#include <brtm/results/FixedWidth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace brtm::fem::drv {

namespace {

// Magnitudes below this print as "0.0"; 1e-14 still gets its exponent form, "1.-14".
constexpr double kZero = 2.220446049250313e-15;

// The fixed forms: below each bound (above, for negative values), the format of that range.
struct Range {
    double bound;
    const char* format;
};
// The rows must stay in ascending order, because the first bound above x decides. Each format
// fills eight columns: 123.4567 keeps four decimals. Below 1 the text has nine characters until
// stripZeros drops the leading zero.
constexpr Range kPositiveRanges[] = {{1.0, "%8.7lf"},      {10.0, "%8.6lf"},    {100.0, "%8.5lf"},
                                     {1000.0, "%8.4f"},    {10000.0, "%8.3lf"}, {100000.0, "%8.2lf"},
                                     {1000000.0, "%8.1lf"}};
// One decimal fewer than for a positive value of the same size, since the minus sign takes a
// column: -12.3456.
constexpr Range kNegativeRanges[] = {
    {-10.0, "%8.5lf"}, {-100.0, "%8.4lf"}, {-1000.0, "%8.3lf"}, {-10000.0, "%8.2lf"}, {-100000.0, "%8.1lf"}};

std::string print(const char* format, double x) {
    // The first call only measures; the second writes the text and its terminating null, hence
    // size + 1.
    const int length = std::snprintf(nullptr, 0, format, x);
    if (length <= 0)
        return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, x);
    return text;
}

std::string leftAligned(std::string text) {
    if (text.size() < 8)
        text.append(8 - text.size(), ' ');
    return text;
}

std::string trimFront(std::string text, const char* characters) {
    // Text made up of these characters alone gives npos, which min turns into the full length, so
    // the result is empty.
    text.erase(0, std::min(text.size(), text.find_first_not_of(characters)));
    return text;
}

std::string trimBack(std::string text, const char* characters) {
    const std::size_t last = text.find_last_not_of(characters);
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The value the exponent form stands for: an 'e' goes in front of its exponent sign.
double exponentValue(const std::string& form) {
    std::string text = form.substr(0, form.find(' '));
    const std::size_t sign = text.find_last_of("+-");
    // A sign at index 0 belongs to the number, not to the exponent: "-1.2-3" becomes "-1.2e-3".
    if (sign != std::string::npos && sign > 0)
        text.insert(sign, 1, 'e');
    return std::atof(text.c_str());
}

// F when it is short enough and reads back as the exponent form does, else the exponent form.
std::string fixedIfExact(const std::string& fixed, const std::string& exponent) {
    // Both texts are parsed, so the test compares what a reader would get. 0.00012 gives ".00012";
    // 0.00012345 would lose a digit in fixed form and becomes "1.2345-4".
    if (fixed.size() <= 8 && std::atof(fixed.c_str()) == exponentValue(exponent))
        return fixed;
    return exponent;
}

bool dotFits(const std::string& text) {
    const std::size_t dot = text.find('.');
    return dot != std::string::npos && dot < 8;
}

std::string positiveText(double x) {
    if (x < 5e-8)
        return compactExponent(x);
    if (x < 0.001) {
        const std::string fixed = stripZeros(print("%8.7lf", x));
        // A value that rounds to 0.0000000 is only "." after stripping and needs the exponent
        // form.
        return fixed == "." ? compactExponent(x) : fixedIfExact(fixed, compactExponent(x));
    }
    for (const auto& [bound, format] : kPositiveRanges)
        if (x < bound)
            return print(format, x);
    if (!dotFits(print("%8.1lf", x)))
        return compactExponent(x);
    // Rounding to a whole number first means the cut at eight characters drops only the final
    // zero: 1234567.8 gives "1234568.". Rounding can also add a digit: 9999999.7 becomes
    // 10000000.0, whose dot no longer fits, so it prints as "10.+6".
    const std::string rounded = print("%8.1lf", std::floor(x + 0.5));
    return dotFits(rounded) ? rounded.substr(0, 8) : compactExponent(x);
}

std::string negativeText(double x) {
    if (x > -5e-7)
        return compactExponent(x);
    if (x > -0.01) {
        const std::string exponent = compactExponent(x);
        // The length is tested with the leading zero still in place: "-0.0012" passes and becomes
        // "-.0012", while "-0.001234" has nine characters and gives way to "-1.234-3".
        const std::string chosen = fixedIfExact(stripZeros(print("%8.6lf", x)), exponent);
        return chosen == exponent ? exponent : replaceAll(chosen, "-0.", "-.");
    }
    if (x > -0.1)
        return replaceAll(print("%8.6lf", x), "-0.", "-.");
    for (const auto& [bound, format] : kNegativeRanges)
        if (x > bound)
            return print(format, x);
    if (!dotFits(print("%8.1lf", x)))
        return compactExponent(x);
    const std::string rounded = print("%8.1lf", std::floor(x + 0.5));
    return dotFits(rounded) ? rounded : compactExponent(x);
}

} // namespace

std::string stripZeros(std::string text) {
    text = trimFront(std::move(text), "0");
    // Trailing zeros of an exponent form belong to the exponent: stripping "1.5+10" would make it
    // "1.5+1". The search for a sign starts at 1 to skip the number's own.
    const bool exponent = text.find_first_of("eE") != std::string::npos ||
                          (text.size() > 1 && text.find_first_of("+-", 1) != std::string::npos);
    return exponent ? text : trimBack(std::move(text), "0");
}

std::string compactExponent(double x) {
    const std::string printed = print("%8.11e", x);
    const std::size_t e = printed.find('e');
    const std::string mantissa = printed.substr(0, e);
    // The exponent's digits without sign and leading zeros: empty for exponent 0.
    std::string digits =
        e == std::string::npos || e + 2 > printed.size() ? std::string() : printed.substr(e + 2);
    digits = trimFront(trimBack(trimFront(std::move(digits), "+-"), "+-"), "0");

    // First digit, dot, exponent sign, decimals and exponent digits add up to eight columns, with
    // one less decimal for a minus sign: 1234567890 gives "1.2346+9".
    const int decimals = (x < 0.0 ? 4 : 5) - static_cast<int>(digits.size());
    const std::string format = "%1." + std::to_string(decimals < 0 ? 0 : decimals) + "lf";
    std::string text = stripZeros(print(format.c_str(), std::atof(mantissa.c_str())));
    // The sign comes from the magnitude, not from the printed exponent. The callers here pass only
    // magnitudes below 0.01 or from 1e5 up.
    text += std::fabs(x) < 0.01 ? '-' : '+';
    return leftAligned(text + digits);
}

std::string fixedWidthText(double x) {
    if (std::isnan(x))
        return leftAligned("NaN");
    if (std::isinf(x))
        return leftAligned(x > 0 ? "Inf" : "-Inf");
    // Zero is answered before stripZeros, which would reduce "0.0" to a bare dot.
    if (std::fabs(x) < kZero)
        return leftAligned("0.0");
    return leftAligned(stripZeros(x > 0.0 ? positiveText(x) : negativeText(x)));
}

void writeFixedWidth(std::ostream& out, double x) {
    out << fixedWidthText(x);
}

} // namespace brtm::fem::drv
