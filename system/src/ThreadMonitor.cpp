// Status report of the registered threads and stopping them all.
#include "ThreadMonitor.h"

#include "Deadline.h"
#include "ThreadControl.h"
#include "ThreadRegistry.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <typeinfo>

IThreadMonitor::~IThreadMonitor() = default;

namespace {

const char* stateName(int32_t state) {
    switch (state) {
    case CREATED:
        return "CREATED";
    case RUNNING:
        return "RUNNING";
    case STOPPING:
        return "STOPPING";
    case SUSPENDING:
        return "SUSPENDING";
    case SUSPENDED:
        return "SUSPENDED";
    case ENDED:
        return "ENDED";
    default:
        return "UNKNOWN";
    }
}

std::string className(const IThread& thread) {
    const char* mangled = typeid(thread).name();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

// All threads are asked at once and awaited together.
constexpr int32_t stopAllTimeoutMs = 3000;

} // namespace

void ThreadMonitor::print(std::ostream* out) {
    if (!out)
        return;
    *out << "*** ******** CURRENT THREAD STATUS********* ***\n";
    ThreadRegistry::instance().forEach([out](int32_t id, IThread* thread) {
        *out << "ID: " << id << "\tStatus: " << stateName(thread->state()) << "\tKind: " << className(*thread)
             << '\n';
    });
    *out << "*** *************************************** ***\n";
    out->flush();
}

size_t ThreadMonitor::threadCount() {
    return ThreadRegistry::instance().size();
}

void ThreadMonitor::stopAll() {
    // The registry mutex is not held while waiting: a thread that ends must be able to leave it. Once
    // it is released, a thread object may be destroyed by its owner, so a KrThread is awaited through
    // its control, which outlives it, and any other thread by its leaving the registry.
    const sys::Deadline deadline(stopAllTimeoutMs);
    std::vector<std::shared_ptr<sys::ThreadControl>> krThreads;
    std::vector<std::pair<int32_t, IThread*>> others;
    ThreadRegistry::instance().forEach([&](int32_t id, IThread* thread) {
        if (thread->stop(0) != STOPPING)
            return;
        if (auto control = sys::ThreadControl::of(thread))
            krThreads.push_back(std::move(control));
        else
            others.emplace_back(id, thread);
    });
    for (const auto& control : krThreads)
        control->waitUntilFinished(deadline);
    ThreadRegistry::instance().waitUntilGone(others, deadline);
}

extern "C" IThreadMonitor* krNewThreadMonitor() {
    return new (std::nothrow) ThreadMonitor;
}
