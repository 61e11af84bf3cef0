// Buffered raw-byte reading of a deck file with plain POSIX reads.
#include <deck/DeckStream.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plm::drv::abq {

namespace {
// Size of the file buffer. fill() needs it to be larger than its biggest request, which is 2
// bytes.
constexpr size_t kChunk = 64 * 1024;
}

DeckStream::~DeckStream() {
    close();
}

bool DeckStream::open(const std::string& path) {
    close();
    // O_NONBLOCK so that a FIFO given as a deck is refused below instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error_ = "not a regular file";
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // fd_ is set only once the file has passed the checks. After a failed open the stream stays as
    // close() left it, without a source.
    fd_ = fd;
    buffer_.resize(kChunk);
    sourceEnded_ = false;
    return true;
}

void DeckStream::openText(std::string text) {
    close();
    // close() has left sourceEnded_ true, so fill() does not try to read a descriptor: the text is
    // the whole input.
    buffer_.assign(text.begin(), text.end());
    filled_ = buffer_.size();
}

void DeckStream::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    position_ = filled_ = 0;
    sourceEnded_ = true;
    eof_ = readFailed_ = lineRefused_ = nulByteFound_ = false;
    error_.clear();
    skippedComments_.clear();
    dataLines_ = 0;
}

// Makes at least `wanted` unread bytes available when the source still has them.
bool DeckStream::fill(size_t wanted) {
    while (filled_ - position_ < wanted) {
        if (sourceEnded_)
            return false;
        // Unread bytes move to the front to make room. With 65536 bytes filled, position 65535 and
        // 2 wanted, one byte moves and up to 65535 are read behind it. Without the move, read
        // would be given no room and its 0 would look like the end of the file.
        if (position_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + position_, filled_ - position_);
            filled_ -= position_;
            position_ = 0;
        }
        const ssize_t got = ::read(fd_, buffer_.data() + filled_, buffer_.size() - filled_);
        if (got > 0) {
            filled_ += static_cast<size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            if (got < 0) {
                readFailed_ = true;
                error_ = std::strerror(errno);
            }
            sourceEnded_ = true;
        }
    }
    return true;
}

int DeckStream::peekSlow() {
    if (fill(1))
        return static_cast<unsigned char>(buffer_[position_]);
    eof_ = true;
    return kEnd;
}

// Leaves eof_ alone when there is no second byte, since the first may still be unread.
int DeckStream::peekSecond() {
    if (filled_ - position_ >= 2 || fill(2))
        return static_cast<unsigned char>(buffer_[position_ + 1]);
    return kEnd;
}

int DeckStream::getSlow() {
    if (fill(1))
        return static_cast<unsigned char>(buffer_[position_++]);
    eof_ = true;
    return kEnd;
}

// Empties the buffer and ends the source, so fill() fails from here on. The descriptor stays open
// until close().
void DeckStream::refuseLine() {
    lineRefused_ = true;
    eof_ = true;
    sourceEnded_ = true;
    position_ = filled_ = 0;
}

void DeckStream::refuseNulByte() {
    refuseLine();
    // refuseLine() has just set this flag; it is cleared so that only nulByteFound_ gives the
    // cause.
    lineRefused_ = false;
    nulByteFound_ = true;
}

} // namespace plm::drv::abq
