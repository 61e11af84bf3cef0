// Node indices kept sorted ascending; an index repeats only when its source repeats it.
#pragma once

#include <brtm/fem/IDegreesOfFreedom.h>

#include <vector>

namespace brtm::fem {

class DegreesOfFreedom final : public IDegreesOfFreedom {
public:
    DegreesOfFreedom() = default;
    // Sorts the indices.
    explicit DegreesOfFreedom(std::vector<int> indices);

    std::size_t size() const override { return indices_.size(); }
    int id(std::size_t i) const override { return indices_[i]; }
    // Binary search for an equal entry.
    bool contains(int index) const override;
    const int* ids() const override { return indices_.data(); }

private:
    std::vector<int> indices_;
};

} // namespace brtm::fem
