// File and console appenders and the line layout they share.
#include "Appenders.h"

#include <krLogger/ILogEvent.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace krlog {

namespace {
// Each tag is seven characters wide, so the texts after it line up in the file. Any level other
// than 0 and 1, a negative one included, is tagged as an error.
const char* levelTag(int level) {
    switch (level) {
    case 0:
        return "INFO   ";
    case 1:
        return "WARNING";
    default:
        return "ERROR  ";
    }
}

// Gives local time to the second; the cast drops the fraction. localtime_r fills the caller's own
// struct, which matters because two appenders hold different mutexes and can format at the same
// moment.
std::string timeStamp(double seconds) {
    const time_t whole = static_cast<time_t>(seconds);
    struct tm parts {};
    localtime_r(&whole, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &parts);
    return buffer;
}
} // namespace

// A null text becomes an empty one, so the line still ends in a newline. In the console layout a
// level of 0 or below gets no prefix.
std::string formatLine(const ILogEvent& event, int layout) {
    const char* text = event.text() ? event.text() : "";
    std::string line;
    if (layout == ConsoleLayout) {
        if (event.level() == 1)
            line = "WARNING: ";
        else if (event.level() >= 2)
            line = "ERROR: ";
    } else {
        line = timeStamp(event.time()) + "  " + levelTag(event.level()) + "  ";
    }
    line += text;
    line += '\n';
    return line;
}

// Never throws: a line that finds no memory for its text is lost, the caller goes on.
void AppenderBase::write(const ILogEvent& event) {
    // Held through filtering, formatting and writing, so lines of one appender cannot mix and
    // setOption cannot change the layout halfway. A filter's accepts runs under this lock and must
    // not call back into the same appender.
    std::lock_guard lock(mutex_);
    for (ILogFilter* filter : filters_)
        if (!filter->accepts(event))
            return;
    try {
        writeLine(formatLine(event, layout_));
    } catch (const std::bad_alloc&) {
    }
}

void AppenderBase::setOption(int value) {
    std::lock_guard lock(mutex_);
    layout_ = value;
}

void AppenderBase::addFilter(ILogFilter* filter) {
    if (!filter)
        return;
    std::lock_guard lock(mutex_);
    filters_.push_back(filter);
}

FileAppender* FileAppender::open(const char* path) {
    if (!path || !*path)
        return nullptr;
    // Creates a missing file but no missing directory. O_CLOEXEC keeps the descriptor out of
    // programs this process executes.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    return new FileAppender(fd);
}

FileAppender::~FileAppender() {
    ::close(fd_);
}

void FileAppender::writeLine(const std::string& line) {
    // O_APPEND: each line lands whole at the end, even with another writer on the file.
    const char* data = line.data();
    size_t left = line.size();
    // write may take only part of the data: if 60 of 100 bytes go out, the next pass sends the
    // remaining 40. An interrupted call is repeated; any other failure gives up the rest of the
    // line without a report.
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        left -= static_cast<size_t>(written);
    }
}

void ConsoleAppender::writeLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    // When stdout is a pipe or a file it is fully buffered, so without the flush lines would wait
    // in memory.
    std::fflush(stdout);
}

} // namespace krlog
