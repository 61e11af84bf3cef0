// A log event: a level (0 information, 1 warning, 2 error) and a text, with a category, a time stamp
// and a source. Events are created by newEventFrm/newEventStr (or by a program, such as a decoded
// remote event) and handed on exactly once to a logger, which disposes of them.
#pragma once

#include <krLogger/Export.h>

#include <cstdint>
#include <string>

class KR_LOGGER_API ILogEvent {
public:
    virtual ~ILogEvent();
    virtual ILogEvent* clone() const = 0;
    virtual int32_t category() const = 0;
    virtual double time() const = 0;
    virtual int64_t source() const = 0;
    virtual const char* text() const = 0;
    virtual int32_t level() const = 0;
    // Kept for the layout of the interface; the system never calls it.
    virtual void reserved() = 0;
    virtual ILogEvent* appendText(const std::string& text) = 0;
    // Replaces the text (the others append).
    virtual ILogEvent* appendText(const char* text) = 0;
    virtual ILogEvent* appendText(long value) = 0;
    virtual ILogEvent* appendText(int value) = 0;
    virtual ILogEvent* appendText(double value) = 0;
};
