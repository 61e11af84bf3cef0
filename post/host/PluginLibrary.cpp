// dlopen of the plug-in. RTLD_LOCAL keeps its symbols to itself; RTLD_NOW finds a missing symbol at
// load time rather than at the first call.
#include "PluginLibrary.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>

namespace resultHost {

// The handle is still null when load was never called or dlopen failed, so there is nothing to
// close then. Once it is closed, the function pointers and any object whose code lives in the
// plug-in are unusable.
PluginLibrary::~PluginLibrary() {
    if (handle_)
        dlclose(handle_);
}

template <typename Function> bool PluginLibrary::lookUp(const char* name, Function& function) {
    dlerror();
    // Function is deduced from the member passed in, so the cast takes its type from the header.
    // dlsym knows only the name and cannot check the signature.
    function = reinterpret_cast<Function>(dlsym(handle_, name));
    if (!function)
        error_ = "the plug-in " + path_ + " does not export " + name;
    return function != nullptr;
}

bool PluginLibrary::load(const std::string& path) {
    path_ = path;
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // dlerror clears its message when read and may return null, so it is called once and the
        // result kept.
        const char* reason = dlerror();
        error_ = "cannot load the plug-in " + path + ": " + (reason ? reason : "unknown error");
        return false;
    }
    // The chain stops at the first missing export, which is the one error() names; later pointers
    // stay null and the destructor closes the handle.
    return lookUp("newCaeDriver", newCaeDriver) && lookUp("listCaeVersions", listCaeVersions) &&
           lookUp("listCaeViewerTypes", listCaeViewerTypes) && lookUp("listCaeFileTypes", listCaeFileTypes) &&
           lookUp("krBuildId", krBuildId) && lookUp("krLibVersion", krLibVersion);
}

std::string defaultPluginPath() {
    std::filesystem::path root;
    const char* installPath = std::getenv("BRIO_RTM_PATH");
    if (installPath && *installPath) {
        root = installPath;
    } else {
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        // Two parent steps strip the program name and its directory: /opt/x/bin/resultHost gives
        // /opt/x. If the link cannot be read, the root is relative to the working directory.
        root = error ? std::filesystem::path("..") : self.parent_path().parent_path();
    }
    return (root / "lib" / "libresultDriver.so").string();
}

} // namespace resultHost
