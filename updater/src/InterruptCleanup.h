// What an interrupted update must not leave behind: the hidden temporary files of the decks it writes
// and the directories it made for them. While they are watched, SIGINT and SIGTERM remove them
// (the files first, then the directories, the last made first) and then end the process as the
// signal would have. A signal that the process was started to ignore stays ignored.
#pragma once

#include <string>

namespace plm::drv::abq::interrupt {

void watchFile(const std::string& path);
void unwatchFile(const std::string& path);
void watchDirectory(const std::string& path);
void unwatchDirectory(const std::string& path);

} // namespace plm::drv::abq::interrupt
