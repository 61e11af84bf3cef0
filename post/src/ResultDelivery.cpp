// Delivery of a result's values: to the host's receiver, or as rows to the filters and the
// aggregator. A field's values are read one sub-point at a time into one buffer, and the row
// template is one command refilled in place for every row.
#include "ResultDelivery.h"

#include "RequestValues.h"

#include <krLogger/krLogger.h>
#include <krParser/krParser.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

namespace cae::post::brtm {

namespace {

// readPayload copies file bytes straight into int32, float and double objects without swapping
// them, so a big-endian build would read wrong ids and values; the assertion stops such a build.
static_assert(std::endian::native == std::endian::little, "the raw value block is little-endian");

// Both deliveries call this once, after readPayload has stopped. What was handed on before the
// break is not taken back.
void reportCutShort(ILogger* logger, const Field& field) {
    report(logger,
           newEventFrm(
               2, "An error occurred reading reading result %s of step %s content. File might be corrupted.",
               field.resultName.c_str(), field.stepName.c_str()));
}

// Calls visit(userId, subPoint, values) for every sub-point (counted from 1) of every point, in file
// order. False as soon as a value is not there, so nothing unread is ever handed on.
template <typename Visit> bool readPayload(std::istream& in, const Field& field, Visit&& visit) {
    // One stream serves the fields of the index in turn. A failed read leaves its fail state set,
    // and seekg does nothing on a failed stream, so the state is cleared before the jump.
    in.clear();
    in.seekg(field.payloadOffset);
    const size_t components = field.componentNames.size();
    const size_t valueSize = static_cast<size_t>(field.valueSize());
    // Holds exactly one sub-point: three components stored as doubles take 24 bytes, as floats 12.
    std::vector<unsigned char> raw(components * valueSize);
    std::vector<double> values(components);
    for (int64_t point = 0; point < field.pointCount; ++point) {
        int32_t userId = 0;
        // Each point is stored as a 4-byte user id followed by its sub-points. With three float
        // components and two sub-points, a point takes 4 + 2 * 12 = 28 bytes.
        if (!in.read(reinterpret_cast<char*>(&userId), sizeof userId))
            return false;
        for (int64_t subPoint = 1; subPoint <= field.subPointCount; ++subPoint) {
            // The sub-point is read as a whole, so a file that ends inside it yields no visit with
            // half of its components.
            if (!in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size())))
                return false;
            for (size_t c = 0; c < components; ++c) {
                // memcpy avoids reading floats or doubles through a byte pointer. Floats are
                // widened here, so visitors deal with doubles whatever the stored precision.
                if (valueSize == 4) {
                    float value;
                    std::memcpy(&value, raw.data() + 4 * c, 4);
                    values[c] = value;
                } else {
                    std::memcpy(&values[c], raw.data() + 8 * c, 8);
                }
            }
            // The same vector is refilled for the next sub-point: a visitor must use the values
            // before it returns and keep no reference to them.
            visit(userId, static_cast<int32_t>(subPoint), values);
        }
    }
    return true;
}

// Of the first three components; a field with fewer takes the ones it has.
double magnitudeOf(const std::vector<double>& values) {
    // Components 3, 4 and 0 give sqrt(9 + 16 + 0) = 5; a fourth component would not count.
    double sum = 0.0;
    for (size_t c = 0; c < values.size() && c < 3; ++c)
        sum += values[c] * values[c];
    return std::sqrt(sum);
}

// The template is the host's: a position it lacks, or holds with another data kind, takes no value.
void setIntAt(ICommand& row, size_t position, int32_t value) {
    IProperty* property = row.propertyAt(position);
    if (property && property->getType() == DATA_KIND_INT32)
        property->setValue(&value, 0);
}

// Same guard as setIntAt, for DOUBLE positions. A mismatch is skipped silently, so the template
// keeps what it held there.
void setDoubleAt(ICommand& row, size_t position, double value) {
    IProperty* property = row.propertyAt(position);
    if (property && property->getType() == DATA_KIND_DOUBLE)
        property->setValue(&value, 0);
}

} // namespace

