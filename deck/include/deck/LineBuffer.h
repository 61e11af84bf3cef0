// The one line buffer that the run loop shares with every reader and card parser: the kept
// characters of the line last read, always NUL-terminated. It grows by doubling and is reused for
// every line, so reading allocates nothing per line; a line may not pass a fixed limit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plm::drv::abq {

class LineBuffer {
public:
    static constexpr size_t kInitialCapacity = size_t{1} << 20;
    static constexpr size_t kMaxLength = size_t{1} << 30;

    explicit LineBuffer(size_t initialCapacity = kInitialCapacity, size_t maxLength = kMaxLength)
        : maxLength_(maxLength) {
        text_.reserve(initialCapacity);
    }

    void clear() { text_.clear(); }
    // Stores one character; false (nothing stored) when the line would pass the limit.
    bool append(char c) {
        if (text_.size() >= maxLength_)
            return false;
        text_.push_back(c);
        return true;
    }

    const char* text() const { return text_.c_str(); }
    std::string_view view() const { return text_; }
    size_t size() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    char back() const { return text_.empty() ? '\0' : text_.back(); }
    size_t maxLength() const { return maxLength_; }

private:
    std::string text_;
    size_t maxLength_;
};

} // namespace plm::drv::abq
