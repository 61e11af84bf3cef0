// Out-of-line destructors: the key functions that give each interface one vtable, in this library.
#include <krLogger/krLogger.h>

ILogEvent::~ILogEvent() = default;
ILogger::~ILogger() = default;
ILogAppender::~ILogAppender() = default;
ILogFilter::~ILogFilter() = default;
