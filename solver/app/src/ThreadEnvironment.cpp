// The thread environment of a run, from its command line.
#include "ThreadEnvironment.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace brtm {

int parseThreadCount(const char* text) {
    if (!text || !*text)
        return 0;
    errno = 0;
    char* end = nullptr;
    const long count = std::strtol(text, &end, 10);
    if (*end != '\0' || errno == ERANGE || count < 1 || count > INT_MAX)
        return 0;
    return int(count);
}

namespace {

// The value (all the text after the first '=') of the first word whose key (the text before it) is
// "cpus", or null when that word has no '=' or there is none: the rule of the command-line map.
const char* cpusValue(int argc, const char* const* argv) {
    for (int i = 0; i < argc; ++i) {
        const char* word = argv[i];
        if (!word)
            continue;
        const char* equals = std::strchr(word, '=');
        const std::size_t keyLength = equals ? std::size_t(equals - word) : std::strlen(word);
        if (keyLength == 4 && strncasecmp(word, "cpus", 4) == 0)
            return equals ? equals + 1 : nullptr;
    }
    return nullptr;
}

// The value of NAME in the environment, or null.
const char* lookUp(const char* const* envp, const char* name) {
    const std::size_t length = std::strlen(name);
    for (; envp && *envp; ++envp)
        if (std::strncmp(*envp, name, length) == 0 && (*envp)[length] == '=')
            return *envp + length + 1;
    return nullptr;
}

ThreadSetting setting(const char* name, const char* value, bool overwrite) {
    ThreadSetting s{name, {}, overwrite};
    std::snprintf(s.value, sizeof s.value, "%s", value);
    return s;
}

} // namespace

std::size_t threadSettings(int argc, const char* const* argv, ThreadSetting (&out)[kThreadSettingCount]) {
    std::size_t count = 0;
    if (const int threads = parseThreadCount(cpusValue(argc, argv)); threads > 0) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", threads);
        // OMP_THREAD_LIMIT also bounds the teams that ask for a size of their own (CHOLMOD's).
        out[count++] = setting("OMP_NUM_THREADS", text, true);
        out[count++] = setting("OMP_THREAD_LIMIT", text, true);
        out[count++] = setting("OPENBLAS_NUM_THREADS", text, true);
    }
    out[count++] = setting("OMP_WAIT_POLICY", "PASSIVE", false);
    // 2^4 cycles of yielding before an idle OpenBLAS worker waits on its condition variable.
    out[count++] = setting("OPENBLAS_THREAD_TIMEOUT", "4", false);
    return count;
}

bool lacksThreadSettings(const char* const* envp, const ThreadSetting* settings, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        const char* value = lookUp(envp, settings[k].name);
        if (!value || (settings[k].overwrite && std::strcmp(value, settings[k].value) != 0))
            return true;
    }
    return false;
}

void restartWithThreadSettings(char** argv, char** envp, const ThreadSetting* settings, std::size_t count) {
    std::size_t entries = 0;
    while (envp && envp[entries])
        ++entries;
    char** environment = static_cast<char**>(std::malloc((entries + count + 1) * sizeof(char*)));
    if (!environment)
        return;
    std::size_t used = 0;
    const auto settingOf = [&](const char* entry) -> const ThreadSetting* {
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t length = std::strlen(settings[k].name);
            if (std::strncmp(entry, settings[k].name, length) == 0 && entry[length] == '=')
                return &settings[k];
        }
        return nullptr;
    };
    // The user's variables stay, except those the settings replace.
    for (std::size_t i = 0; i < entries; ++i)
        if (const ThreadSetting* s = settingOf(envp[i]); !s || !s->overwrite)
            environment[used++] = envp[i];
    for (std::size_t k = 0; k < count; ++k) {
        if (!settings[k].overwrite && lookUp(envp, settings[k].name))
            continue;
        const std::size_t size = std::strlen(settings[k].name) + std::strlen(settings[k].value) + 2;
        char* entry = static_cast<char*>(std::malloc(size));
        if (!entry)
            return;
        std::snprintf(entry, size, "%s=%s", settings[k].name, settings[k].value);
        environment[used++] = entry;
    }
    environment[used] = nullptr;
    // The program's own file under its own name (exec of /proc/self/exe would name the process
    // "exe"); the link itself when it cannot be read.
    static char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) {
        path[length] = '\0';
        execve(path, argv, environment);
    }
    execve("/proc/self/exe", argv, environment);
}

} // namespace brtm
