// The byte reader under every deck reader: raw bytes from a file (or a text, for tests and the
// fuzzer) through one buffer, with a look at the next two bytes and an end-of-file flag that the
// line readers set and test. A read error or a refused line ends the input; nothing ever spins.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plm::drv::abq {

class DeckStream {
public:
    static constexpr int kEnd = -1;

    DeckStream() = default;
    ~DeckStream();
    DeckStream(const DeckStream&) = delete;
    DeckStream& operator=(const DeckStream&) = delete;

    // Opens a regular file for reading; false (with the reason in error()) when it cannot be.
    bool open(const std::string& path);
    // Reads the given bytes instead of a file.
    void openText(std::string text);
    void close();

    // The next byte (0..255) without consuming it, or kEnd; at the end the end-of-file flag is set.
    int peek() {
        if (position_ < filled_)
            return static_cast<unsigned char>(buffer_[position_]);
        return peekSlow();
    }
    // The byte after the next one, or kEnd; consumes nothing and leaves the flag alone.
    int peekSecond();
    // The next byte, consumed, or kEnd; at the end the end-of-file flag is set.
    int get() {
        if (position_ < filled_)
            return static_cast<unsigned char>(buffer_[position_++]);
        return getSlow();
    }

    // The bytes readable without another read of the file (refilling when none are left); empty at
    // the end of the input, which it does not flag. skip consumes some of them.
    std::string_view buffered() {
        if (position_ == filled_ && !fill(1))
            return {};
        return {buffer_.data() + position_, filled_ - position_};
    }
    void skip(size_t count) { position_ += count; }

    bool eof() const { return eof_; }
    void setEof() { eof_ = true; }

    // A read of the file failed: the input ended there.
    bool readFailed() const { return readFailed_; }
    // A line passed the line buffer's limit: the input ended there.
    bool lineRefused() const { return lineRefused_; }
    void refuseLine();
    // A data or card line held a NUL byte, which would cut its items short: the input ended there.
    bool nulByteFound() const { return nulByteFound_; }
    void refuseNulByte();

    const std::string& error() const { return error_; }

    // Comment lines that the card readers step over, kept (when asked) for a copy of the deck that
    // must not lose them; taken in the order they were met, each with the number of data lines the
    // card readers met before it since the comments were last taken, so that a copy can put it back
    // between the same data lines.
    struct SkippedComment {
        std::string text;
        size_t dataLinesBefore;
    };
    void keepSkippedComments(bool keep) { keepSkippedComments_ = keep; }
    bool keepsSkippedComments() const { return keepSkippedComments_; }
    void addSkippedComment(std::string line) { skippedComments_.push_back({std::move(line), dataLines_}); }
    void countDataLine() { ++dataLines_; }
    std::vector<SkippedComment> takeSkippedComments() {
        dataLines_ = 0;
        return std::exchange(skippedComments_, {});
    }

private:
    bool fill(size_t wanted);
    int peekSlow();
    int getSlow();

    int fd_ = -1;
    std::vector<char> buffer_;
    size_t position_ = 0;
    size_t filled_ = 0;
    bool sourceEnded_ = true;
    bool eof_ = false;
    bool readFailed_ = false;
    bool lineRefused_ = false;
    bool nulByteFound_ = false;
    std::string error_;
    bool keepSkippedComments_ = false;
    std::vector<SkippedComment> skippedComments_;
    size_t dataLines_ = 0;
};

} // namespace plm::drv::abq
