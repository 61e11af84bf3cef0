// The text operations of StringTabColumn, which own their copies.
#include "TabColumns.h"

namespace cae::post {

bool StringTabColumn::setString(size_t row, const char* text) {
    if (row == values_.size())
        return appendString(text);
    if (row > values_.size())
        return false;
    // The copy is made before the old text is freed: text may point into it.
    if (text != values_[row].get())
        values_[row] = copyText(text);
    return true;
}

// Below the size a null text is stored as null, as setString does; at or past the end it appends.
bool StringTabColumn::insertString(size_t row, const char* text) {
    if (row >= values_.size())
        return appendString(text);
    return insert(row, copyText(text));
}

} // namespace cae::post
