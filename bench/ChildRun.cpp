// Timed child processes of the benchmarks.
#include "ChildRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

ChildRun runChild(const std::string& directory, const std::vector<std::string>& argv,
                  const std::string& input) {
    std::fflush(stdout);
    // Taken before the fork, so the time includes process creation and program loading.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Changing directory first makes a relative input path, and a relative program path,
        // resolve against the directory.
        if (::chdir(directory.c_str()) != 0)
            ::_exit(127);
        ::setenv("OMP_NUM_THREADS", "1", 1);
        const int in = ::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
        const int out = ::open("/dev/null", O_WRONLY);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        std::vector<char*> words;
        for (const std::string& word : argv)
            words.push_back(const_cast<char*>(word.c_str()));
        // execvp needs a null pointer after the last word; it returns only on failure, and the
        // child then exits with 127.
        words.push_back(nullptr);
        ::execvp(words[0], words.data());
        ::_exit(127);
    }
    int status = 0;
    // wait4 gives the usage of this child, so an earlier, larger child does not raise its peak.
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {seconds, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

ChildRun medianRun(std::vector<ChildRun> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const ChildRun& a, const ChildRun& b) { return a.seconds < b.seconds; });
    // Needs at least one run; with an even count it takes the slower of the two middle runs.
    return runs[runs.size() / 2];
}

std::string programDirectory() {
    std::string self(4096, '\0');
    // readlink adds no terminator, so the string is cut to the returned length, or to empty on
    // failure.
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    self.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return self.substr(0, self.rfind('/'));
}

} // namespace bench
