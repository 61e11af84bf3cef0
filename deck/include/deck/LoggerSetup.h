// The logger set-up of the importer and the updater: the "DRIVER" logger, writing to the deck's
// ".log" file unless the program runs silent, and forwarding to the caller's log channel when one
// is given as name:size.
#pragma once

#include <optional>
#include <string>

class ILogger;

namespace plm::drv::abq {

// logBase: the path the ".log" file is named after, or none for no file. channel: name:size.
ILogger* setupLogger(const std::optional<std::string>& logBase, const std::optional<std::string>& channel);

// Sends what the channel forwarding still holds, waiting at most the timeout, and stops it: the
// program's last step. Events logged later reach the log file only.
void closeRemoteLog(int timeoutMs);

} // namespace plm::drv::abq
