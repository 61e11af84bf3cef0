// What an interrupted update must not leave behind: the hidden temporary files of the decks it writes
// and the directories it made for them. While they are watched, SIGINT and SIGTERM remove them
// (the files first, then the directories, the last made first) and then end the process as the
// signal would have. A signal that the process was started to ignore stays ignored.
#pragma once

#include <csignal>
#include <string>

namespace plm::drv::abq::interrupt {

void watchFile(const std::string& path);
void unwatchFile(const std::string& path);
void watchDirectory(const std::string& path);
void unwatchDirectory(const std::string& path);

// Holds SIGINT and SIGTERM back while it lives: a file or directory made and then watched within
// its life is never left behind by a signal that comes in between.
class Deferred {
public:
    Deferred();
    ~Deferred();
    Deferred(const Deferred&) = delete;
    Deferred& operator=(const Deferred&) = delete;

private:
    sigset_t previous_;
};

} // namespace plm::drv::abq::interrupt
