// A named step quantity addressed by (row, column): nodal and element fields, scalars and the
// viscosity history of a step.
#pragma once

#include <cstddef>
#include <ostream>

namespace brtm::fem {

class IDataField {
public:
    virtual ~IDataField() = default;
    virtual std::size_t rows() const = 0;
    virtual std::size_t columns() const = 0;
    virtual double value(std::size_t row, std::size_t column) const = 0;
    virtual void setValue(double value, std::size_t row, std::size_t column) = 0;
    virtual void fill(double value) = 0;
    // A non-null label is written first, followed by " = " and a line end.
    virtual void print(std::ostream& stream, const char* label) const = 0;
};

// True when the field exists and holds at least rows x columns values.
inline bool holdsRows(const IDataField* field, std::size_t rows, std::size_t columns) {
    return field && field->rows() >= rows && field->columns() >= columns;
}

} // namespace brtm::fem
