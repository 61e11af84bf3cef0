// The four kinds of step data field: a dense matrix (nodal and element fields), a scalar, the fill
// factor read from a level set, and an amplitude table read at the value of another field.
#pragma once

#include <brtm/fem/AmplitudeTable.h>
#include <brtm/fem/IDataField.h>

#include <armadillo>

namespace brtm::fem::cv {

class MatrixField final : public IDataField {
public:
    // Zero-filled, stored column by column.
    MatrixField(std::size_t rows, std::size_t columns) : values_(rows, columns, arma::fill::zeros) {}
    std::size_t rows() const override { return values_.n_rows; }
    std::size_t columns() const override { return values_.n_cols; }
    double value(std::size_t row, std::size_t column) const override { return values_(row, column); }
    void setValue(double value, std::size_t row, std::size_t column) override {
        values_(row, column) = value;
    }
    void fill(double value) override { values_.fill(value); }
    void print(std::ostream& stream, const char* label) const override;
    const arma::mat& matrix() const { return values_; }
    arma::mat& matrix() { return values_; }

private:
    arma::mat values_;
};

class ScalarField final : public IDataField {
public:
    explicit ScalarField(double value) : value_(value) {}
    std::size_t rows() const override { return 1; }
    std::size_t columns() const override { return 1; }
    double value(std::size_t, std::size_t) const override { return value_; }
    void setValue(double value, std::size_t, std::size_t) override { value_ = value; }
    void fill(double value) override { value_ = value; }
    void print(std::ostream& stream, const char* label) const override;

private:
    double value_;
};

// 1.0 where the level set (not owned) is 0 or less, else 0.0; read only.
class FillFactorField final : public IDataField {
public:
    explicit FillFactorField(const IDataField* levelSet) : source_(levelSet) {}
    std::size_t rows() const override { return source_->rows(); }
    std::size_t columns() const override { return source_->columns(); }
    double value(std::size_t row, std::size_t column) const override {
        return source_->value(row, column) <= 0.0 ? 1.0 : 0.0;
    }
    void setValue(double, std::size_t, std::size_t) override {}
    void fill(double) override {}
    void print(std::ostream& stream, const char* label) const override { source_->print(stream, label); }

private:
    const IDataField* source_;
};

// The table read at the value (0, 0) of its argument field (not owned), whatever the position; read
// only. A step's "viscosity" follows its "time" this way.
class AmplituedField final : public IDataField {
public:
    AmplituedField(AmplitudeTable table, const IDataField* argument)
        : table_(std::move(table)), argument_(argument) {}
    std::size_t rows() const override { return 1; }
    std::size_t columns() const override { return 1; }
    double value(std::size_t, std::size_t) const override {
        return interpolateAmplitude(table_, argument_->value(0, 0));
    }
    void setValue(double, std::size_t, std::size_t) override {}
    void fill(double) override {}
    void print(std::ostream& stream, const char* label) const override;
    const AmplitudeTable& table() const { return table_; }

private:
    AmplitudeTable table_;
    const IDataField* argument_;
};

} // namespace brtm::fem::cv
