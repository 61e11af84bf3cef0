// Printing of the step data fields.
#include <brtm/fem/DataFields.h>

namespace brtm::fem::cv {

namespace {

// Writes step data fields as text: a label line, left out when the label is null, then the matrix,
// the scalar or, for an amplitude field, its value at entry (0, 0).
void printLabel(std::ostream& stream, const char* label) {
    if (label)
        stream << label << " = " << '\n';
}

} // namespace

void MatrixField::print(std::ostream& stream, const char* label) const {
    printLabel(stream, label);
    values_.print(stream);
}

void ScalarField::print(std::ostream& stream, const char* label) const {
    printLabel(stream, label);
    stream << value_ << '\n';
}

void AmplituedField::print(std::ostream& stream, const char* label) const {
    printLabel(stream, label);
    stream << value(0, 0) << '\n';
}

} // namespace brtm::fem::cv
