// The DRIVER logger of the importer and the updater.
#include "NumberText.h"
#include "RemoteLogAppender.h"
#include <deck/CommandLine.h>
#include <deck/LoggerSetup.h>

#include <krLogger/krLogger.h>

#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace plm::drv::abq {

namespace {
// The channel appenders, kept like the library's own appenders until the process ends: the logger
// holds them to its end.
struct RemoteAppenders {
    std::mutex mutex;
    std::vector<std::unique_ptr<RemoteLogAppender>> appenders;
};

RemoteAppenders& remoteAppenders() {
    static RemoteAppenders* const kept = new RemoteAppenders;
    return *kept;
}
} // namespace

ILogger* setupLogger(const std::optional<std::string>& logBase, const std::optional<std::string>& channel) {
    ILogger* logger = getLogger("DRIVER");
    if (logBase) {
        const std::string logPath = *logBase + ".log";
        if (!logger->addAppender(newAppender("TxtAppender", "logfile", logPath.c_str())))
            std::cout << "WARNING: Cannot write the log file '" << logPath << "'." << std::endl;
    }
    if (channel) {
        const std::vector<std::string> parts = splitString(*channel, ':');
        if (!parts.empty() && !parts[0].empty()) {
            auto appender =
                std::make_unique<RemoteLogAppender>(parts[0], parts.size() > 1 ? readInt32(parts[1]) : 0);
            logger->addAppender(appender.get());
            RemoteAppenders& kept = remoteAppenders();
            std::lock_guard lock(kept.mutex);
            kept.appenders.push_back(std::move(appender));
        }
    }
    return logger;
}

void closeRemoteLog(int timeoutMs) {
    // The kept list is made on first use: one that cannot be made holds no appender to close.
    RemoteAppenders* made = nullptr;
    try {
        made = &remoteAppenders();
    } catch (const std::bad_alloc&) {
        return;
    }
    RemoteAppenders& kept = *made;
    std::lock_guard lock(kept.mutex);
    for (const auto& appender : kept.appenders)
        appender->close(timeoutMs);
}

} // namespace plm::drv::abq
