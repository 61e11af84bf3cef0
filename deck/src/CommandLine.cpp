// Command-line words and the splitting of the channel text.
#include <deck/CommandLine.h>

namespace plm::drv::abq {

// Splits command-line words into keys and values, and delimited text into pieces. A word is cut at
// its first '=', so "a=b=c" has the key "a" and the value "b=c"; a word without one is a key with
// no value.
ArgumentMap::ArgumentMap(int argc, const char* const* argv) {
    for (int i = 0; i < argc; ++i) {
        const std::string_view word = argv[i] ? argv[i] : "";
        const size_t first = word.find('=');
        if (first == std::string_view::npos)
            entries_.emplace(std::string(word), std::nullopt);
        else
            entries_.emplace(std::string(word.substr(0, first)), std::string(word.substr(first + 1)));
    }
}

const std::optional<std::string>* ArgumentMap::entry(std::string_view key) const {
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
}

// A missing key and a key without a value both give nullopt; entry tells them apart.
std::optional<std::string> findArgument(const ArgumentMap& arguments, std::string_view key) {
    const std::optional<std::string>* value = arguments.entry(key);
    return value ? *value : std::nullopt;
}

std::vector<std::string> splitString(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // Empty pieces between separators are kept, but a final separator adds none: "a,,b," gives
    // "a", "" and "b".
    while (start < text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

} // namespace plm::drv::abq
