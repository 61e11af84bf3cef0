// The event-name prefixes of a handler or a connection, ordered by length (shorter first), then
// byte by byte, and the test of an event name against them.
#pragma once

#include <set>
#include <string>

namespace sys::eventbus {

struct PrefixOrder {
    bool operator()(const std::string& left, const std::string& right) const {
        return left.size() != right.size() ? left.size() < right.size() : left < right;
    }
};

using PrefixSet = std::set<std::string, PrefixOrder>;
using PrefixCounts = std::multiset<std::string, PrefixOrder>;

// True when some prefix is a leading part of the name.
inline bool eventPrefixMatches(const char* eventName, const PrefixSet& prefixes) {
    const std::string name = eventName;
    for (const auto& prefix : prefixes)
        if (name.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

} // namespace sys::eventbus
