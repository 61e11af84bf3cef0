// The data lines of a card held flat: every item text in one byte block (each NUL-terminated) and
// an offset per item and per line. Clearing keeps the capacity, so a card's lines cost no
// allocation once the first card of the keyword has been read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plm::drv::abq {

class ItemStore {
public:
    size_t lineCount() const { return lineStarts_.size(); }
    size_t itemCount(size_t line) const;
    const char* item(size_t line, size_t index) const;
    // Keeps lines 0..line and items 0..index - 1 of that line (padding with empty lines and
    // items), drops the rest, and stores the text as item index of the line.
    void set(size_t line, size_t index, std::string_view text);
    void clear();

private:
    void truncateItems(size_t count);
    void appendItem(std::string_view text);

    std::string text_;
    std::vector<size_t> itemOffsets_;
    std::vector<size_t> lineStarts_;
};

} // namespace plm::drv::abq
