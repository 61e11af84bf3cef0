// Flat storage of the item texts of a card's data lines.
#include "ItemStore.h"

namespace plm::drv::abq {

// Finds an item in two steps: the line's start picks an entry of the item offsets, and that offset
// picks the byte in the text. A write cuts everything behind its position before it appends, so
// offsets stay ascending and a line ends where the next one starts.
size_t ItemStore::itemCount(size_t line) const {
    if (line >= lineStarts_.size())
        return 0;
    const size_t end = line + 1 < lineStarts_.size() ? lineStarts_[line + 1] : itemOffsets_.size();
    return end - lineStarts_[line];
}

const char* ItemStore::item(size_t line, size_t index) const {
    if (index >= itemCount(line))
        return nullptr;
    return text_.data() + itemOffsets_[lineStarts_[line] + index];
}

void ItemStore::set(size_t line, size_t index, std::string_view text) {
    if (line + 1 < lineStarts_.size()) {
        truncateItems(lineStarts_[line + 1]);
        lineStarts_.resize(line + 1);
    }
    // Every line added here starts at the current item count, so skipped lines are empty.
    while (lineStarts_.size() < line + 1)
        lineStarts_.push_back(itemOffsets_.size());
    const size_t first = lineStarts_[line];
    if (index < itemOffsets_.size() - first)
        truncateItems(first + index);
    // On an empty store, set(0, 2, "a") puts padding at offsets 0 and 1 and "a" at 2.
    while (itemOffsets_.size() - first < index)
        appendItem({});
    appendItem(text);
}

void ItemStore::clear() {
    text_.clear();
    itemOffsets_.clear();
    lineStarts_.clear();
}

void ItemStore::truncateItems(size_t count) {
    if (count >= itemOffsets_.size())
        return;
    text_.resize(itemOffsets_[count]);
    itemOffsets_.resize(count);
}

void ItemStore::appendItem(std::string_view text) {
    itemOffsets_.push_back(text_.size());
    text_.append(text);
    text_.push_back('\0');
}

} // namespace plm::drv::abq
