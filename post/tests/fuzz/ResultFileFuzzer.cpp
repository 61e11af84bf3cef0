// Fuzz target of the native result file reader: the index pass over any bytes, then both value
// readers over every record it found, with the row template, filters and aggregator of the record's
// own description, as loadResult and loadTable run them.
#include "BrioRtmDriver.h"
#include "ResultDelivery.h"

#include <krLogger/krLogger.h>
#include <krParser/krParser.h>
#include <testkit/CountingLogger.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

namespace {

using namespace cae::post;
using namespace cae::post::brtm;

class CountingSink final : public IResultSink {
public:
    bool beginNodalResult(const char*, size_t count, const char* const* names,
                          const int32_t* flags) override {
        return begin(count, names, flags);
    }
    bool addNodalValue(double value, int32_t, const char*, size_t, size_t, const double* keys, size_t,
                       const double* sub) override {
        return add(value, keys, sub);
    }
    bool beginElementResult(const char*, size_t count, const char* const* names,
                            const int32_t* flags) override {
        return begin(count, names, flags);
    }
    bool addElementValue(double value, int32_t, const char*, size_t, size_t, const double* keys, size_t,
                         const double* sub) override {
        return add(value, keys, sub);
    }

    double sum = 0.0;

private:
    // Every array the driver hands over is read whole, so that an overread shows.
    bool begin(size_t count, const char* const* names, const int32_t* flags) {
        for (size_t c = 0; c < count; ++c)
            sum += double(std::string(names[c]).size() + size_t(flags[c]));
        return true;
    }
    bool add(double value, const double* keys, const double* sub) {
        sum += value + keys[0] + keys[1] + sub[0] + sub[1];
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    testkit::CountingLogger logger("fuzz");
    logger.echoFrom = 3;
    ResultFileIndex index;
    readResultIndex(in, &logger, index);
    CountingSink sink;
    for (const auto& field : index) {
        deliverToSink(in, &logger, *field, sink);
        const std::unique_ptr<ICommand> request(describeResult(*field));
        const auto aggregator = buildAggregator(request.get());
        const FilterList filters = buildFilters(request.get());
        ResultKey key;
        const auto row = buildRowTemplate(request.get(), &logger, key);
        if (aggregator && !filters.empty() && row)
            deliverToTable(in, &logger, *field, *row, filters, *aggregator);
    }
    return 0;
}
