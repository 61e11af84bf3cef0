// The library's appenders: "TxtAppender" appends lines to a file, "StdAppender" writes to standard
// output. Each event is formatted into one line and written and flushed at once, so no event waits
// in a buffer when the process ends, whichever way it ends.
#pragma once

#include <krLogger/ILogAppender.h>

#include <mutex>
#include <string>
#include <vector>

namespace krlog {

// The integer option is a layout: ConsoleLayout writes the bare text, with "WARNING: " or "ERROR: "
// before warnings and errors; any other value writes a time stamp and the level before the text.
constexpr int ConsoleLayout = 16;

std::string formatLine(const ILogEvent& event, int layout);

class AppenderBase : public ILogAppender {
public:
    void write(const ILogEvent& event) final;
    void setOption(int value) final;
    void addFilter(ILogFilter* filter) final;

protected:
    explicit AppenderBase(int layout) : layout_(layout) {}
    virtual void writeLine(const std::string& line) = 0;

private:
    std::mutex mutex_;
    std::vector<ILogFilter*> filters_;
    int layout_;
};

class FileAppender final : public AppenderBase {
public:
    // Null when the file cannot be opened.
    static FileAppender* open(const char* path);
    ~FileAppender() override;

private:
    explicit FileAppender(int fd) : AppenderBase(0), fd_(fd) {}
    void writeLine(const std::string& line) override;
    int fd_;
};

class ConsoleAppender final : public AppenderBase {
public:
    ConsoleAppender() : AppenderBase(ConsoleLayout) {}

private:
    void writeLine(const std::string& line) override;
};

} // namespace krlog
