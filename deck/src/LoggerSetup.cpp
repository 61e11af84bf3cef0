// The DRIVER logger of the importer and the updater.
#include <deck/CommandLine.h>
#include <deck/LoggerSetup.h>
#include <deck/NumberText.h>
#include <deck/RemoteLogAppender.h>

#include <krLogger/krLogger.h>

#include <mutex>
#include <vector>

namespace plm::drv::abq {

namespace {
// The channel appenders, kept like the library's own appenders until the process ends: the logger
// holds them to its end.
struct RemoteAppenders {
    std::mutex mutex;
    std::vector<RemoteLogAppender*> appenders;
};

RemoteAppenders& remoteAppenders() {
    static RemoteAppenders* const kept = new RemoteAppenders;
    return *kept;
}
} // namespace

ILogger* setupLogger(const std::optional<std::string>& logBase, const std::optional<std::string>& channel) {
    ILogger* logger = getLogger("DRIVER");
    if (logBase)
        logger->addAppender(newAppender("TxtAppender", "logfile", (*logBase + ".log").c_str()));
    if (channel) {
        const std::vector<std::string> parts = splitString(*channel, ':');
        if (!parts.empty() && !parts[0].empty()) {
            auto* appender = new RemoteLogAppender(parts[0], parts.size() > 1 ? readInt32(parts[1]) : 0);
            {
                RemoteAppenders& kept = remoteAppenders();
                std::lock_guard lock(kept.mutex);
                kept.appenders.push_back(appender);
            }
            logger->addAppender(appender);
        }
    }
    return logger;
}

void closeRemoteLog(int timeoutMs) {
    RemoteAppenders& kept = remoteAppenders();
    std::lock_guard lock(kept.mutex);
    for (RemoteLogAppender* appender : kept.appenders)
        appender->close(timeoutMs);
}

} // namespace plm::drv::abq
