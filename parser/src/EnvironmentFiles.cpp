// Environments read from files of flat ASCII command text.
#include "Command.h"

#include <krParser/krParser.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The text of a regular file; nothing when the path names anything else (a directory opens for
// reading on Linux and reads as empty) or cannot be read. A FIFO is not waited for.
class OpenFile {
public:
    explicit OpenFile(const char* path) : fd_(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~OpenFile() {
        if (fd_ >= 0)
            close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

std::optional<std::string> regularFileText(const char* path) {
    const OpenFile file(path);
    const int fd = file.fd();
    if (fd < 0)
        return std::nullopt;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0)
            return text;
        if (got < 0 && errno != EINTR)
            return std::nullopt;
        if (got > 0)
            text.append(buffer, static_cast<size_t>(got));
    }
}

// The top-level commands of the file under a root without kind, or null when the path is not a
// regular file that can be read, or no flat ASCII pre-parser can be made.
std::unique_ptr<Command> readTopLevelCommands(const char* path) {
    if (!path)
        return nullptr;
    std::optional<std::string> text = regularFileText(path);
    if (!text)
        return nullptr;
    std::istringstream in(std::move(*text));
    std::unique_ptr<IPreParser> parser(newPreParser("flatAscii", nullptr));
    if (!parser)
        return nullptr;
    auto root = std::make_unique<Command>(nullptr, nullptr);
    parser->parseInto(&in, root.get());
    return root;
}

} // namespace

extern "C" sys::IEnvironment* newEnvironmentFromFile(const char* path) {
    try {
        std::unique_ptr<Command> root = readTopLevelCommands(path);
        return root ? newEnvironmentFromCmd(root.get()) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

extern "C" bool addEnvironmentFromFile(const char* path, sys::IEnvironment* env) {
    try {
        if (!env)
            return false;
        std::unique_ptr<Command> root = readTopLevelCommands(path);
        if (!root)
            return false;
        bool applied = true;
        for (size_t i = 0; i < root->childCount(); ++i)
            if (ICommand* command = root->childAt(i); command->kind())
                applied = env->apply(command) && applied;
        return applied;
    } catch (...) {
        return false;
    }
}
