// Parsing of resultHost's words. Numbers are read without locale ('.' as decimal point) and must
// fill their word; every value is checked before a request is built from it.
#include "HostOptions.h"

#include <krParser/krParser.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <strings.h>

namespace resultHost {

// Option names, limits and argument counts are repeated here by hand; parseOption and parseOptions
// enforce them, so a change there needs one here.
const char* const usageText =
    "Usage: resultHost [--plugin PATH] [--digits N] COMMAND ...\n"
    "Inspects native result files (.rtm) through the result driver plug-in.\n"
    "\n"
    "Commands:\n"
    "  info                     the plug-in's version, build, and the versions and file types it takes\n"
    "  explore FILE             one entry per step and result of FILE, numbered, with the columns of its "
    "rows\n"
    "  values FILE RESULT       every value of RESULT as the plug-in delivers it to a receiver:\n"
    "                           point,step,frame,sub-point,column,value\n"
    "  table FILE RESULT [TABLE OPTIONS]\n"
    "                           the table of RESULT, one row per point and frame, as delimited text\n"
    "RESULT is a number of the explore list or the name it shows (\"STEP 1 - Pore Pressure\").\n"
    "\n"
    "Table options:\n"
    "  --range COLUMN:MIN:MAX   keep rows whose COLUMN lies in [MIN, MAX]; either bound may be left empty\n"
    "  --equal COLUMN=V[,V...]  keep rows whose COLUMN equals one of the values; FRAME times are stored\n"
    "                           in single precision, and a FRAME value matches the times that print as\n"
    "                           it (within half a unit of its last digit at --digits)\n"
    "  --or                     start another filter: a row is kept when one filter keeps it, and a filter\n"
    "                           keeps it when all its tests do\n"
    "  --aggregate OP:KEY[,KEY...]\n"
    "                           one row per key, keeping per value column the MINIMUM, MAXIMUM, ABSMINIMUM\n"
    "                           or ABSMAXIMUM\n"
    "  --max-rows N             row limit of the aggregator: without --aggregate the table keeps N + 1\n"
    "                           rows, with it N keys (rows of further keys are dropped); 0: no limit\n"
    "  --separator C            the column separator (default ',')\n"
    "\n"
    "Options:\n"
    "  --plugin PATH            the plug-in to load (default: lib/libresultDriver.so of the install tree)\n"
    "  --digits N               significant digits of printed numbers (default 6)\n"
    "\n"
    "Exit codes: 0 done, 1 wrong command line, 2 plug-in not loaded, 3 the file or the request failed\n"
    "(also when a damaged part was stepped over or the file is incomplete: what was read is printed),\n"
    "4 the file holds no such result.\n";

namespace {

// Accepts a word only if the number fills it: "12x" stops at the x, so last differs from end.
// Blanks in front, a leading plus sign and values out of range for T are refused as well. For
// double, from_chars also reads "inf" and "nan".
template <typename T> std::optional<T> parseNumber(const std::string& text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || last != end)
        return std::nullopt;
    return value;
}

// Keeps empty parts and returns at least one: "a,,b" gives "a", "" and "b", and an empty text
// gives one empty part.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

// Looks for the two colons from the right, so the column name may itself hold colons: "A:B:1:2" is
// column "A:B" from 1 to 2, and "X::5" is column "X" with just an upper bound.
bool parseRange(const std::string& text, PredicateOption& predicate, std::string& error) {
    const size_t second = text.rfind(':');
    // With the last colon at 0, second - 1 would wrap around to npos and the search would find the
    // same colon again.
    const size_t first =
        second == std::string::npos || second == 0 ? std::string::npos : text.rfind(':', second - 1);
    if (first == std::string::npos || first == 0) {
        error = "--range wants COLUMN:MIN:MAX, not '" + text + "'";
        return false;
    }
    predicate.range = true;
    predicate.column = text.substr(0, first);
    const std::string min = text.substr(first + 1, second - first - 1);
    const std::string max = text.substr(second + 1);
    if (!min.empty())
        predicate.min = parseNumber<double>(min);
    if (!max.empty())
        predicate.max = parseNumber<double>(max);
    // An unset bound has two causes, told apart by its text: empty means open, anything else means
    // it was no number. Two open bounds would test nothing and are refused.
    if ((!min.empty() && !predicate.min) || (!max.empty() && !predicate.max) ||
        (min.empty() && max.empty())) {
        error = "--range wants one or two numbers as bounds, not '" + text + "'";
        return false;
    }
    return true;
}

bool parseEqual(const std::string& text, PredicateOption& predicate, std::string& error) {
    // The first equals sign ends the column name, so a value may contain further ones.
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
        error = "--equal wants COLUMN=VALUE[,VALUE...], not '" + text + "'";
        return false;
    }
    predicate.column = text.substr(0, equals);
    // Values stay texts here; their type is chosen when the request is built, in newValueProperty
    // or, for FRAME, in frameWindow.
    predicate.values = split(text.substr(equals + 1), ',');
    return true;
}

