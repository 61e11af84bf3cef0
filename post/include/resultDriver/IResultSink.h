// The receiver that a host hands to ICaeDriver::loadResult. The driver calls only the begin and add
// operations, on the caller's thread; their arrays and texts are valid during the call only.
#pragma once

#include <resultDriver/Export.h>

#include <cstddef>
#include <cstdint>

namespace cae::post {

class KR_RESULT_DRIVER_API IResultSink {
public:
    virtual ~IResultSink() = default;
    // Kept for the layout of the interface; the driver never calls them, and their meaning is the host's.
    virtual void reserved1() {}
    virtual void reserved2() {}
    virtual void reserved3() {}
    virtual void reserved4() {}
    // One begin call per field (each frame of a result is a field of its own). flags holds
    // columnCount zeros.
    virtual bool beginNodalResult(const char* resultName, size_t columnCount, const char* const* columnNames,
                                  const int32_t* flags) = 0;
    // keys: {step id, frame time}; sub: {0.0, sub-point number counted from 1}.
    virtual bool addNodalValue(double value, int32_t pointId, const char* resultName, size_t column,
                               size_t keyCount, const double* keys, size_t subCount, const double* sub) = 0;
    virtual bool beginElementResult(const char* resultName, size_t columnCount,
                                    const char* const* columnNames, const int32_t* flags) = 0;
    virtual bool addElementValue(double value, int32_t pointId, const char* resultName, size_t column,
                                 size_t keyCount, const double* keys, size_t subCount, const double* sub) = 0;
};

} // namespace cae::post
