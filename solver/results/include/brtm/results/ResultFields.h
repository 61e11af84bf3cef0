// The fields of a result: values at nodes or at element centroids, one or three components per
// entry, each entry carrying the user id of its node or element. The data fields present a step
// field (rows are entries, columns components); the pressure field presents the Darcy solver's
// nodal pressure.
#pragma once

#include <brtm/results/ResultModel.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brtm::mesh {
class IMesh;
}
namespace brtm::fem {
class IDataField;
}

namespace brtm::fem::drv {

enum DataKind : int { kScalarData = 8, kVectorData = 16 };
enum Location : int { kAtNodes = 1, kAtElements = 2, kAtElementCentroids = 4 };

class IResultField {
public:
    virtual ~IResultField() = default;
    virtual int dataKind() const = 0;
    virtual int location() const = 0;
    virtual const char* name() const = 0;
    // Entries when the field lives at nodes, else 0.
    virtual std::size_t nodalCount() const = 0;
    // Entries when the field lives at elements, else 0.
    virtual std::size_t elementCount() const = 0;
    virtual std::size_t componentCount() const = 0;
    virtual const char* componentName(std::size_t i) const = 0;
    virtual const IResultPoint* resultPoint() const = 0;
    // Stores the user id of entry i's node or element and returns component j of entry i.
    virtual double entry(std::size_t i, std::size_t j, std::int32_t* userId) const = 0;
    virtual double value(std::size_t i, std::size_t j) const = 0;
};

// A step data field seen as a result field; the mesh and the source are not owned.
class DataResultField : public IResultField {
public:
    // Location 1 (nodes), result point "Nodes", one component; null texts are taken as empty.
    DataResultField(const mesh::IMesh* mesh, const IDataField* source, const char* name,
                    const char* firstComponent);

    int dataKind() const override;
    int location() const override { return location_; }
    const char* name() const override { return name_.c_str(); }
    std::size_t componentCount() const override;
    const char* componentName(std::size_t i) const override;
    const IResultPoint* resultPoint() const override { return resultPoint_; }
    double value(std::size_t i, std::size_t j) const override;

    // A vector field: the component names replace the list, and the location is set.
    void setVectorComponents(std::vector<std::string> names, int location);

protected:
    const mesh::IMesh* mesh() const { return mesh_; }
    std::size_t sourceRows() const;

private:
    const IDataField* source_;
    std::vector<std::string> components_;
    const mesh::IMesh* mesh_;
    std::string name_;
    int location_ = kAtNodes;
    const IResultPoint* resultPoint_;
};

// Entry i is mesh node i.
class NodalResultField final : public DataResultField {
public:
    using DataResultField::DataResultField;
    std::size_t nodalCount() const override { return sourceRows(); }
    std::size_t elementCount() const override { return 0; }
    double entry(std::size_t i, std::size_t j, std::int32_t* userId) const override;
};

// Entry i is mesh element i.
class CentroidResultField final : public DataResultField {
public:
    using DataResultField::DataResultField;
    std::size_t nodalCount() const override { return 0; }
    std::size_t elementCount() const override { return sourceRows(); }
    double entry(std::size_t i, std::size_t j, std::int32_t* userId) const override;
};

} // namespace brtm::fem::drv

namespace brtm::fem::cv {

// "Pore Pressure" (component "P") over a nodal pressure vector by internal node index; the mesh and
// the values are not owned and must outlive the field.
class PressureResultField final : public drv::IResultField {
public:
    PressureResultField(const mesh::IMesh* mesh, const double* pressure, std::size_t count)
        : mesh_(mesh), pressure_(pressure), count_(count) {}
    int dataKind() const override { return drv::kScalarData; }
    int location() const override { return drv::kAtNodes; }
    const char* name() const override { return "Pore Pressure"; }
    std::size_t nodalCount() const override { return count_; }
    std::size_t elementCount() const override { return 0; }
    std::size_t componentCount() const override { return 1; }
    const char* componentName(std::size_t) const override { return "P"; }
    const drv::IResultPoint* resultPoint() const override { return &drv::nodesResultPoint(); }
    double entry(std::size_t i, std::size_t j, std::int32_t* userId) const override;
    double value(std::size_t i, std::size_t) const override { return pressure_[i]; }

private:
    const mesh::IMesh* mesh_;
    const double* pressure_;
    std::size_t count_;
};

} // namespace brtm::fem::cv
