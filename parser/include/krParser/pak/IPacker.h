// The writer of the tagged binary encoding.
#pragma once

#include <krParser/Export.h>

#include <cstdint>

namespace pak {

class KR_PARSER_API IPacker {
public:
    virtual ~IPacker();
    virtual bool putDouble(double value) = 0;
    virtual bool putFloat(float value) = 0;
    virtual bool putInt64(int64_t value) = 0;
    virtual bool putInt32(int32_t value) = 0;
    virtual bool putBool(bool value) = 0;
    // Tag and count always; the elements only when values is not null.
    virtual bool putDoubleArray(const double* values, int32_t count) = 0;
    virtual bool putFloatArray(const float* values, int32_t count) = 0;
    virtual bool putInt64Array(const int64_t* values, int32_t count) = 0;
    virtual bool putInt32Array(const int32_t* values, int32_t count) = 0;
    virtual bool putBoolArray(const bool* values, int32_t count) = 0;
    virtual bool putChars(const char* text, int32_t length) = 0;
    // putChars of the text and its length; null is written as length 0.
    virtual bool putString(const char* text) = 0;
};

} // namespace pak
