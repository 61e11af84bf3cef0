// A message that travels over a channel: a type text and a block of data bytes.
#pragma once

#include <krSystem/Export.h>

#include <cstddef>

namespace sys::ipc {

class KR_SYSTEM_API IMessage {
public:
    virtual ~IMessage();
    virtual const char* type() const = 0;
    virtual const char* data() const = 0;
    // The number of data bytes.
    virtual size_t size() const = 0;
};

} // namespace sys::ipc
