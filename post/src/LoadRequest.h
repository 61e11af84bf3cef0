// Reading a load request: the three keys that name a result, the row template of the request's
// COLUMN children, its FILTER list and its AGGREGATOR. Every lookup ignores case and takes the first
// property or child of a name.
#pragma once

#include "ResTableAggregators.h"
#include "ResTableFilter.h"

#include <cstdint>
#include <memory>
#include <vector>

class ICommand;
class ILogger;

namespace cae::post::brtm {

class Field;

// The result that a request names: its step id, step name and result name (texts of the request).
struct ResultKey {
    int32_t stepId = 0;
    const char* stepName = nullptr;
    const char* resultName = nullptr;
};

// The three keys, or false when one is missing or of another data kind.
bool readResultKey(ICommand* request, ResultKey& key);

// The field's step id equals the key's, and its step and result names equal the key's without regard
// to case.
bool fieldMatches(const ResultKey& key, const Field& field);

// The aggregator of the request's COLUMN names; null when the request names no column.
std::unique_ptr<IResTableAggregator> buildAggregator(ICommand* request);

using FilterList = std::vector<std::unique_ptr<IResTableFilter>>;
// The request's filters; an empty list (a first FILTER that cannot be made) is not usable.
FilterList buildFilters(ICommand* request);

// One property per usable COLUMN child, in order: int32 0 for "INTEGER", the empty text for
// "STRING", double 0.0 for "DOUBLE". Null, after an error event, when a key is missing or mistyped.
std::unique_ptr<ICommand> buildRowTemplate(ICommand* request, ILogger* logger, ResultKey& key);

} // namespace cae::post::brtm
