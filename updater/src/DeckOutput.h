// One deck that the updater writes: the bytes go to a temporary file beside the target, which is
// put in place (renamed) only when the whole update has been written. Until then the target keeps
// its content, so a deck that is still to be read is never destroyed and a failed write leaves
// nothing half-written behind; an interrupt removes the temporary file too. A target that is a
// symbolic link is replaced by the written deck: the file it points to is never written.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace plm::drv::abq {

class TemporaryFile;

class DeckOutput {
public:
    explicit DeckOutput(std::string target);
    // Removes the temporary file unless it was committed.
    ~DeckOutput();
    DeckOutput(const DeckOutput&) = delete;
    DeckOutput& operator=(const DeckOutput&) = delete;

    // Creates the temporary file. False, with the reason in error(), when the target is neither a
    // regular file nor a symbolic link, or its directory cannot take the file.
    bool open();
    // The target is a symbolic link (known after open).
    bool replacesLink() const { return replacesLink_; }
    void write(std::string_view text);
    // The text and CR LF.
    void line(std::string_view text) {
        write(text);
        write("\r\n");
    }
    // Writes what is buffered and closes the file; false when any write failed.
    bool finish();
    // Renames the finished file onto the target.
    bool commit();
    // Removes the temporary file.
    void discard();

    const std::string& target() const { return target_; }
    const std::string& error() const { return error_; }

private:
    void flush();
    void fail(const char* what);

    std::string target_;
    std::unique_ptr<TemporaryFile> temporary_;
    int fd_ = -1;
    std::string buffer_;
    bool failed_ = false;
    bool replacesLink_ = false;
    std::string error_;
};

} // namespace plm::drv::abq
