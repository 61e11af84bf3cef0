// The data kinds of a property, as IProperty::getType reports them and as packed records and
// command text store them.
#pragma once

#include <cstdint>

enum DataKind : int32_t {
    DATA_KIND_DOUBLE = 0,
    DATA_KIND_INT32 = 1,
    DATA_KIND_STRING = 2,
    DATA_KIND_BOOL = 3,
    DATA_KIND_DOUBLE_SET = 4,
    DATA_KIND_INT32_SET = 5,
    DATA_KIND_STRING_SET = 6,
    DATA_KIND_BOOL_SET = 7,
    DATA_KIND_INT64 = 8,
    DATA_KIND_INT64_SET = 9,
};

inline bool isKnownDataKind(int32_t kind) {
    return kind >= DATA_KIND_DOUBLE && kind <= DATA_KIND_INT64_SET;
}

// The five scalar kinds: double, int32, text, bool and int64.
inline bool isScalarDataKind(int32_t kind) {
    return kind == DATA_KIND_DOUBLE || kind == DATA_KIND_INT32 || kind == DATA_KIND_STRING ||
           kind == DATA_KIND_BOOL || kind == DATA_KIND_INT64;
}
