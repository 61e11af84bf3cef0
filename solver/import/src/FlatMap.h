// The id maps of the model reader: a vector of (user id, object) pairs, filled in row order and then
// sorted once, looked up by binary search. The objects belong to the mesh.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace sys {

template <class T> class flat_map {
public:
    using value_type = std::pair<int, T*>;

    void reserve(std::size_t count) { entries_.reserve(count); }
    void append(int id, T* object) { entries_.emplace_back(id, object); }
    // Stable, so that of several rows with one id the first is the one found.
    void sort() {
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const value_type& a, const value_type& b) { return a.first < b.first; });
    }
    // The object of the first pair whose id equals the key; null when there is none.
    T* find(int id) const {
        const auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                                         [](const value_type& entry, int key) { return entry.first < key; });
        return it != entries_.end() && it->first == id ? it->second : nullptr;
    }
    std::size_t size() const { return entries_.size(); }
    // In ascending id once sorted.
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<value_type> entries_;
};

} // namespace sys
