// The logging library's entry points. Every operation is thread-safe. Texts that come from outside
// the program are passed as "%s" arguments to newEventFrm, never as its format.
#pragma once

#include <krLogger/Export.h>
#include <krLogger/ILogAppender.h>
#include <krLogger/ILogEvent.h>
#include <krLogger/ILogger.h>

// A logger registered under this name, else a library logger made on first request and kept
// until the process ends. Never null.
KR_LOGGER_API ILogger* getLogger(const char* name);

// The library finds a program's logger by its name until it is released; the program owns it.
KR_LOGGER_API void registerLogger(ILogger* logger);
KR_LOGGER_API void releaseLogger(ILogger* logger);

// "TxtAppender" with option "logfile" or "stafile" and a file path (opened for appending);
// "StdAppender" with "logstdout" (standard output). Null for an unknown kind or a file that cannot
// be opened. The library keeps every appender it makes until the process ends.
KR_LOGGER_API ILogAppender* newAppender(const char* kind, const char* option, const char* value);

// "Occurrence" with its three integer settings and a ratio; null for another kind. Kept by the
// library like the appenders.
KR_LOGGER_API ILogFilter* newLogFilter(const char* kind, int first, int second, int third, double ratio);

KR_LOGGER_API ILogEvent* newEventFrm(int level, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
KR_LOGGER_API ILogEvent* newEventStr(int level, const char* text);

// Hands the event to the named logger (null: the library's default logger) and destroys it.
KR_LOGGER_API void sendAndDisposeMsg(const char* loggerName, ILogEvent* event);
