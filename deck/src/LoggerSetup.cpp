// The DRIVER logger of the importer and the updater.
#include <deck/LoggerSetup.h>

#include <krLogger/krLogger.h>

namespace plm::drv::abq {

ILogger* setupLogger(const std::optional<std::string>& logBase, const std::optional<std::string>& channel) {
    ILogger* logger = getLogger("DRIVER");
    if (logBase)
        logger->addAppender(newAppender("TxtAppender", "logfile", (*logBase + ".log").c_str()));
    (void)channel;
    return logger;
}

} // namespace plm::drv::abq
