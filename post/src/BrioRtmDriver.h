// The driver of one native result file: explore describes its results, loadResult hands a result's
// values to the host's receiver, loadTable builds a filtered, aggregated table of them. Each
// operation reads the file anew into its own index and releases it before returning; the driver
// itself keeps only the host's logger and the file name, so it takes no lock.
#pragma once

#include "ResultFileIndex.h"

#include <resultDriver/ICaeDriver.h>

#include <string>

class ILogger;

namespace cae::post::brtm {

class BrioRtmDriver : public virtual ICaeDriver {
public:
    // The logger is the host's and must outlive the driver.
    BrioRtmDriver(ILogger* logger, std::string fileName);

    const char* libVersion() const override;
    void reservedEntry() override {}
    bool explore(std::list<ICommand*>& out) override;
    bool loadResult(ICommand* request, IResultSink* receiver) override;
    IImmTable* loadTable(ICommand* request) override;
    bool queryFlag() const override { return false; }

    const std::string& fileName() const { return fileName_; }

private:
    bool exploreIndex(std::list<ICommand*>& out);
    void reportLoadFailure() const;

    ILogger* const logger_;
    const std::string fileName_;
};

// The description of the result of a field record: a "CAE_RESULT" command with its keys and one
// COLUMN child per row column.
ICommand* describeResult(const Field& field);

// The texts of data kind and location codes; "UNDEFINED" for a code they do not know.
const char* dataKindName(int32_t code);
const char* locationName(int32_t code);

} // namespace cae::post::brtm
