// An analysis step: its id, name, filling solver and named data fields. Field names are compared
// exactly (case-sensitive).
#pragma once

#include <cstddef>
#include <memory>

namespace brtm::fem {

class IDataField;
class ISolver;

class IStep {
public:
    virtual ~IStep() = default;
    virtual int id() const = 0;
    virtual const char* name() const = 0;
    // Null until the step import sets it.
    virtual ISolver* solver() const = 0;
    // The named field's value; a quiet NaN when the step has no field of that name.
    virtual double value(const char* name, std::size_t row, std::size_t column) const = 0;
    // Nothing when the name is absent.
    virtual void setValue(const char* name, double value, std::size_t row, std::size_t column) = 0;
    // Null when absent.
    virtual IDataField* field(const char* name) = 0;
    virtual const IDataField* field(const char* name) const = 0;
    // The step keeps and owns the field; false when the name is present (the old field stays and
    // the new one is deleted).
    virtual bool addField(const char* name, std::unique_ptr<IDataField> field) = 0;
};

} // namespace brtm::fem
