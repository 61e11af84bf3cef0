// Exports of the result driver plug-in, with unmangled names, and the pointer types under which a
// host that loads the plug-in with dlopen calls them. Nothing throws across these functions.
#pragma once

#include <resultDriver/Export.h>
#include <resultDriver/ICaeDriver.h>

#include <list>
#include <string>

class ICommand;
class ILogger;

extern "C" {
// A driver for the file named by the request's "filename", when "version" is "1.00" and
// "sourceType" is "rtm"; otherwise null, after an error event to the logger.
KR_RESULT_DRIVER_API cae::post::ICaeDriver* newCaeDriver(ICommand* request, ILogger* logger);
// Each appends one entry to the list: "1.00", "rtm" and "rtm".
KR_RESULT_DRIVER_API void listCaeVersions(std::list<std::string>& out);
KR_RESULT_DRIVER_API void listCaeViewerTypes(std::list<std::string>& out);
KR_RESULT_DRIVER_API void listCaeFileTypes(std::list<std::string>& out);
// Eight hexadecimal digits, and "3.02.0". Look them up on the plug-in's own handle.
KR_RESULT_DRIVER_API const char* krBuildId();
KR_RESULT_DRIVER_API const char* krLibVersion();
}

namespace cae::post {
using NewCaeDriverFunction = decltype(&newCaeDriver);
using ListFunction = decltype(&listCaeVersions);
using TextFunction = decltype(&krBuildId);
} // namespace cae::post
