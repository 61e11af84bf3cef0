// Appenders write events somewhere (a file, the console); filters decide which events an appender
// writes. The library's own appenders and filters live until the process ends and are never freed
// by their users; a program may implement ILogAppender itself and then owns its object.
#pragma once

#include <krLogger/Export.h>

class ILogEvent;

class KR_LOGGER_API ILogFilter {
public:
    virtual ~ILogFilter();
    virtual bool accepts(const ILogEvent& event) = 0;
};

class KR_LOGGER_API ILogAppender {
public:
    virtual ~ILogAppender();
    // Writes and flushes one event (unless a filter refuses it); thread-safe.
    virtual void write(const ILogEvent& event) = 0;
    virtual void setOption(int value) = 0;
    // The filter is not owned.
    virtual void addFilter(ILogFilter* filter) = 0;
};
