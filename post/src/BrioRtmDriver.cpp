// The driver's three operations and the description record of explore. Nothing throws out of
// them: a failed allocation is reported as the operation's failure.
#include "BrioRtmDriver.h"

#include "RequestValues.h"
#include "ResultDelivery.h"
#include <krSystem/NoCase.h>

#include <krLogger/krLogger.h>
#include <krParser/krParser.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace cae::post::brtm {

namespace {

// The known codes are 0 and single powers of two, and nameOf compares them for equality, not bit
// by bit. A combined code such as 6 (2 + 4) therefore matches no entry and reads "UNDEFINED".
constexpr std::pair<int32_t, const char*> dataKindNames[] = {{0, "UNDEFINED"},
                                                             {1, "BOOLEAN"},
                                                             {2, "INTEGER"},
                                                             {4, "MATRIX"},
                                                             {8, "SCALAR"},
                                                             {16, "VECTOR"},
                                                             {32, "TENSOR_2D_PLANAR"},
                                                             {64, "TENSOR_3D_FULL"},
                                                             {128, "TENSOR_3D_PLANAR"}};
constexpr std::pair<int32_t, const char*> locationNames[] = {
    {0, "UNDEFINED"}, {1, "NODE"}, {2, "ELEMENT"}, {4, "CENTROID"}, {8, "INTEGRATION_POINT"}};

// The array is taken by reference so that N is deduced and a new table entry needs no count
// changed. The result points to a string literal, so callers may keep it and must not free it.
template <size_t N> const char* nameOf(const std::pair<int32_t, const char*> (&names)[N], int32_t code) {
    for (const auto& [known, name] : names)
        if (known == code)
            return name;
    return "UNDEFINED";
}

// Step id, then step name, then result name, names compared without regard to case.
bool resultOrder(const Field* a, const Field* b) {
    // Frame time, location and data kind take no part in the order, so the fields of one result in
    // different frames count as equal. exploreIndex relies on this to describe such a result once.
    if (a->stepId != b->stepId)
        return a->stepId < b->stepId;
    if (const int c = sys::compareNoCase(a->stepName, b->stepName))
        return c < 0;
    return sys::compareNoCase(a->resultName, b->resultName) < 0;
}

ICommand* newColumn(const char* name, const char* kind) {
    ICommand* column = newCommand("COLUMN", nullptr);
    column->addProperty(newStringProperty("NAME", name));
    column->addProperty(newStringProperty("KIND", kind));
    return column;
}

} // namespace

const char* dataKindName(int32_t code) {
    return nameOf(dataKindNames, code);
}

const char* locationName(int32_t code) {
    return nameOf(locationNames, code);
}

// The unique_ptr owns the command until the final release, so an exception while properties or
// columns are added frees what was built so far.
ICommand* describeResult(const Field& field) {
    std::unique_ptr<ICommand> description(newCommand("CAE_RESULT", "BrioRTM"));
    const std::string name = field.stepName + " - " + field.resultName;
    description->addProperty(newStringProperty("name", name.c_str()));
    description->addProperty(newInt32Property("solverStepId", field.stepId));
    description->addProperty(newStringProperty("step", field.stepName.c_str()));
    description->addProperty(newStringProperty("result", field.resultName.c_str()));
    description->addProperty(newStringProperty("type", dataKindName(field.dataKind)));
    description->addProperty(newStringProperty("location", locationName(field.location)));
    // The column order is fixed: ID, FRAME, then the components in file order, then MAGNITUDE for
    // a vector field. With components X, Y and Z a vector field gets ID, FRAME, X, Y, Z,
    // MAGNITUDE.
    description->addChild(newColumn("ID", "INTEGER"));
    description->addChild(newColumn("FRAME", "DOUBLE"));
    for (const std::string& component : field.componentNames)
        description->addChild(newColumn(component.c_str(), "DOUBLE"));
    if (field.isVector())
        description->addChild(newColumn("MAGNITUDE", "DOUBLE"));
    return description.release();
}

BrioRtmDriver::BrioRtmDriver(ILogger* logger, std::string fileName)
    : logger_(logger), fileName_(std::move(fileName)) {}

const char* BrioRtmDriver::libVersion() const {
    return "3.02.0";
}

bool BrioRtmDriver::explore(std::list<ICommand*>& out) {
    try {
        if (exploreIndex(out))
            return true;
    } catch (const std::exception&) {
    }
    // Reached both when exploreIndex returns false and when it throws. An event of readResultIndex
    // may already stand in the log; this one adds which file it was.
    report(logger_, newEventFrm(2, "An error occurred exploring the result file %s.", fileName_.c_str()));
    return false;
}

// The descriptions are made aside and handed over together, so a failure leaves out as it was.
bool BrioRtmDriver::exploreIndex(std::list<ICommand*>& out) {
    // The index owns the field records, and the sorted vector below only borrows them, so the
    // index must live until the last description is made.
    ResultFileIndex index;
    if (!readResultIndex(fileName_, logger_, index))
        return false;
    std::vector<const Field*> fields;
    for (const auto& field : index)
        fields.push_back(field.get());
    // Stable: of the fields of one key, the first in the file describes it.
    std::stable_sort(fields.begin(), fields.end(), resultOrder);
    std::list<ICommand*> descriptions;
    try {
        // Sorting has put equal keys side by side, so comparing with the predecessor is enough to
        // find the first of each group. For (1, Load, U), (1, load, u), (1, Load, V) the second is
        // not greater than the first and is skipped, and the third is greater, which gives two
        // descriptions.
        for (size_t i = 0; i < fields.size(); ++i)
            if (i == 0 || resultOrder(fields[i - 1], fields[i]))
                descriptions.push_back(describeResult(*fields[i]));
    } catch (...) {
        // The list holds plain pointers and would not delete them itself. The exception then goes
        // on to explore, which turns it into the reported failure.
        for (ICommand* description : descriptions)
            delete description;
        throw;
    }
    // Splicing relinks the list nodes without allocating, so nothing can fail between the first
    // and the last description handed over.
    out.splice(out.end(), descriptions);
    return true;
}

void BrioRtmDriver::reportLoadFailure() const {
    report(logger_, newEventFrm(2, "An error occurred loading the result file %s.", fileName_.c_str()));
}

bool BrioRtmDriver::loadResult(ICommand* request, IResultSink* receiver) {
    try {
        ResultFileIndex index;
        // The tests run left to right: without a receiver the file is not even opened, and the
        // index is read whole before any delivery starts.
        if (receiver && readResultIndex(fileName_, logger_, index) &&
            loadIntoSink(fileName_, logger_, request, index, *receiver))
            return true;
    } catch (const std::exception&) {
    }
    reportLoadFailure();
    return false;
}

IImmTable* BrioRtmDriver::loadTable(ICommand* request) {
    try {
        ResultFileIndex index;
        std::unique_ptr<IImmTable> table;
        // The table stays with the unique_ptr until both steps succeed, so a table left by a
        // failed load is destroyed here and the caller gets null.
        if (readResultIndex(fileName_, logger_, index) &&
            loadIntoTable(fileName_, logger_, request, index, table))
            return table.release();
    } catch (const std::exception&) {
    }
    reportLoadFailure();
    return nullptr;
}

} // namespace cae::post::brtm