bool parseAggregate(const std::string& text, HostOptions& options, std::string& error) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        error = "--aggregate wants OPERATOR:KEY[,KEY...], not '" + text + "'";
        return false;
    }
    options.aggregateOperator = text.substr(0, colon);
    options.keys = split(text.substr(colon + 1), ',');
    // Case is ignored in the comparison, but the operator is kept as typed. DUMMY is also what
    // buildTableRequest uses for a row limit without an operator. On an unknown name the options
    // are already filled in, and the false return ends the parsing.
    for (const char* known : {"MINIMUM", "MAXIMUM", "ABSMINIMUM", "ABSMAXIMUM", "DUMMY"})
        if (strcasecmp(options.aggregateOperator.c_str(), known) == 0)
            return true;
    error = "--aggregate knows MINIMUM, MAXIMUM, ABSMINIMUM, ABSMAXIMUM and DUMMY, not '" +
            options.aggregateOperator + "'";
    return false;
}

// The value of an option, which must follow it.
bool valueOf(const std::vector<std::string>& args, size_t& i, std::string& value, std::string& error) {
    if (i + 1 >= args.size()) {
        error = args[i] + " wants a value";
        return false;
    }
    // Moves i onto the value, so the loop of parseOptions goes on behind it. The word is taken
    // whatever it looks like, even if it starts with dashes.
    value = args[++i];
    return true;
}

bool parseOption(const std::vector<std::string>& args, size_t& i, HostOptions& options, std::string& error) {
    // Refers to the element and not to i, so it still names the option after valueOf has moved i.
    const std::string& name = args[i];
    // Handled before valueOf because it takes no value. It may leave an empty filter, for instance
    // as the last word; buildTableRequest skips those.
    if (name == "--or") {
        options.filters.emplace_back();
        return true;
    }
    std::string value;
    if (!valueOf(args, i, value, error))
        return false;
    if (name == "--plugin") {
        options.plugin = value;
    } else if (name == "--digits") {
        options.digits = parseNumber<int>(value);
        // 17 significant digits are enough to tell any two doubles apart.
        if (!options.digits || *options.digits < 1 || *options.digits > 17) {
            error = "--digits wants a number from 1 to 17";
            return false;
        }
    } else if (name == "--range" || name == "--equal") {
        PredicateOption predicate;
        if (!(name == "--range" ? parseRange(value, predicate, error) : parseEqual(value, predicate, error)))
            return false;
        // The first test opens the first filter, and later ones join the last. "--range A:1:
        // --equal B=2 --or --equal C=3" gives the filters {A, B} and {C}.
        if (options.filters.empty())
            options.filters.emplace_back();
        options.filters.back().push_back(predicate);
    } else if (name == "--aggregate") {
        return parseAggregate(value, options, error);
    } else if (name == "--max-rows") {
        options.maxRows = parseNumber<int32_t>(value);
        // 2147483648 does not fit an int32 and fails in parseNumber, while -1 parses and is caught
        // by the sign test. 0 is kept as a set value, distinct from no option.
        if (!options.maxRows || *options.maxRows < 0) {
            error = "--max-rows wants a number from 0 to 2147483647";
            return false;
        }
    } else if (name == "--separator") {
        // Counts bytes, so a character that takes several in UTF-8 is refused.
        if (value.size() != 1) {
            error = "--separator wants one character";
            return false;
        }
        options.separator = value[0];
    } else {
        error = "unknown option " + name;
        return false;
    }
    return true;
}

