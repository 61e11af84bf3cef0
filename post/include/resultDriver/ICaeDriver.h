// The driver that the host creates with newCaeDriver for one native result file. The host owns it
// and deletes it through the virtual destructor; the logger given to newCaeDriver must outlive it.
#pragma once

#include <resultDriver/Export.h>
#include <resultDriver/IImmTable.h>
#include <resultDriver/IResultSink.h>

#include <list>

class ICommand;

namespace cae::post {

class KR_RESULT_DRIVER_API ICaeDriver {
public:
    virtual ~ICaeDriver() = default;
    // "3.02.0"
    virtual const char* libVersion() const = 0;
    // Kept for the layout of the interface; does nothing.
    virtual void reservedEntry() = 0;
    // Appends one description command (kind "CAE_RESULT") per step and result of the file; the
    // commands belong to the caller. Each is a ready-made request for both loads.
    virtual bool explore(std::list<ICommand*>& out) = 0;
    // Hands every value of the requested result to the receiver.
    virtual bool loadResult(ICommand* request, IResultSink* receiver) = 0;
    // A table of the requested result, filtered and aggregated as the request asks, owned by the
    // caller; null on failure and when no row passed the filters.
    virtual IImmTable* loadTable(ICommand* request) = 0;
    // Always false.
    virtual bool queryFlag() const = 0;
};

} // namespace cae::post
