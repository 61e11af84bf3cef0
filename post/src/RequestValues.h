// Small readers of request commands and the one way this plug-in hands an event to the host's
// logger. Lookups ignore case and take the first property of a name.
#pragma once

#include <krLogger/krLogger.h>
#include <krParser/krParser.h>

namespace cae::post {

// The text of a text property; null for no property or one of another data kind.
inline const char* textOf(const IProperty* property) {
    return property && property->getType() == DATA_KIND_STRING ? static_cast<const char*>(property->value(0))
                                                               : nullptr;
}

inline const char* textProperty(const ICommand* command, const char* name) {
    return command ? textOf(command->property(name, 0, false)) : nullptr;
}

// Every event of the driver goes to the host's logger, which disposes of it.
inline void report(ILogger* logger, ILogEvent* event) {
    if (logger && event)
        logger->logAndDispose(event);
    else
        delete event;
}

} // namespace cae::post