// Identity values: int32 when every one is an int32, else double when every one is a number, else
// texts; several values make a set.
IProperty* newValueProperty(const std::vector<std::string>& values) {
    // A list as long as values means that every value parsed as that type. "1,2" becomes an int32
    // set; "1,2.5" has one integer but two numbers and becomes a double set; "1,x" falls through
    // to texts. An integer too large for int32 counts as a double.
    std::vector<int32_t> integers;
    std::vector<double> numbers;
    for (const std::string& value : values) {
        if (const auto integer = parseNumber<int32_t>(value))
            integers.push_back(*integer);
        if (const auto number = parseNumber<double>(value))
            numbers.push_back(*number);
    }
    if (integers.size() == values.size())
        return values.size() == 1 ? newInt32Property("value", integers[0])
                                  : newInt32SetProperty("value", integers.size(), integers.data());
    if (numbers.size() == values.size())
        return values.size() == 1 ? newDoubleProperty("value", numbers[0])
                                  : newDoubleSetProperty("value", numbers.size(), numbers.data());
    std::vector<const char*> texts;
    for (const std::string& value : values)
        texts.push_back(value.c_str());
    return values.size() == 1 ? newStringProperty("value", texts[0])
                              : newStringSetProperty("value", texts.size(), texts.data());
}

ICommand* newPredicate(const PredicateOption& option) {
    ICommand* predicate = newCommand("PREDICATE", option.range ? "RANGE" : "IDENTITY");
    predicate->addProperty(newStringProperty("column", option.column.c_str()));
    if (option.range) {
        // An open side is sent as a missing property, not as an infinite bound.
        if (option.min)
            predicate->addProperty(newDoubleProperty("min", *option.min));
        if (option.max)
            predicate->addProperty(newDoubleProperty("max", *option.max));
    } else {
        predicate->addProperty(newValueProperty(option.values));
    }
    return predicate;
}

// Frame times are stored in single precision and printed with the digits of --digits, so the exact
// double of a printed time is almost never a stored one. A FRAME value matches the times within half
// a unit of its last printed digit, and at least the float nearest to it.
std::optional<PredicateOption> frameWindow(const std::string& text, int digits) {
    const auto value = parseNumber<double>(text);
    // No window for a text or for inf and nan; the caller then keeps the plain equality.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    PredicateOption window;
    window.range = true;
    window.column = "FRAME";
    double half = 0.0;
    // Zero has no logarithm, so its window stays at width 0 and matches exactly 0.
    if (*value != 0.0) {
        // The decimal place of the leading digit. For 12.5 at 6 digits it is 1, the last printed
        // digit stands for 10^(1 - 6 + 1) = 0.0001, and half of that is 0.00005.
        const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(*value))));
        half = 0.5 * std::pow(10.0, exponent - digits + 1);
        const float nearest = static_cast<float>(*value);
        // At many digits half a unit is narrower than the rounding to float: for 0.1 at 17 digits
        // it is about 5e-18, while the nearest float lies about 1.5e-9 away, so the window widens
        // to that. A value beyond the float range is left out, as an infinite distance would make
        // the window endless.
        if (std::isfinite(nearest))
            half = std::max(half, std::fabs(static_cast<double>(nearest) - *value));
    }
    window.min = *value - half;
    window.max = *value + half;
    return window;
}

bool isFrameEquality(const PredicateOption& test) {
    return !test.range && strcasecmp(test.column.c_str(), "FRAME") == 0;
}

// The tests of one filter as the driver gets them: each FRAME equality with numbers becomes one
// window per value, and a filter holding one is split into one filter per choice of windows (a row
// is kept when one filter keeps it, so the values still act as alternatives).
std::vector<std::vector<PredicateOption>> expandFrameEqualities(const std::vector<PredicateOption>& tests,
                                                                int digits) {
    // Starts with one empty filter, the seed of the product; with none, the loops below would have
    // nothing to extend and all tests would be lost.
    std::vector<std::vector<PredicateOption>> filters(1);
    for (const PredicateOption& test : tests) {
        std::vector<PredicateOption> choices;
        if (isFrameEquality(test)) {
            for (const std::string& value : test.values) {
                auto window = frameWindow(value, digits);
                if (!window) {
                    // One value without a window gives up the windows of the whole test, which
                    // then goes on unchanged as an equality on all its values.
                    choices.clear();
                    break;
                }
                // frameWindow writes FRAME in capitals; the spelling from the command line is put
                // back.
                window->column = test.column;
                choices.push_back(*window);
            }
        }
        if (choices.empty())
            choices.push_back(test);
        // Copies each filter so far once per choice. A test on A followed by FRAME=1,2 gives {A,
        // window of 1} and {A, window of 2}; two FRAME tests with 2 and 3 values give 6 filters,
        // so the count grows as a product.
        std::vector<std::vector<PredicateOption>> expanded;
        for (const auto& filter : filters) {
            for (const PredicateOption& choice : choices) {
                expanded.push_back(filter);
                expanded.back().push_back(choice);
            }
        }
        filters = std::move(expanded);
    }
    return filters;
}

} // namespace

