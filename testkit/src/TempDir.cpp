// Temporary directories for tests, under $TMPDIR (or /tmp).
#include <testkit/TempDir.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace testkit {

// Creates the directory on construction and removes it on destruction. mkdtemp overwrites the X's
// in place, hence the writable, null-terminated buffer from which path_ is then taken.
TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/krtest-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = buffer.data();
}

TempDir::~TempDir() {
    // With an error_code remove_all reports failures there instead of throwing filesystem_error
    // out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const {
    return path_ + "/" + name;
}

} // namespace testkit
