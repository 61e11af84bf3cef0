// The second pass over a native result file: the values of the fields that a request names, read
// from the positions of the index, either into the host's receiver or row by row through the
// request's filters into an aggregator that builds a table.
#pragma once

#include "LoadRequest.h"
#include "ResultFileIndex.h"

#include <resultDriver/IImmTable.h>
#include <resultDriver/IResultSink.h>

#include <istream>
#include <memory>
#include <string>

class ICommand;
class ILogger;

namespace cae::post::brtm {

// loadResult: every matching field, in index order, to the receiver (one begin call per field).
bool loadIntoSink(const std::string& path, ILogger* logger, ICommand* request, const ResultFileIndex& index,
                  IResultSink& receiver);

// loadTable: the table of the matching fields' rows that pass a filter, or null when no row did.
bool loadIntoTable(const std::string& path, ILogger* logger, ICommand* request, const ResultFileIndex& index,
                   std::unique_ptr<IImmTable>& table);

// The value readers of one field record. They read only what the index found inside the field's
// section, and stop (false, after an event) when the file no longer holds it.
bool deliverToSink(std::istream& in, ILogger* logger, const Field& field, IResultSink& receiver);
bool deliverToTable(std::istream& in, ILogger* logger, const Field& field, ICommand& row,
                    const FilterList& filters, IResTableAggregator& aggregator);

} // namespace cae::post::brtm
