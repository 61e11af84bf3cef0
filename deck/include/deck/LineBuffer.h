// The one line buffer that the run loop shares with every reader and card parser: the kept
// characters of the line last read, NUL-terminated. It doubles when full and is reused for every
// line, so reading allocates nothing per line; a line may not pass a fixed limit.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace plm::drv::abq {

class LineBuffer {
public:
    static constexpr size_t kInitialCapacity = size_t{1} << 20;
    static constexpr size_t kMaxLength = size_t{1} << 30;

    explicit LineBuffer(size_t initialCapacity = kInitialCapacity, size_t maxLength = kMaxLength);

    void clear() { size_ = 0; }
    // Stores one character; false (nothing stored) when the line would pass the limit or the
    // buffer cannot grow.
    bool append(char c) {
        if (size_ + 1 >= capacity_ && !grow())
            return false;
        data_[size_++] = c;
        return true;
    }

    // Stores a run of characters; false (nothing stored) as append.
    bool append(const char* run, size_t count) {
        while (size_ + count >= capacity_)
            if (!grow())
                return false;
        std::memcpy(data_.get() + size_, run, count);
        size_ += count;
        return true;
    }

    const char* text() const {
        data_[size_] = '\0';
        return data_.get();
    }
    std::string_view view() const { return {data_.get(), size_}; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    char back() const { return size_ ? data_[size_ - 1] : '\0'; }
    size_t maxLength() const { return maxLength_; }

private:
    bool grow();

    std::unique_ptr<char[]> data_;
    size_t capacity_;
    size_t size_ = 0;
    size_t maxLength_;
};

} // namespace plm::drv::abq
