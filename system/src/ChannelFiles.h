// The files of this process's live server channels, kept where a signal handler can remove them, and
// the removal of the files that a server which ended without cleaning up (a kill, a crash) left in
// the channel directory.
#pragma once

#include <string>

namespace sys {

// A slot that keeps the two paths for krRemoveChannelFiles; -1 when none is free or a path is too
// long (the files then go only with their channel).
int rememberChannelFiles(const std::string& socket, const std::string& lock) noexcept;
void forgetChannelFiles(int slot) noexcept;

// Removes the socket and the lock file of every channel in the directory whose lock file no server
// holds: its server has ended. A server being made that meets this takes its lock again.
void removeDeadChannelFiles(const std::string& directory);

} // namespace sys