bool deliverToSink(std::istream& in, ILogger* logger, const Field& field, IResultSink& receiver) {
    // The pointers refer to the strings inside field, which is not changed while the receiver is
    // being served.
    std::vector<const char*> columns;
    for (const std::string& name : field.componentNames)
        columns.push_back(name.c_str());
    if (field.isVector())
        columns.push_back("MAGNITUDE");
    const std::vector<int32_t> flags(columns.size(), 0);
    // Any location other than 1 goes through the element calls.
    const bool nodal = field.location == 1;
    const char* result = field.resultName.c_str();
    if (nodal)
        receiver.beginNodalResult(result, columns.size(), columns.data(), flags.data());
    else
        receiver.beginElementResult(result, columns.size(), columns.data(), flags.data());
    // Step id and frame time go along with each value as its two keys. The sub array adds a second
    // pair whose first entry is 0 and whose second is the sub-point, counted from 1.
    const double keys[2] = {double(field.stepId), double(field.frameTime)};
    const auto add = [&](double value, int32_t userId, size_t column, const double* sub) {
        if (nodal)
            receiver.addNodalValue(value, userId, result, column, 2, keys, 2, sub);
        else
            receiver.addElementValue(value, userId, result, column, 2, keys, 2, sub);
    };
    const bool read =
        readPayload(in, field, [&](int32_t userId, int32_t subPoint, const std::vector<double>& values) {
            const double sub[2] = {0.0, double(subPoint)};
            for (size_t c = 0; c < values.size(); ++c)
                add(values[c], userId, c, sub);
            // The magnitude follows the components, matching the MAGNITUDE name appended to
            // columns: with three components it is column 3.
            if (field.isVector())
                add(magnitudeOf(values), userId, values.size(), sub);
        });
    if (!read)
        reportCutShort(logger, field);
    return read;
}

bool deliverToTable(std::istream& in, ILogger* logger, const Field& field, ICommand& row,
                    const FilterList& filters, IResTableAggregator& aggregator) {
    // Template positions are 0 user id, 1 frame time, then 2 for the sub-point if the field has at
    // least two. Three components of a vector field thus sit at 3, 4, 5 with the magnitude at 6,
    // or at 2, 3, 4 with the magnitude at 5 when there is no sub-point column.
    const size_t first = field.subPointCount >= 2 ? 3 : 2;
    // Constant for the whole field, so it is set once before the rows are read.
    setDoubleAt(row, 1, field.frameTime);
    const bool read =
        readPayload(in, field, [&](int32_t userId, int32_t subPoint, const std::vector<double>& values) {
            setIntAt(row, 0, userId);
            if (field.subPointCount >= 2)
                setIntAt(row, 2, subPoint);
            for (size_t c = 0; c < values.size(); ++c)
                setDoubleAt(row, first + c, values[c]);
            if (field.isVector())
                setDoubleAt(row, first + values.size(), magnitudeOf(values));
            // The filters are alternatives: the first one that passes adds the row, and the break
            // keeps a row that satisfies two filters from being added twice.
            for (const auto& filter : filters) {
                if (filter->test(&row)) {
                    aggregator.addRow(&row);
                    break;
                }
            }
        });
    if (!read)
        reportCutShort(logger, field);
    return read;
}

// True also when no field matches the key. The first field that cannot be read ends the load, and
// the receiver keeps what it got until then.
bool loadIntoSink(const std::string& path, ILogger* logger, ICommand* request, const ResultFileIndex& index,
                  IResultSink& receiver) {
    std::ifstream in;
    if (!openResultFile(path, logger, in))
        return false;
    ResultKey key;
    if (!readResultKey(request, key))
        return false;
    for (const auto& field : index)
        if (fieldMatches(key, *field) && !deliverToSink(in, logger, *field, receiver))
            return false;
    return true;
}

bool loadIntoTable(const std::string& path, ILogger* logger, ICommand* request, const ResultFileIndex& index,
                   std::unique_ptr<IImmTable>& table) {
    // Cleared first, so that each failure below leaves the caller with a null table instead of an
    // earlier one.
    table.reset();
    std::unique_ptr<IResTableAggregator> aggregator = buildAggregator(request);
    if (!aggregator) {
        report(logger, newEventFrm(2, "Invalid command request for loading results."));
        return false;
    }
    const FilterList filters = buildFilters(request);
    // A row needs a passing filter to be added, so an empty list could never produce one and is
    // refused like a missing aggregator.
    if (filters.empty()) {
        report(logger, newEventFrm(2, "Invalid command request for loading results."));
        return false;
    }
    ResultKey key;
    // The key that selects the fields is passed to the same call, so it is used only once the
    // template is known to exist.
    std::unique_ptr<ICommand> row = buildRowTemplate(request, logger, key);
    if (!row) {
        report(logger, newEventFrm(2, "An error occurred loading the result file %s.", path.c_str()));
        return false;
    }
    std::ifstream in;
    if (!openResultFile(path, logger, in))
        return false;
    // A field that breaks off fails the whole load: rows already given to the aggregator do not
    // become a table.
    for (const auto& field : index)
        if (fieldMatches(key, *field) && !deliverToTable(in, logger, *field, *row, filters, *aggregator))
            return false;
    table.reset(aggregator->result().release());
    return true;
}

} // namespace cae::post::brtm
