// The thread monitor: no data of its own, every operation works on the process's ThreadRegistry.
#pragma once

#include <krSystem/IThreadMonitor.h>

class ThreadMonitor : public virtual IThreadMonitor {
public:
    void print(std::ostream* out) override;
    size_t threadCount() override;
    void stopAll() override;
};
