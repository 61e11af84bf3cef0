// Result files over plain descriptors: opened with O_NOFOLLOW after an lstat check, written through
// a buffer of our own so that the errno of a failed write is kept for the message.
#include <brtm/results/ResultFile.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brtm::fem::drv {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;
constexpr const char* kLinkRefused = "it is a symbolic link, which is never written through";

} // namespace

ResultFileBuffer::~ResultFileBuffer() {
    close();
}

void ResultFileBuffer::attach(int fd) {
    try {
        buffer_.resize(kBufferSize);
    } catch (...) {
        ::close(fd);
        throw;
    }
    fd_ = fd;
    failed_ = false;
    error_ = 0;
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

void ResultFileBuffer::fail(int error) {
    if (!failed_)
        error_ = error;
    failed_ = true;
}

bool ResultFileBuffer::writeBuffered() {
    const char* data = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    // After a failed write nothing more reaches the file: it would lie behind a gap.
    if (fd_ < 0 || failed_)
        return false;
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            fail(written < 0 ? errno : ENOSPC);
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

ResultFileBuffer::int_type ResultFileBuffer::overflow(int_type c) {
    if (!writeBuffered())
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int ResultFileBuffer::sync() {
    return writeBuffered() ? 0 : -1;
}

ResultFileBuffer::pos_type ResultFileBuffer::seekoff(off_type offset, std::ios_base::seekdir way,
                                                     std::ios_base::openmode which) {
    const pos_type failedSeek(off_type(-1));
    if (!(which & std::ios_base::out) || fd_ < 0)
        return failedSeek;
    // Telling the position needs no write: the file's offset and what is buffered.
    if (offset == 0 && way == std::ios_base::cur) {
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        return at < 0 ? failedSeek : pos_type(off_type(at) + (pptr() - pbase()));
    }
    if (!writeBuffered())
        return failedSeek;
    const int whence = way == std::ios_base::beg ? SEEK_SET : way == std::ios_base::cur ? SEEK_CUR : SEEK_END;
    const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (at < 0) {
        fail(errno);
        return failedSeek;
    }
    return pos_type(off_type(at));
}

ResultFileBuffer::pos_type ResultFileBuffer::seekpos(pos_type position, std::ios_base::openmode which) {
    return seekoff(off_type(position), std::ios_base::beg, which);
}

bool ResultFileBuffer::close() {
    if (fd_ < 0)
        return false;
    bool written = writeBuffered();
    // A file system that reports a lost write only when the file is closed (NFS) is heard here.
    if (::close(fd_) != 0 && errno != EINTR) {
        fail(errno);
        written = false;
    }
    fd_ = -1;
    return written && !failed_;
}

std::string ResultFileBuffer::failure() const {
    return failed_ ? std::string(std::strerror(error_)) : std::string();
}

ResultFile::ResultFile() : std::iostream(&buffer_) {}

ResultFile::~ResultFile() {
    close();
}

bool ResultFile::open(const std::string& path, int flags) {
    openFailure_.clear();
    if (is_open())
        return false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        openFailure_ = kLinkRefused;
        return false;
    }
    // O_NOFOLLOW keeps a link planted after the check from being followed; O_NONBLOCK keeps a FIFO
    // from holding the run until a reader comes.
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) {
        openFailure_ = errno == ELOOP ? kLinkRefused : std::strerror(errno);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    buffer_.attach(fd);
    clear();
    return true;
}

bool ResultFile::openForAppend(const std::string& path) {
    return open(path, O_RDWR | O_APPEND | O_CREAT);
}

bool ResultFile::createNew(const std::string& path) {
    return open(path, O_WRONLY | O_CREAT | O_EXCL);
}

bool ResultFile::openExisting(const std::string& path) {
    return open(path, O_RDWR);
}

bool ResultFile::close() {
    if (!is_open())
        return false;
    const bool closed = buffer_.close();
    if (!closed)
        setstate(std::ios_base::badbit);
    return closed;
}

long long ResultFile::size() const {
    struct stat info {};
    return is_open() && ::fstat(buffer_.fd(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

bool ResultFile::readAt(long long offset, char* bytes, std::size_t size) const {
    if (!is_open() || offset < 0)
        return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(buffer_.fd(), bytes + done, size - done, static_cast<off_t>(offset) + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool ResultFile::lastByte(char& byte) const {
    const long long length = size();
    return length > 0 && readAt(length - 1, &byte, 1);
}

std::string ResultFile::failure() const {
    return openFailure_.empty() ? buffer_.failure() : openFailure_;
}

} // namespace brtm::fem::drv
