// The main of a fuzz target in a build without libFuzzer: runs the target once on every file of the
// corpus folders (or files) named on the command line, so that the corpus is a plain test.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int replayFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int failures = 0;
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path target(argv[i]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(target)) {
            for (const auto& entry : std::filesystem::directory_iterator(target))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else {
            files.push_back(target);
        }
        for (const auto& file : files) {
            failures += replayFile(file);
            ++replayed;
        }
    }
    std::printf("replayed %d inputs\n", replayed);
    return failures == 0 && replayed > 0 ? 0 : 1;
}
