// Gives fillSolver its thread environment before any shared library starts. libgomp and OpenBLAS
// read theirs in their own initialisers, which the dynamic loader runs before the program's
// constructors and before main; only the program's .preinit_array runs earlier (the loader calls
// it first, with argc, argv and envp). A setenv there does not last: the C library's own
// initialiser, which runs next, resets the environment to the array the program started with. So
// when the command line asks for settings that the environment lacks, the program starts itself
// again at this point, with the same arguments and the settings added; the second start finds them
// and goes on. Nothing has been initialised yet, so the restart costs only the loading.
#include "ThreadEnvironment.h"

namespace {

void setThreadEnvironmentEarly(int argc, char** argv, char** envp) {
    brtm::ThreadSetting settings[brtm::kThreadSettingCount];
    const std::size_t count = brtm::threadSettings(argc, argv, settings);
    if (brtm::lacksThreadSettings(envp, settings, count))
        brtm::restartWithThreadSettings(argv, envp, settings, count);
}

using PreinitEntry = void (*)(int, char**, char**);
[[gnu::used, gnu::section(".preinit_array")]] const PreinitEntry threadEnvironmentEntry =
    &setThreadEnvironmentEarly;

} // namespace
