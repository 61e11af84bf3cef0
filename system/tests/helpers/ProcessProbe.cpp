// A child program for the process tests. It writes its words, its environment and its working
// directory to the file "probe-report" in its working directory (complete once the file exists),
// then does what its words ask:
//   fork      starts a grandchild in its process group that sleeps, and reports "grandchild:<pid>"
//   sleep=N   sleeps N seconds
//   exit=N    exits with N (after the sleep)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

extern char** environ;

namespace {

int valueOf(int argc, char** argv, const char* key, int otherwise) {
    const size_t length = std::strlen(key);
    for (int i = 0; i < argc; ++i)
        if (std::strncmp(argv[i], key, length) == 0)
            return std::atoi(argv[i] + length);
    return otherwise;
}

bool has(int argc, char** argv, const char* word) {
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], word) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    pid_t grandchild = 0;
    if (has(argc, argv, "fork")) {
        grandchild = fork();
        if (grandchild == 0) {
            sleep(60);
            _exit(0);
        }
    }
    FILE* report = std::fopen("probe-report.part", "w");
    if (!report)
        return 3;
    for (int i = 0; i < argc; ++i)
        std::fprintf(report, "arg:%s\n", argv[i]);
    for (char** entry = environ; *entry; ++entry)
        std::fprintf(report, "env:%s\n", *entry);
    char directory[4096];
    if (getcwd(directory, sizeof directory))
        std::fprintf(report, "cwd:%s\n", directory);
    if (grandchild > 0)
        std::fprintf(report, "grandchild:%d\n", static_cast<int>(grandchild));
    std::fclose(report);
    std::rename("probe-report.part", "probe-report");
    sleep(static_cast<unsigned>(valueOf(argc, argv, "sleep=", 0)));
    return valueOf(argc, argv, "exit=", 0);
}
