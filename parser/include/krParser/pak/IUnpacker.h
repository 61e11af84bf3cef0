// The reader of the tagged binary encoding. Arrays and texts handed out are allocated with new[] and
// belong to the caller (delete[]).
#pragma once

#include <krParser/Export.h>

#include <cstdint>

namespace pak {

class KR_PARSER_API IUnpacker {
public:
    virtual ~IUnpacker();
    // Count 0 gives true with a null array.
    virtual bool getDoubleArray(double** values, int32_t* count) = 0;
    virtual bool getFloatArray(float** values, int32_t* count) = 0;
    virtual bool getInt64Array(int64_t** values, int32_t* count) = 0;
    virtual bool getInt32Array(int32_t** values, int32_t* count) = 0;
    virtual bool getBoolArray(bool** values, int32_t* count) = 0;
    // Length 0 gives true with a null text; otherwise the text is terminated by a 0 byte.
    virtual bool getChars(char** text, int32_t* length) = 0;
    virtual bool getString(char** text) = 0;
    virtual bool getDouble(double* value) = 0;
    virtual bool getFloat(float* value) = 0;
    virtual bool getInt64(int64_t* value) = 0;
    virtual bool getInt32(int32_t* value) = 0;
    virtual bool getBool(bool* value) = 0;
};

} // namespace pak
