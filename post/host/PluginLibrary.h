// The result driver plug-in loaded with dlopen, and its exports looked up on its own handle (so that
// krBuildId and krLibVersion answer for the plug-in, not for a library it links).
#pragma once

#include <resultDriver/ResultDriver.h>

#include <string>

namespace resultHost {

class PluginLibrary {
public:
    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // False, with the reason in error(), when the file cannot be loaded or lacks an export.
    bool load(const std::string& path);
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

    cae::post::NewCaeDriverFunction newCaeDriver = nullptr;
    cae::post::ListFunction listCaeVersions = nullptr;
    cae::post::ListFunction listCaeViewerTypes = nullptr;
    cae::post::ListFunction listCaeFileTypes = nullptr;
    cae::post::TextFunction krBuildId = nullptr;
    cae::post::TextFunction krLibVersion = nullptr;

private:
    template <typename Function> bool lookUp(const char* name, Function& function);

    void* handle_ = nullptr;
    std::string path_;
    std::string error_;
};

// The plug-in of the install tree: lib/libresultDriver.so under BRIO_RTM_PATH when it is set and not
// empty, else under the parent of this program's own directory.
std::string defaultPluginPath();

} // namespace resultHost
