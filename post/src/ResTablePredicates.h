// Row predicates of a FILTER: a range or an identity test on one named row value. A row is a
// command whose properties, named after the columns, hold the current row's values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ICommand;

namespace cae::post {

class IResTablePredicate {
public:
    virtual ~IResTablePredicate() = default;
    virtual bool test(ICommand* row) const = 0;
};

// min <= value <= max, bounds included; the row value must be a double or an int32.
class ResTabRangePredicate : public virtual IResTablePredicate {
public:
    ResTabRangePredicate(std::string column, double min, double max);
    bool test(ICommand* row) const override;

private:
    double min_;
    double max_;
    std::string column_;
};

// The kind of value an identity predicate compares with.
enum class ValueKind : int32_t { number = 0, integer = 1, text = 2 };

// A number matches a double row value exactly or an int32 one converted to double; a text matches a
// text row value byte by byte. A number never matches a text, nor a text a number.
class ResTabEqualPredicate : public virtual IResTablePredicate {
public:
    ResTabEqualPredicate(std::string column, double number);
    ResTabEqualPredicate(std::string column, int32_t number);
    ResTabEqualPredicate(std::string column, std::string text);
    bool test(ICommand* row) const override;

private:
    std::string column_;
    ValueKind kind_;
    double number_ = 0.0;
    std::string text_;
};

// As ResTabEqualPredicate, passing when any element matches.
class ResTabEqualSetPredicate : public virtual IResTablePredicate {
public:
    ResTabEqualSetPredicate(std::string column, ValueKind kind, std::vector<double> numbers);
    ResTabEqualSetPredicate(std::string column, std::vector<std::string> texts);
    bool test(ICommand* row) const override;

private:
    std::string column_;
    ValueKind kind_;
    std::vector<double> numbers_;
    std::vector<std::string> texts_;
};

// A predicate from a PREDICATE command (subkind "RANGE" or "IDENTITY"), or null when the command
// does not describe one.
std::unique_ptr<IResTablePredicate> makePredicate(ICommand* command);

} // namespace cae::post
