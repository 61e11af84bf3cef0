// Reports and stops the threads of the process-wide registry.
#pragma once

#include <krSystem/Export.h>

#include <cstddef>
#include <iosfwd>

class KR_SYSTEM_API IThreadMonitor {
public:
    virtual ~IThreadMonitor();
    // One line per registered thread: id, state and class name.
    virtual void print(std::ostream* out) = 0;
    virtual size_t threadCount() = 0;
    // Asks every running registered thread to stop and waits for them together, 3 s in all.
    virtual void stopAll() = 0;
};

extern "C" KR_SYSTEM_API IThreadMonitor* krNewThreadMonitor();
