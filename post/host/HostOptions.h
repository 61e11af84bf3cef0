// The command line of resultHost, and the request commands built from it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ICommand;

namespace resultHost {

extern const char* const usageText;
// Significant digits of printed numbers without --digits (the stream's default).
constexpr int defaultDigits = 6;

// One test of a row filter: a range (--range) or an identity (--equal).
struct PredicateOption {
    bool range = false;
    std::string column;
    std::optional<double> min;
    std::optional<double> max;
    std::vector<std::string> values;
};

struct HostOptions {
    std::string command; // info, explore, values or table
    std::string file;
    std::string result; // a number of the explore list, or a description's name
    std::string plugin;
    // Each inner list is one filter (all its tests must pass); a row passes when one filter does.
    std::vector<std::vector<PredicateOption>> filters;
    std::string aggregateOperator;
    std::vector<std::string> keys;
    std::optional<int32_t> maxRows;
    char separator = ',';
    std::optional<int> digits;
};

// False, with the reason, for a command line that resultHost does not take.
bool parseOptions(const std::vector<std::string>& args, HostOptions& options, std::string& error);

// The request of newCaeDriver for the file.
std::unique_ptr<ICommand> buildDriverRequest(const HostOptions& options);
// A copy of the description with the filters and the aggregator of the options.
std::unique_ptr<ICommand> buildTableRequest(ICommand* description, const HostOptions& options);

} // namespace resultHost
