// The file a result writer writes: a stream over a descriptor that is opened without following a
// symbolic link (a link planted where a result file belongs is refused, never written through), and
// that keeps the reason of its first failure (a full disk, a refused file) for the run's log.
#pragma once

#include <cstddef>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

namespace brtm::fem::drv {

class ResultFileBuffer final : public std::streambuf {
public:
    ResultFileBuffer() = default;
    ~ResultFileBuffer() override;
    ResultFileBuffer(const ResultFileBuffer&) = delete;
    ResultFileBuffer& operator=(const ResultFileBuffer&) = delete;

    // Takes the descriptor; the buffer is made here.
    void attach(int fd);
    // Writes what is buffered and closes; false when that or an earlier write failed.
    bool close();
    int fd() const { return fd_; }
    bool failed() const { return failed_; }
    // strerror of the first failed write; empty when none failed.
    std::string failure() const;

protected:
    int_type overflow(int_type c) override;
    int sync() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    bool writeBuffered();
    void fail(int error);

    int fd_ = -1;
    bool failed_ = false;
    int error_ = 0; // errno of the first failure, kept past close
    std::vector<char> buffer_;
};

class ResultFile final : public std::iostream {
public:
    ResultFile();
    ~ResultFile() override;

    // Opens for writing at the end (and reading, for lastByte), creating a missing file (the text
    // files).
    bool openForAppend(const std::string& path);
    // Creates the file, which must not exist yet (O_EXCL).
    bool createNew(const std::string& path);
    // Opens an existing file for reading and writing in place.
    bool openExisting(const std::string& path);

    bool is_open() const { return buffer_.fd() >= 0; }
    // Writes what is buffered and closes; false when a write failed since open or the close failed.
    bool close();
    // The last byte of the file as it is on disk; false when it is empty or cannot be read.
    bool lastByte(char& byte) const;
    // Reads size bytes at the offset without moving the write position.
    bool readAt(long long offset, char* bytes, std::size_t size) const;
    // The size on disk; -1 when not open.
    long long size() const;
    // Why the file could not be opened or written, for a message; empty when nothing failed.
    std::string failure() const;

private:
    bool open(const std::string& path, int flags);

    ResultFileBuffer buffer_;
    std::string openFailure_;
};

} // namespace brtm::fem::drv
