// Printing of the values that loadResult delivers. Result and column names come from the file and
// are made printable.
#include "PrintingSink.h"

#include "PrintableText.h"

namespace resultHost {

bool PrintingSink::begin(const char* where, const char* resultName, size_t columnCount,
                         const char* const* columnNames) {
    // Column numbers passed to add refer to the latest begin call, so the names of the previous
    // field must go first.
    columns_.clear();
    out_ << "# " << where << " result " << printable(resultName) << ", columns:";
    for (size_t c = 0; c < columnCount; ++c) {
        // Without a name array each column still gets an empty entry, which keeps indexes and
        // names aligned.
        columns_.push_back(printable(columnNames ? columnNames[c] : nullptr));
        out_ << ' ' << columns_.back();
    }
    out_ << '\n';
    return true;
}

// With separator ',', point 12, keys {1, 0.5}, sub {0, 3}, column 0 named S11 and value 2.5 give
// the line "12,1,0.5,3,S11,2.5". Missing keys or sub-point shorten the line instead of leaving
// empty fields.
bool PrintingSink::add(double value, int32_t pointId, size_t column, size_t keyCount, const double* keys,
                       size_t subCount, const double* sub) {
    ++values_;
    out_ << pointId;
    for (size_t k = 0; keys && k < keyCount; ++k)
        out_ << separator_ << keys[k];
    // The sub-point number is the second entry; the first is a constant 0.0 and is not printed.
    if (sub && subCount >= 2)
        out_ << separator_ << sub[1];
    // A column beyond the announced names is printed as its number.
    out_ << separator_ << (column < columns_.size() ? columns_[column] : std::to_string(column)) << separator_
         << value << '\n';
    return true;
}

bool PrintingSink::beginNodalResult(const char* resultName, size_t columnCount,
                                    const char* const* columnNames, const int32_t*) {
    return begin("NODE", resultName, columnCount, columnNames);
}

bool PrintingSink::beginElementResult(const char* resultName, size_t columnCount,
                                      const char* const* columnNames, const int32_t*) {
    return begin("ELEMENT", resultName, columnCount, columnNames);
}

bool PrintingSink::addNodalValue(double value, int32_t pointId, const char*, size_t column, size_t keyCount,
                                 const double* keys, size_t subCount, const double* sub) {
    // Nodal and element values share one line format and one counter; only the preceding "#" line
    // tells which kind they are.
    return add(value, pointId, column, keyCount, keys, subCount, sub);
}

bool PrintingSink::addElementValue(double value, int32_t pointId, const char*, size_t column, size_t keyCount,
                                   const double* keys, size_t subCount, const double* sub) {
    return add(value, pointId, column, keyCount, keys, subCount, sub);
}

} // namespace resultHost
