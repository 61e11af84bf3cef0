// A result field given as a table of user ids and rows of values, for the writer tests.
#pragma once

#include <brtm/results/ResultFields.h>

#include <string>
#include <vector>

namespace resultstest {

// Serves entry i from ids_[i] and rows_[i], and component j from rows_[i][j]. Nothing is
// bounds-checked, so ids and rows must have equal length and each row one value per component
// name. The returned name pointers refer to members and are valid only while the field lives.
class TableField final : public brtm::fem::drv::IResultField {
public:
    TableField(std::string name, int location, std::vector<std::string> components, std::vector<int> ids,
               std::vector<std::vector<double>> rows)
        : name_(std::move(name)), location_(location), components_(std::move(components)),
          ids_(std::move(ids)), rows_(std::move(rows)) {}
    int dataKind() const override {
        return components_.size() == 1 ? brtm::fem::drv::kScalarData : brtm::fem::drv::kVectorData;
    }
    int location() const override { return location_; }
    const char* name() const override { return name_.c_str(); }
    // Exactly one of the two counts takes the ids. Any location other than nodes counts as
    // elements, including codes the writers do not know.
    std::size_t nodalCount() const override {
        return location_ == brtm::fem::drv::kAtNodes ? ids_.size() : 0;
    }
    std::size_t elementCount() const override {
        return location_ == brtm::fem::drv::kAtNodes ? 0 : ids_.size();
    }
    std::size_t componentCount() const override { return components_.size(); }
    const char* componentName(std::size_t i) const override { return components_[i].c_str(); }
    // The same result point is returned for element fields as well.
    const brtm::fem::drv::IResultPoint* resultPoint() const override {
        return &brtm::fem::drv::nodesResultPoint();
    }
    // Writes through `userId` unconditionally, so it must not be null; value() is the variant
    // without the id.
    double entry(std::size_t i, std::size_t j, std::int32_t* userId) const override {
        *userId = ids_[i];
        return rows_[i][j];
    }
    double value(std::size_t i, std::size_t j) const override { return rows_[i][j]; }

private:
    std::string name_;
    int location_;
    std::vector<std::string> components_;
    std::vector<int> ids_;
    std::vector<std::vector<double>> rows_;
};

} // namespace resultstest
