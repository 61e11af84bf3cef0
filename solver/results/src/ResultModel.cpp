// The process-wide result points and the result fields over step data fields and the pressure.
#include <brtm/fem/IDataField.h>
#include <brtm/mesh/IElement.h>
#include <brtm/mesh/IMesh.h>
#include <brtm/mesh/INode.h>
#include <brtm/results/ResultFields.h>

namespace brtm::fem::drv {

// Made on the first call and shared from then on, so the reference stays valid and its address is
// the same for each caller.
const IResultPoint& nodesResultPoint() {
    static const ResultPoint nodes("Nodes");
    return nodes;
}

const IResultPoint& elementCentroidsResultPoint() {
    static const ResultPoint centroids("Element Centroids");
    return centroids;
}

// Null names become empty strings. The result point starts as "Nodes" whichever kind of field is
// built on this.
DataResultField::DataResultField(const mesh::IMesh* mesh, const IDataField* source, const char* name,
                                 const char* firstComponent)
    : source_(source), components_{firstComponent ? firstComponent : ""}, mesh_(mesh),
      name_(name ? name : ""), resultPoint_(&nodesResultPoint()) {}

// Exactly one column makes a scalar; a field without a source has none and reports a vector.
int DataResultField::dataKind() const {
    return componentCount() == 1 ? kScalarData : kVectorData;
}

std::size_t DataResultField::componentCount() const {
    return source_ ? source_->columns() : 0;
}

// Columns without a name give an empty text, never null.
const char* DataResultField::componentName(std::size_t i) const {
    return i < components_.size() ? components_[i].c_str() : "";
}

// Needs a source. A loop bounded by sourceRows and componentCount never gets here without one, as
// both are then 0.
double DataResultField::value(std::size_t i, std::size_t j) const {
    return source_->value(i, j);
}

// The names replace the constructor's single one and are not checked against the number of
// columns.
void DataResultField::setVectorComponents(std::vector<std::string> names, int location) {
    components_ = std::move(names);
    location_ = location;
}

std::size_t DataResultField::sourceRows() const {
    return source_ ? source_->rows() : 0;
}

// Row i of the source belongs to the mesh's node i, so both must keep the same order.
double NodalResultField::entry(std::size_t i, std::size_t j, std::int32_t* userId) const {
    *userId = mesh()->node(i)->id();
    return value(i, j);
}

// As for nodes, but row i belongs to element i.
double CentroidResultField::entry(std::size_t i, std::size_t j, std::int32_t* userId) const {
    *userId = mesh()->element(i)->id();
    return value(i, j);
}

} // namespace brtm::fem::drv

namespace brtm::fem::cv {

// A pressure has one component, so the second index is ignored.
double PressureResultField::entry(std::size_t i, std::size_t, std::int32_t* userId) const {
    *userId = mesh_->node(i)->id();
    return pressure_[i];
}

} // namespace brtm::fem::cv
