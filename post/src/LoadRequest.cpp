// Load requests: keys, row template, filters and aggregator.
#include "LoadRequest.h"

#include "RequestValues.h"
#include "ResultFileIndex.h"
#include <krSystem/NoCase.h>

#include <krLogger/krLogger.h>
#include <krParser/krParser.h>

#include <string>

namespace cae::post::brtm {

namespace {

// A null command or one without a kind matches nothing, so callers need no test of their own
// before asking.
bool ofKind(ICommand* command, const char* kind) {
    return command && command->kind() && sys::equalsNoCase(command->kind(), kind);
}

// The request itself when its own kind is kind, else its first child of that kind.
ICommand* selfOrFirstChild(ICommand* request, const char* kind) {
    // The request must not be null here: ofKind would accept it, but the fallback calls child on
    // it.
    return ofKind(request, kind) ? request : request->child(kind, 0, false);
}

} // namespace

bool readResultKey(ICommand* request, ResultKey& key) {
    if (!request)
        return false;
    // The data kind is checked before the value is used because value hands out an untyped
    // pointer, and the cast below holds only for an int32.
    IProperty* id = request->property("solverStepId", 0, false);
    if (!id || id->getType() != DATA_KIND_INT32 || !id->value(0))
        return false;
    const char* step = textProperty(request, "step");
    const char* result = step ? textProperty(request, "result") : nullptr;
    if (!result)
        return false;
    // The key is written only after all three parts are found, so a failed read leaves the
    // caller's key as it was.
    key = {*static_cast<const int32_t*>(id->value(0)), step, result};
    return true;
}

// The frame is not compared, so a key matches the fields of its result in every frame. Key (2,
// load, u) matches a field (2, Load, U) but not (3, Load, U).
bool fieldMatches(const ResultKey& key, const Field& field) {
    return field.stepId == key.stepId && sys::equalsNoCase(field.stepName.c_str(), key.stepName) &&
           sys::equalsNoCase(field.resultName.c_str(), key.resultName);
}

std::unique_ptr<IResTableAggregator> buildAggregator(ICommand* request) {
    if (!request)
        return nullptr;
    std::vector<const char*> names;
    // The loop ends at the first missing child; a COLUMN without a name is passed over and does
    // not end it.
    for (size_t i = 0; ICommand* column = request->child("COLUMN", i, false); ++i)
        if (const char* name = textProperty(column, "name"))
            names.push_back(name);
    if (names.empty())
        return nullptr;
    std::unique_ptr<IResTableAggregator> aggregator;
    if (ICommand* source = selfOrFirstChild(request, "AGGREGATOR")) {
        // The columns are replaced on a copy, so the caller's request stays unchanged and can be
        // read again.
        std::unique_ptr<ICommand> copy(source->clone());
        // Every "columns" goes, not only the first: the row columns decide, whatever the request says.
        while (IProperty* columns = copy->property("columns", 0, false)) {
            // The property is detached before it is deleted, so the copy never holds a dangling
            // pointer. Asking for index 0 again then finds the next one.
            copy->removeProperty(columns);
            delete columns;
        }
        copy->addProperty(newStringSetProperty("columns", names.size(), names.data()));
        aggregator = makeAggregator(copy.get());
    }
    // This is reached without an AGGREGATOR and also when makeAggregator refuses the one given. In
    // both cases a DUMMY operator without keywords takes over, with the same columns.
    if (!aggregator) {
        std::unique_ptr<ICommand> dummy(newCommand("AGGREGATOR", nullptr));
        dummy->addProperty(newStringProperty("operator", "DUMMY"));
        dummy->addProperty(newStringSetProperty("keyword", 0, nullptr));
        dummy->addProperty(newStringSetProperty("columns", names.size(), names.data()));
        aggregator = makeAggregator(dummy.get());
    }
    return aggregator;
}

FilterList buildFilters(ICommand* request) {
    FilterList filters;
    if (!request)
        return filters;
    // A request that is itself a FILTER is taken as the single filter, and its children are not
    // searched.
    if (ofKind(request, "FILTER")) {
        if (auto filter = makeFilter(request))
            filters.push_back(std::move(filter));
        return filters;
    }
    size_t i = 0;
    for (; ICommand* child = request->child("FILTER", i, false); ++i) {
        auto filter = makeFilter(child);
        if (!filter)
            return filters;
        filters.push_back(std::move(filter));
    }
    // Here i counts FILTER children, not filters made. A first child that cannot be made has
    // already returned the empty list, so the filter without conditions stands in only when the
    // request has no FILTER at all.
    if (i == 0) {
        std::unique_ptr<ICommand> passAll(newCommand("FILTER", nullptr));
        filters.push_back(makeFilter(passAll.get()));
    }
    return filters;
}

std::unique_ptr<ICommand> buildRowTemplate(ICommand* request, ILogger* logger, ResultKey& key) {
    IProperty* id = request ? request->property("solverStepId", 0, false) : nullptr;
    if (!id || id->getType() != DATA_KIND_INT32) {
        report(
            logger,
            newEventFrm(2, "Cannot load result. Property 'solverStepId' is missing or wrongly formatted."));
        return nullptr;
    }
    // This test and the one before it serve to pick the matching event; readResultKey below checks
    // the keys again and fills key.
    if (!textProperty(request, "step")) {
        report(logger,
               newEventFrm(2, "Cannot load result. Property 'step' is missing or wrongly formatted."));
        return nullptr;
    }
    if (!readResultKey(request, key)) {
        report(logger,
               newEventFrm(2, "Cannot load result. Property 'result' is missing or wrongly formatted."));
        return nullptr;
    }
    std::unique_ptr<ICommand> row(newCommand(nullptr, nullptr));
    for (size_t i = 0; ICommand* column = request->child("COLUMN", i, false); ++i) {
        const char* name = textProperty(column, "name");
        const char* kind = textProperty(column, "kind");
        if (!name || !kind)
            continue;
        // The data kind of the added property carries the column's type. A kind outside these
        // three adds nothing, so later properties move up: INTEGER, BOOLEAN, DOUBLE gives two
        // properties, with the double at position 1. The kinds that describeResult writes, INTEGER
        // and DOUBLE, are both covered.
        if (sys::equalsNoCase(kind, "INTEGER"))
            row->addProperty(newInt32Property(name, 0));
        else if (sys::equalsNoCase(kind, "STRING"))
            row->addProperty(newStringProperty(name, ""));
        else if (sys::equalsNoCase(kind, "DOUBLE"))
            row->addProperty(newDoubleProperty(name, 0.0));
    }
    return row;
}

} // namespace cae::post::brtm
