// Type codes of result table columns, as IImmTable::columnKind reports them.
#pragma once

#include <cstdint>

namespace cae::post {

enum ColumnKind : int32_t {
    NoColumn = 0, // what columnKind answers for a column that does not exist
    BoolColumn = 1,
    IntColumn = 2,
    DoubleColumn = 3,
    StringColumn = 4,
};

} // namespace cae::post
