// The predicates and their factory over PREDICATE commands.
#include "ResTablePredicates.h"

#include "RequestValues.h"
#include <krSystem/NoCase.h>

#include <krParser/krParser.h>

#include <cfloat>
#include <cstring>
#include <optional>

namespace cae::post {

namespace {

// The row value named by the predicate's column, when it is a number.
std::optional<double> numberOf(IProperty* property) {
    // A missing property and a property without a value both end as no number, as do texts and
    // booleans, so a numeric predicate refuses such rows. An int32 converts to double exactly.
    const void* value = property ? property->value(0) : nullptr;
    if (!value)
        return std::nullopt;
    if (property->getType() == DATA_KIND_DOUBLE)
        return *static_cast<const double*>(value);
    if (property->getType() == DATA_KIND_INT32)
        return *static_cast<const int32_t*>(value);
    return std::nullopt;
}

// A null row or an absent column gives null, which the matching helpers treat as no match rather
// than as an error.
IProperty* rowValue(ICommand* row, const std::string& column) {
    return row ? row->property(column.c_str(), 0, false) : nullptr;
}

bool matchesNumber(IProperty* value, double number) {
    const std::optional<double> x = numberOf(value);
    return x && *x == number;
}

// Values are compared with regard to case, unlike column names: "Steel" does not match "STEEL".
bool matchesText(IProperty* value, const std::string& text) {
    const char* x = textOf(value);
    return x && text == x;
}

// Either bound may be left out, but not both, and two bounds must share one numeric kind; an int32
// min with a double max makes no predicate.
std::unique_ptr<IResTablePredicate> makeRange(const std::string& column, ICommand* command) {
    IProperty* min = command->property("min", 0, false);
    IProperty* max = command->property("max", 0, false);
    if (!min && !max)
        return nullptr;
    // The bound that is present decides the kind, and with it the limit that stands in for the
    // missing one.
    const int32_t kind = (min ? min : max)->getType();
    if ((kind != DATA_KIND_INT32 && kind != DATA_KIND_DOUBLE) ||
        (min && max && min->getType() != max->getType()))
        return nullptr;
    const bool integer = kind == DATA_KIND_INT32;
    const double low = min ? *numberOf(min) : integer ? -2147483647.0 : -DBL_MAX;
    // With only an int32 min of 10, high becomes 2147483647.0 and the range is 10 to that value,
    // both ends included.
    const double high = max ? *numberOf(max) : integer ? 2147483647.0 : DBL_MAX;
    return std::make_unique<ResTabRangePredicate>(column, low, high);
}

// The kind of "value" selects the predicate: a single value or a set of one gives an equality
// test, a larger set gives a membership test.
std::unique_ptr<IResTablePredicate> makeIdentity(const std::string& column, ICommand* command) {
    IProperty* value = command->property("value", 0, false);
    if (!value)
        return nullptr;
    const size_t count = value->count();
    const auto number = [&](size_t i, int32_t kind) {
        const void* element = value->value(i);
        return kind == DATA_KIND_DOUBLE_SET ? *static_cast<const double*>(element)
                                            : double(*static_cast<const int32_t*>(element));
    };
    // A null element becomes an empty text, because a std::string cannot be built from a null
    // pointer.
    const auto text = [&](size_t i) {
        const char* element = static_cast<const char*>(value->value(i));
        return std::string(element ? element : "");
    };
    switch (const int32_t kind = value->getType()) {
    case DATA_KIND_DOUBLE:
        // The static type of the argument picks the constructor and so the ValueKind: a double
        // here gives number, the int32_t of the next case gives integer.
        return std::make_unique<ResTabEqualPredicate>(column, *static_cast<const double*>(value->value(0)));
    case DATA_KIND_INT32:
        return std::make_unique<ResTabEqualPredicate>(column, *static_cast<const int32_t*>(value->value(0)));
    case DATA_KIND_STRING:
        return std::make_unique<ResTabEqualPredicate>(column, text(0));
    case DATA_KIND_DOUBLE_SET:
    case DATA_KIND_INT32_SET: {
        // A set without elements matches nothing, so it makes no predicate.
        if (count == 0)
            return nullptr;
        if (count == 1 && kind == DATA_KIND_DOUBLE_SET)
            return std::make_unique<ResTabEqualPredicate>(column, number(0, kind));
        // The element is read directly instead of through number(), which returns double and would
        // select the constructor that records ValueKind::number.
        if (count == 1)
            return std::make_unique<ResTabEqualPredicate>(column,
                                                          *static_cast<const int32_t*>(value->value(0)));
        std::vector<double> numbers;
        for (size_t i = 0; i < count; ++i)
            numbers.push_back(number(i, kind));
        // Integers are held as doubles too, so the kind is passed along to keep a record of where
        // they came from.
        return std::make_unique<ResTabEqualSetPredicate>(
            column, kind == DATA_KIND_DOUBLE_SET ? ValueKind::number : ValueKind::integer,
            std::move(numbers));
    }
    case DATA_KIND_STRING_SET: {
        if (count == 0)
            return nullptr;
        if (count == 1)
            return std::make_unique<ResTabEqualPredicate>(column, text(0));
        std::vector<std::string> texts;
        for (size_t i = 0; i < count; ++i)
            texts.push_back(text(i));
        return std::make_unique<ResTabEqualSetPredicate>(column, std::move(texts));
    }
    default:
        return nullptr;
    }
}

} // namespace

ResTabRangePredicate::ResTabRangePredicate(std::string column, double min, double max)
    : min_(min), max_(max), column_(std::move(column)) {}

// Both bounds are inclusive, so 5 passes a range of 5 to 8. A NaN fails both comparisons and is
// refused.
bool ResTabRangePredicate::test(ICommand* row) const {
    const std::optional<double> value = numberOf(rowValue(row, column_));
    return value && min_ <= *value && *value <= max_;
}

ResTabEqualPredicate::ResTabEqualPredicate(std::string column, double number)
    : column_(std::move(column)), kind_(ValueKind::number), number_(number) {}

ResTabEqualPredicate::ResTabEqualPredicate(std::string column, int32_t number)
    : column_(std::move(column)), kind_(ValueKind::integer), number_(number) {}

ResTabEqualPredicate::ResTabEqualPredicate(std::string column, std::string text)
    : column_(std::move(column)), kind_(ValueKind::text), text_(std::move(text)) {}

// Only text against number matters here; integer and number take the same path, so an integer
// predicate also matches a double column holding the same value.
bool ResTabEqualPredicate::test(ICommand* row) const {
    IProperty* value = rowValue(row, column_);
    return kind_ == ValueKind::text ? matchesText(value, text_) : matchesNumber(value, number_);
}

ResTabEqualSetPredicate::ResTabEqualSetPredicate(std::string column, ValueKind kind,
                                                 std::vector<double> numbers)
    : column_(std::move(column)), kind_(kind), numbers_(std::move(numbers)) {}

ResTabEqualSetPredicate::ResTabEqualSetPredicate(std::string column, std::vector<std::string> texts)
    : column_(std::move(column)), kind_(ValueKind::text), texts_(std::move(texts)) {}

// One equal element is enough. The elements are tried in request order, so the cost per row grows
// with the set, and duplicates change nothing but the time.
bool ResTabEqualSetPredicate::test(ICommand* row) const {
    IProperty* value = rowValue(row, column_);
    if (kind_ == ValueKind::text) {
        for (const std::string& text : texts_)
            if (matchesText(value, text))
                return true;
        return false;
    }
    for (const double number : numbers_)
        if (matchesNumber(value, number))
            return true;
    return false;
}

// The column name must be a text, and the subkind, compared without regard to case, picks the
// builder. A null result makes makeFilter give up the whole filter, not just this one predicate.
std::unique_ptr<IResTablePredicate> makePredicate(ICommand* command) {
    IProperty* column = command ? command->property("column", 0, false) : nullptr;
    const char* name = textOf(column);
    if (!name)
        return nullptr;
    const char* subkind = command->subkind();
    if (subkind && sys::equalsNoCase(subkind, "RANGE"))
        return makeRange(name, command);
    if (subkind && sys::equalsNoCase(subkind, "IDENTITY"))
        return makeIdentity(name, command);
    return nullptr;
}

} // namespace cae::post
