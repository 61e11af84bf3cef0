// The command line as a map from key to value, keys compared without regard to case. Each word is
// cut at its '=' signs: the key is the text before the first, the value the text after the last; a
// word without '=' is a key without a value. The first of two equal keys wins.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace brtm {

struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

class ArgumentMap {
public:
    // Every word is copied before it is cut, so the caller's words stay whole.
    ArgumentMap(int argc, const char* const* argv);

    // The value, or nothing when the key is absent or has no value (a word that ends with '='
    // gives an empty value, which is a value).
    std::optional<std::string> find(std::string_view key) const;
    size_t size() const { return entries_.size(); }

private:
    std::map<std::string, std::optional<std::string>, CaseInsensitiveLess> entries_;
};

} // namespace brtm
