// The plug-in's exported functions. Nothing throws out of them.
#include "BrioRtmDriver.h"
#include "NoCase.h"

#include <resultDriver/ResultDriver.h>

#include <krLogger/krLogger.h>
#include <krParser/krParser.h>

#include <cstring>
#include <exception>

namespace {

const char* textOf(ICommand* request, const char* name) {
    IProperty* property = request ? request->property(name, 0, false) : nullptr;
    return property && property->getType() == DATA_KIND_STRING ? static_cast<const char*>(property->value(0))
                                                               : nullptr;
}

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
        const char* fileName = textOf(request, "filename");
        const char* version = textOf(request, "version");
        const char* sourceType = textOf(request, "sourceType");
        if (fileName && version && std::strcmp(version, "1.00") == 0 && sourceType &&
            cae::post::equalNoCase(sourceType, "rtm"))
            return new cae::post::brtm::BrioRtmDriver(logger, fileName);
    } catch (const std::exception&) {
    }
    if (ILogEvent* event =
            newEventFrm(2, "Unable to create BrioRtm driver. 'version' or 'sourceType' not supported"))
        logger->logAndDispose(event);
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
