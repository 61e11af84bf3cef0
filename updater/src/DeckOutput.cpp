// Buffered writing of an output deck into a temporary file and its rename into place.
#include "DeckOutput.h"

#include <brtm/PathHelpers.h>
#include <deck/InterruptCleanup.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace plm::drv::abq {

namespace {
// The buffer is written out once it holds this much, so many short lines share one system call.
constexpr size_t kFlushSize = 64 * 1024;

// The permissions a newly created file gets; mkstemp itself gives 0600.
mode_t newFileMode() {
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}
} // namespace

DeckOutput::DeckOutput(std::string target) : target_(std::move(target)) {}

DeckOutput::~DeckOutput() {
    discard();
}

bool DeckOutput::open() {
    struct stat status {};
    // lstat looks at a link itself, not at what it points to. A target that does not exist passes.
    if (::lstat(target_.c_str(), &status) == 0) {
        replacesLink_ = S_ISLNK(status.st_mode);
        if (!S_ISREG(status.st_mode) && !replacesLink_) {
            error_ = "not a regular file";
            return false;
        }
    }
    // The temporary file shares the target's directory because rename cannot cross file systems.
    std::string directory = brtm::directoryOf(target_);
    if (directory.empty())
        directory = "/";
    int error = 0;
    temporary_ = TemporaryFile::createUnique(directory + "/.deckUpdater.XXXXXX", fd_, error);
    if (!temporary_) {
        error_ = std::strerror(error);
        return false;
    }
    ::fchmod(fd_, newFileMode());
    // Text is appended before the size is tested, so the buffer can pass the threshold by one
    // text.
    buffer_.reserve(kFlushSize * 2);
    return true;
}

void DeckOutput::write(std::string_view text) {
    // Text after a failure is dropped; the caller learns of it from finish().
    if (fd_ < 0 || failed_)
        return;
    buffer_.append(text);
    if (buffer_.size() >= kFlushSize)
        flush();
}

void DeckOutput::flush() {
    const char* data = buffer_.data();
    size_t left = buffer_.size();
    while (left > 0 && !failed_) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        // Zero bytes written counts as a failure, since retrying could loop forever.
        if (written <= 0) {
            fail(written < 0 ? std::strerror(errno) : "nothing written");
            break;
        }
        // A write may take only part of the data; the loop goes on with the rest.
        data += written;
        left -= static_cast<size_t>(written);
    }
    buffer_.clear();
}

void DeckOutput::fail(const char* what) {
    // The first reason is kept, as later failures may only follow from it.
    if (!failed_)
        error_ = what;
    failed_ = true;
}

bool DeckOutput::finish() {
    if (fd_ < 0)
        return false;
    flush();
    if (::close(fd_) != 0)
        fail(std::strerror(errno));
    // Cleared even when close fails, so that discard() does not close the descriptor again.
    fd_ = -1;
    // A finished deck waits for the commit of the whole update: it keeps no buffer meanwhile.
    std::string().swap(buffer_);
    return !failed_;
}

bool DeckOutput::commit() {
    // Needs a successful finish() first: an open or failed deck never reaches the target.
    if (!temporary_ || failed_ || fd_ >= 0)
        return false;
    if (::rename(temporary_->path().c_str(), target_.c_str()) != 0) {
        fail(std::strerror(errno));
        return false;
    }
    // Called before the reset, which would otherwise remove the file.
    temporary_->keep();
    temporary_.reset();
    return true;
}

void DeckOutput::discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    temporary_.reset();
}

} // namespace plm::drv::abq
