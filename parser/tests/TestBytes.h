// Helpers of the parser tests: bytes written as hex, and an input stream that can neither seek nor
// tell how much it holds (as a pipe), which the decoder must handle as well as a string stream.
#pragma once

#include <krParser/ICommand.h>
#include <krParser/IProperty.h>

#include <algorithm>
#include <cstdio>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>

namespace parsertest {

// Bytes from hex digits; blanks between them are ignored.
inline std::string bytes(const std::string& hex) {
    std::string out;
    std::string digits;
    for (char c : hex)
        if (c != ' ')
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return out;
}

inline std::string hex(const std::string& data) {
    std::string out;
    char digits[3];
    for (unsigned char c : data) {
        std::snprintf(digits, sizeof digits, "%02x", c);
        out += digits;
    }
    return out;
}

// "v", the int32 length and the characters, as hex.
inline std::string hexText(const std::string& text) {
    char length[9];
    std::snprintf(length, sizeof length, "%02x%02x%02x%02x", unsigned(text.size() & 0xFF),
                  unsigned((text.size() >> 8) & 0xFF), unsigned((text.size() >> 16) & 0xFF),
                  unsigned((text.size() >> 24) & 0xFF));
    return "76" + std::string(length) + hex(text);
}

// Hands out its bytes a few at a time and refuses every seek.
class ForwardOnlyBuffer : public std::streambuf {
public:
    explicit ForwardOnlyBuffer(std::string data, size_t piece = 7) : data_(std::move(data)), piece_(piece) {}

protected:
    int_type underflow() override {
        if (next_ >= data_.size())
            return traits_type::eof();
        const size_t n = std::min(piece_, data_.size() - next_);
        std::copy_n(data_.data() + next_, n, window_);
        next_ += n;
        setg(window_, window_, window_ + n);
        return traits_type::to_int_type(window_[0]);
    }

private:
    std::string data_;
    size_t piece_;
    size_t next_ = 0;
    char window_[64];
};

class ForwardOnlyStream : public std::istream {
public:
    explicit ForwardOnlyStream(std::string data) : std::istream(nullptr), buffer_(std::move(data)) {
        rdbuf(&buffer_);
    }

private:
    ForwardOnlyBuffer buffer_;
};

using CommandPtr = std::unique_ptr<ICommand>;
using PropertyPtr = std::unique_ptr<IProperty>;

} // namespace parsertest