// Options may stand before, between or after the words, so checks that need the command wait until
// all arguments are read. On false, error holds the message and options may be partly filled.
bool parseOptions(const std::vector<std::string>& args, HostOptions& options, std::string& error) {
    std::vector<std::string> words;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].starts_with("--")) {
            if (!parseOption(args, i, options, error))
                return false;
        } else {
            words.push_back(args[i]);
        }
    }
    if (words.empty()) {
        error = "no command given";
        return false;
    }
    options.command = words[0];
    // The number of words including the command itself, hence the wanted - 1 in the message below;
    // 0 marks an unknown command.
    const size_t wanted = options.command == "info"                                   ? 1
                          : options.command == "explore"                              ? 2
                          : options.command == "values" || options.command == "table" ? 3
                                                                                      : 0;
    if (wanted == 0) {
        error = "unknown command " + options.command;
        return false;
    }
    if (words.size() != wanted) {
        error = options.command + " wants " + std::to_string(wanted - 1) + " argument(s)";
        return false;
    }
    // maxRows is tested for being given, not for its value, so "--max-rows 0" counts as a table
    // option too.
    const bool tableOptions =
        !options.filters.empty() || !options.aggregateOperator.empty() || options.maxRows;
    if (tableOptions && options.command != "table") {
        error = "filters and aggregators belong to the table command";
        return false;
    }
    if (wanted > 1)
        options.file = words[1];
    if (wanted > 2)
        options.result = words[2];
    return true;
}

// Takes just the file from the options. The chosen result has no part in this request, and filters
// and aggregator are added by buildTableRequest.
std::unique_ptr<ICommand> buildDriverRequest(const HostOptions& options) {
    std::unique_ptr<ICommand> request(newCommand("CAE_REQUEST", nullptr));
    request->addProperty(newStringProperty("filename", options.file.c_str()));
    request->addProperty(newStringProperty("version", "1.00"));
    request->addProperty(newStringProperty("sourceType", "rtm"));
    return request;
}

// Works on a clone, so the description stays as it was and can serve again; it must not be null.
// Filters are added first, then at most one aggregator.
std::unique_ptr<ICommand> buildTableRequest(ICommand* description, const HostOptions& options) {
    std::unique_ptr<ICommand> request(description->clone());
    // The FRAME windows must be as wide as the rounding of the printed times, so they use the same
    // digits setting.
    const int digits = options.digits.value_or(defaultDigits);
    for (const auto& given : options.filters) {
        // An empty filter would pass every row and so undo the others.
        if (given.empty())
            continue;
        // One filter of the command line can become several FILTER children here, one per choice
        // of FRAME windows.
        for (const auto& tests : expandFrameEqualities(given, digits)) {
            ICommand* filter = newCommand("FILTER", nullptr);
            for (const PredicateOption& test : tests)
                filter->addChild(newPredicate(test));
            request->addChild(filter);
        }
    }
    // Either option alone calls for an aggregator: "--max-rows 10" by itself sends DUMMY with an
    // empty key set and maxRows 10. With neither, no aggregator is added.
    if (!options.aggregateOperator.empty() || options.maxRows) {
        ICommand* aggregator = newCommand("AGGREGATOR", nullptr);
        aggregator->addProperty(newStringProperty(
            "operator", options.aggregateOperator.empty() ? "DUMMY" : options.aggregateOperator.c_str()));
        // The pointers refer to the strings in options.keys, which must stay unchanged until the
        // property is built.
        std::vector<const char*> keys;
        for (const std::string& key : options.keys)
            keys.push_back(key.c_str());
        aggregator->addProperty(newStringSetProperty("keyword", keys.size(), keys.data()));
        // A given 0 is sent as 0, while without the option the property is left out.
        if (options.maxRows)
            aggregator->addProperty(newInt32Property("maxRows", *options.maxRows));
        request->addChild(aggregator);
    }
    return request;
}

} // namespace resultHost
