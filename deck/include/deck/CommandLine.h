// The command line of the solver, the importer and the updater: words of the form key=value, read
// into a map whose keys compare without regard to case. Every word, the first included, is cut at
// its first "=": the key is the text before it, the value all the text after it, so a path that
// holds "=" (a run directory "run=1") reaches the program whole; a word without "=" is a key without
// a value; the first of two equal keys counts.
#pragma once

#include <krSystem/NoCase.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plm::drv::abq {

class ArgumentMap {
public:
    // The words are copied before they are cut; the caller's stay whole.
    ArgumentMap(int argc, const char* const* argv);

    // True when the key is present, with or without a value.
    bool contains(std::string_view key) const { return entries_.find(key) != entries_.end(); }
    const std::optional<std::string>* entry(std::string_view key) const;
    // Number of distinct keys, the program path's included.
    size_t size() const { return entries_.size(); }

private:
    std::map<std::string, std::optional<std::string>, sys::NoCaseLess> entries_;
};

// The value of the key, or none when the key is absent or has no value ("inp=" has the empty value).
std::optional<std::string> findArgument(const ArgumentMap& arguments, std::string_view key);

// The pieces of the text cut at the separator, in order: empty pieces between two separators are
// kept, a trailing separator adds no piece, an empty text gives none.
std::vector<std::string> splitString(std::string_view text, char separator);

} // namespace plm::drv::abq
