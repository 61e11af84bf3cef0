// A named logger: it takes events and hands them to its appenders.
#pragma once

#include <krLogger/Export.h>

class ILogAppender;
class ILogEvent;

class KR_LOGGER_API ILogger {
public:
    virtual ~ILogger();
    virtual const char* name() const = 0;
    // The appender is not owned by the logger.
    virtual bool addAppender(ILogAppender* appender) = 0;
    // Kept for the layout of the interface; the system never calls it.
    virtual bool optionalOperation() = 0;
    // Writes the event; it stays the caller's.
    virtual bool log(const ILogEvent* event) = 0;
    // Writes the event and destroys it.
    virtual bool logAndDispose(ILogEvent* event) = 0;
};
