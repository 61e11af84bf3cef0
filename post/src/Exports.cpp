// The plug-in's exported functions. Nothing throws out of them.
#include "BrioRtmDriver.h"
#include "RequestValues.h"
#include <krSystem/NoCase.h>

#include <resultDriver/ResultDriver.h>

#include <krLogger/krLogger.h>
#include <krParser/krParser.h>

#include <cstring>
#include <exception>

namespace {

template <typename Append> void appendEntry(Append append) {
    try {
        append();
    } catch (const std::exception&) {
        // The host's list stays as it was.
    }
}

} // namespace

extern "C" {

// A driver without a logger could not report a single failure, so none is made.
cae::post::ICaeDriver* newCaeDriver(ICommand* request, ILogger* logger) {
    if (!logger)
        return nullptr;
    try {
        const char* fileName = cae::post::textProperty(request, "filename");
        const char* version = cae::post::textProperty(request, "version");
        const char* sourceType = cae::post::textProperty(request, "sourceType");
        if (fileName && version && std::strcmp(version, "1.00") == 0 && sourceType &&
            sys::equalsNoCase(sourceType, "rtm"))
            return new cae::post::brtm::BrioRtmDriver(logger, fileName);
    } catch (const std::exception&) {
    }
    cae::post::report(
        logger, newEventFrm(2, "Unable to create BrioRtm driver. 'version' or 'sourceType' not supported"));
    return nullptr;
}

void listCaeVersions(std::list<std::string>& out) {
    appendEntry([&] { out.emplace_back("1.00"); });
}

void listCaeViewerTypes(std::list<std::string>& out) {
    appendEntry([&] { out.emplace_back("rtm"); });
}

void listCaeFileTypes(std::list<std::string>& out) {
    appendEntry([&] { out.emplace_back("rtm"); });
}

const char* krBuildId() {
    return KR_BUILD_ID;
}

const char* krLibVersion() {
    return "3.02.0";
}
}
