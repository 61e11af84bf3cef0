// Predicates, filters and aggregators made from request commands, and the reading of a request's
// aggregator and filter list.
#include "Commands.h"
#include "LoadRequest.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <sstream>

namespace cae::post {
namespace {

using namespace posttest;

// The predicate is on column "P". The type of each value decides the type of the bound: 10 makes
// an integer bound, 10.0 a double one, and the factory treats the two differently.
CommandPtr range(std::initializer_list<std::pair<const char*, Value>> bounds) {
    CommandPtr predicate = command("PREDICATE", "RANGE", {{"column", std::string("P")}});
    for (const auto& [name, value] : bounds)
        predicate->addProperty(newProperty(name, value));
    return predicate;
}

// The value is passed as a ready property so that tests can try types and sets that the Value list
// does not build.
CommandPtr identity(IProperty* value, const char* subkind = "IDENTITY") {
    CommandPtr predicate = command("PREDICATE", subkind, {{"column", std::string("P")}});
    predicate->addProperty(value);
    return predicate;
}

// The row spells the column "p" while the predicates name "P", so each check made through here
// also depends on column names matching without regard to case.
bool passes(const IResTablePredicate& predicate, const Value& value) {
    return predicate.test(row({{"p", value}}).get());
}

// The bound's type sets the missing limit, not the type of the tested value: integer and double
// values are both compared with the integer bound. The given bound is inclusive, so 10 passes and
// 10.5 does not.
TEST(ResTablePredicates, ARangeWithOneIntegerBoundReachesTheOtherIntegerLimit) {
    const auto predicate = makePredicate(range({{"max", 10}}).get());
    ASSERT_NE(predicate, nullptr);
    EXPECT_TRUE(passes(*predicate, -2147483647));
    EXPECT_TRUE(passes(*predicate, 10.0));
    EXPECT_TRUE(passes(*predicate, 10));
    EXPECT_FALSE(passes(*predicate, 10.5));
    // One below the lowest value that passes. The open lower end therefore stops at -2147483647,
    // not at the smallest 32-bit integer.
    EXPECT_FALSE(passes(*predicate, -2147483648.0));
    EXPECT_FALSE(passes(*predicate, std::string("5")));
    // NaN compares false with both limits, so a test written as "not below and not above" would
    // wrongly let it through.
    EXPECT_FALSE(passes(*predicate, std::nan("")));
    // A row without the column fails, rather than counting as unrestricted.
    EXPECT_FALSE(predicate->test(row({{"Q", 1.0}}).get()));

    // With a double bound the open end reaches DBL_MAX, itself included.
    const auto doubles = makePredicate(range({{"min", -1.5}}).get());
    ASSERT_NE(doubles, nullptr);
    EXPECT_TRUE(passes(*doubles, DBL_MAX));
    EXPECT_FALSE(passes(*doubles, -1.6));
}

// The factory answers null for bounds of mixed types, no bounds, a text bound, a column that is
// not a text, and a command without a subkind.
TEST(ResTablePredicates, RangesWithoutUsableBoundsMakeNothing) {
    EXPECT_EQ(makePredicate(range({{"min", 1}, {"max", 2.0}}).get()), nullptr);
    EXPECT_EQ(makePredicate(range({}).get()), nullptr);
    EXPECT_EQ(makePredicate(range({{"min", std::string("1")}}).get()), nullptr);
    EXPECT_EQ(makePredicate(command("PREDICATE", "RANGE", {{"column", 5}, {"min", 1.0}}).get()), nullptr);
    EXPECT_EQ(
        makePredicate(command("PREDICATE", nullptr, {{"column", std::string("P")}, {"min", 1.0}}).get()),
        nullptr);
    // Property names and the subkind are matched without regard to case.
    EXPECT_NE(makePredicate(range({{"MIN", 1.0}, {"Max", 2.0}}).get()), nullptr);
    EXPECT_NE(
        makePredicate(command("PREDICATE", "range", {{"column", std::string("P")}, {"min", 1.0}}).get()),
        nullptr);
}

// The integer 5 matches the double 5.0, but the text "5" is not converted to a number. Text values
// are case-sensitive, unlike column names.
TEST(ResTablePredicates, IdentitiesCompareNumbersByValueAndTextsByBytes) {
    const auto five = makePredicate(identity(newInt32Property("value", 5)).get());
    ASSERT_NE(five, nullptr);
    EXPECT_TRUE(passes(*five, 5.0));
    EXPECT_TRUE(passes(*five, 5));
    EXPECT_FALSE(passes(*five, 5.5));
    EXPECT_FALSE(passes(*five, std::string("5")));

    const auto word = makePredicate(identity(newStringProperty("value", "Nodes")).get());
    ASSERT_NE(word, nullptr);
    EXPECT_TRUE(passes(*word, std::string("Nodes")));
    EXPECT_FALSE(passes(*word, std::string("nodes")));
    EXPECT_FALSE(passes(*word, 0.0));

    const auto half = makePredicate(identity(newDoubleProperty("value", 0.5)).get());
    ASSERT_NE(half, nullptr);
    EXPECT_TRUE(passes(*half, 0.5));
    // Compared as integers, 0.5 would be cut to 0 and this would pass.
    EXPECT_FALSE(passes(*half, 0));
}

// Sets of one element are tried beside larger ones, for texts and numbers alike, since both have
// to give a working predicate.
TEST(ResTablePredicates, IdentitySetsPassAnyOfTheirElements) {
    const auto one = makePredicate(identity(textSet("value", {"a"})).get());
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(passes(*one, std::string("a")));
    EXPECT_FALSE(passes(*one, std::string("b")));
    const auto two = makePredicate(identity(textSet("value", {"a", "b"})).get());
    ASSERT_NE(two, nullptr);
    EXPECT_TRUE(passes(*two, std::string("a")));
    EXPECT_TRUE(passes(*two, std::string("b")));
    EXPECT_FALSE(passes(*two, std::string("c")));
    const int32_t ids[] = {1, 3};
    const auto numbers = makePredicate(identity(newInt32SetProperty("value", 2, ids)).get());
    ASSERT_NE(numbers, nullptr);
    // Elements follow the same rule as single values: the double 3.0 matches the integer element
    // 3.
    EXPECT_TRUE(passes(*numbers, 3.0));
    EXPECT_FALSE(passes(*numbers, 2));
    const double single[] = {2.5};
    const auto oneNumber = makePredicate(identity(newDoubleSetProperty("value", 1, single)).get());
    ASSERT_NE(oneNumber, nullptr);
    EXPECT_TRUE(passes(*oneNumber, 2.5));
}

// Bool and 64-bit values are refused, single or in a set, and so are empty sets of the types that
// are otherwise accepted.
TEST(ResTablePredicates, IdentitiesOfOtherKindsMakeNothing) {
    const bool flags[] = {true};
    const int64_t wide[] = {1};
    IProperty* values[] = {newBoolProperty("value", true),
                           newBoolSetProperty("value", 1, flags),
                           newInt64Property("value", 1),
                           newInt64SetProperty("value", 1, wide),
                           newStringSetProperty("value", 0, nullptr),
                           newInt32SetProperty("value", 0, nullptr)};
    for (IProperty* value : values) {
        // Read before the value is handed over: the command that receives it is a temporary and is
        // gone by the time the failure message is written.
        const int32_t type = value->getType();
        EXPECT_EQ(makePredicate(identity(value).get()), nullptr) << type;
    }
    EXPECT_EQ(makePredicate(command("PREDICATE", "IDENTITY", {{"column", std::string("P")}}).get()), nullptr);
}

// 0.5 meets both bounds, 1.5 breaks the maximum and -0.5 the minimum, so each predicate is seen to
// reject a row by itself.
TEST(ResTableFilter, AFilterIsTheConjunctionOfItsPredicates) {
    CommandPtr both = command("FILTER", nullptr);
    addChild(*both, range({{"min", 0.0}}));
    addChild(*both, range({{"max", 1.0}}));
    const auto filter = makeFilter(both.get());
    ASSERT_NE(filter, nullptr);
    std::set<IResTablePredicate*> predicates;
    filter->getPredicates(predicates);
    EXPECT_EQ(predicates.size(), 2u);
    EXPECT_TRUE(filter->test(row({{"P", 0.5}}).get()));
    EXPECT_FALSE(filter->test(row({{"P", 1.5}}).get()));
    EXPECT_FALSE(filter->test(row({{"P", -0.5}}).get()));
    // A filter without predicates passes a row, even one without columns.
    EXPECT_TRUE(makeFilter(command("FILTER", nullptr).get())->test(row({}).get()));

    CommandPtr broken = command("FILTER", nullptr);
    addChild(*broken, range({{"min", 0.0}}));
    // A range without bounds makes no predicate. The whole filter is then null: leaving out the
    // bad condition would let through rows that the request meant to exclude.
    addChild(*broken, range({}));
    EXPECT_EQ(makeFilter(broken.get()), nullptr);
}

// Rows as the driver makes them: ID, then P.
CommandPtr idRow(int32_t id, double p) {
    return row({{"ID", id}, {"P", p}});
}

// The keyword property is added as a set even when keys is empty. maxRows is added only when
// given, so leaving it out tests the aggregator's own default.
CommandPtr aggregatorCommand(const char* operation, const std::vector<std::string>& keys,
                             std::optional<int32_t> maxRows = std::nullopt) {
    CommandPtr result = command("AGGREGATOR", nullptr, {{"operator", std::string(operation)}});
    result->addProperty(textSet("keyword", keys));
    result->addProperty(textSet("columns", {"ID", "P"}));
    if (maxRows)
        result->addProperty(newInt32Property("maxRows", *maxRows));
    return result;
}

// Gives the table on one line, header first, with ';' closing each line: one group with ID 1 and P
// 3 reads "ID,P;1,3;". An aggregator without a result gives "(none)".
std::string printedResult(const IResTableAggregator& aggregator) {
    const auto table = aggregator.result();
    if (!table)
        return "(none)";
    std::ostringstream out;
    table->printAll(out, ',', ';');
    return out.str();
}

// With a limit of 2, rows 1 to 3 are accepted and the fourth is refused with false. maxRows()
// still reports 2, so a reader of the table must expect one row more than that.
TEST(ResTableAggregators, DummyKeepsEveryRowUpToOneMoreThanItsLimit) {
    const auto aggregator = makeAggregator(aggregatorCommand("DUMMY", {}, 2).get());
    ASSERT_NE(aggregator, nullptr);
    // There is no table before the first row, not an empty one.
    EXPECT_EQ(aggregator->result(), nullptr);
    EXPECT_EQ(aggregator->rowCount(), 0u);
    EXPECT_EQ(aggregator->maxRows(), 2u);
    for (int32_t id = 1; id <= 3; ++id)
        EXPECT_TRUE(aggregator->addRow(idRow(id, id).get()));
    EXPECT_FALSE(aggregator->addRow(idRow(4, 4).get()));
    EXPECT_EQ(printedResult(*aggregator), "ID,P;1,1;2,2;3,3;");
}

TEST(ResTableAggregators, DummyTakesTheListedColumnsInRowOrder) {
    // Qualified because the variable hides the function of the same name within its own
    // initialiser.
    CommandPtr command = posttest::command("AGGREGATOR", nullptr);
    command->addProperty(textSet("columns", {"p"}));
    const auto aggregator = makeAggregator(command.get());
    ASSERT_NE(aggregator, nullptr);
    // The default limit when maxRows is missing: 2 to the power 32, less 1.
    EXPECT_EQ(aggregator->maxRows(), 4294967295u);
    aggregator->addRow(row({{"ID", 1}, {"P", 2.0}, {"FLAG", true}}).get());
    // The list asks for "p", but the header shows "P", the spelling used by the row. ID and FLAG
    // are not listed and drop out.
    EXPECT_EQ(printedResult(*aggregator), "P;2;");
}

// Groups are printed in key order, not in order of arrival: in the second case ID 2 comes first
// but is printed last. The ABS operators compare magnitudes yet keep the signed value, so -7 beats
// 6 and prints as -7. A NaN neither replaces a value nor is replaced, because comparisons with it
// are false, so the first row of the group stays.
TEST(ResTableAggregators, GroupingKeepsTheExtremeOfEachGroup) {
    struct Case {
        const char* operation;
        std::vector<std::pair<int32_t, double>> rows;
        std::string table;
    };
    const Case cases[] = {
        {"MINIMUM", {{1, 5.0}, {1, 3.0}, {1, 4.0}}, "ID,P;1,3;"},
        {"maximum", {{2, 5.0}, {1, 3.0}, {2, 7.0}, {1, 4.0}}, "ID,P;1,4;2,7;"},
        {"ABSMAXIMUM", {{1, -7.0}, {1, 6.0}}, "ID,P;1,-7;"},
        {"ABSMINIMUM", {{1, -7.0}, {1, 6.0}, {1, -0.5}}, "ID,P;1,-0.5;"},
        {"MINIMUM", {{1, std::nan("")}, {1, 2.0}}, "ID,P;1,nan;"},
        {"MAXIMUM", {{1, 2.0}, {1, std::nan("")}}, "ID,P;1,2;"},
    };
    for (const Case& c : cases) {
        // Names the operator in a failure message, as the cases share the same checks.
        SCOPED_TRACE(c.operation);
        const auto aggregator = makeAggregator(aggregatorCommand(c.operation, {"ID"}).get());
        ASSERT_NE(aggregator, nullptr);
        for (const auto& [id, p] : c.rows)
            EXPECT_TRUE(aggregator->addRow(idRow(id, p).get()));
        EXPECT_EQ(printedResult(*aggregator), c.table);
    }
}

// The limit counts groups and is exact, without the extra row that DUMMY allows. Key 3 arrives
// when two groups exist and is dropped, yet addRow still returns true, so the caller is not told.
// The last row has key 1 and is still accepted, as its group exists.
TEST(ResTableAggregators, GroupingDropsNewKeysPastItsLimit) {
    const auto aggregator = makeAggregator(aggregatorCommand("MINIMUM", {"ID"}, 2).get());
    ASSERT_NE(aggregator, nullptr);
    for (const int32_t id : {1, 2, 3, 1})
        EXPECT_TRUE(aggregator->addRow(idRow(id, -id).get()));
    EXPECT_EQ(printedResult(*aggregator), "ID,P;1,-1;2,-2;");
    EXPECT_EQ(aggregator->rowCount(), 2u);
}

// As a plain text instead of a set, the keyword "ID" does not split the rows: IDs 1, 5 and 2 fall
// into one group, and its largest row remains.
TEST(ResTableAggregators, ASingleTextKeywordMakesOneGroup) {
    CommandPtr command = aggregatorCommand("MAXIMUM", {});
    // The set added by the helper has to go before the text of the same name is added. Once
    // removed, the property belongs to this pointer, which deletes it at the end of the test.
    std::unique_ptr<IProperty> keywords(command->property("keyword", 0, false));
    command->removeProperty(keywords.get());
    command->addProperty(newStringProperty("keyword", "ID"));
    const auto aggregator = makeAggregator(command.get());
    ASSERT_NE(aggregator, nullptr);
    for (const int32_t id : {1, 5, 2})
        aggregator->addRow(idRow(id, id).get());
    EXPECT_EQ(printedResult(*aggregator), "ID,P;5,5;");
}

// The key column need not be listed: ID still forms the groups but is missing from the printed
// table.
TEST(ResTableAggregators, TheResultKeepsOnlyTheListedColumns) {
    CommandPtr command = posttest::command("AGGREGATOR", nullptr, {{"operator", std::string("MINIMUM")}});
    command->addProperty(textSet("keyword", {"ID"}));
    command->addProperty(textSet("columns", {"P"}));
    const auto aggregator = makeAggregator(command.get());
    ASSERT_NE(aggregator, nullptr);
    aggregator->addRow(idRow(1, 2.0).get());
    EXPECT_EQ(printedResult(*aggregator), "P;2;");
}

// An unknown operator gives null, and so does a grouping operator without a keyword. Operator
// names are matched without regard to case.
TEST(ResTableAggregators, TheFactoryKnowsFiveOperators) {
    EXPECT_EQ(makeAggregator(aggregatorCommand("MEDIAN", {"ID"}).get()), nullptr);
    CommandPtr noKeyword = command("AGGREGATOR", nullptr, {{"operator", std::string("MINIMUM")}});
    noKeyword->addProperty(textSet("columns", {"ID"}));
    EXPECT_EQ(makeAggregator(noKeyword.get()), nullptr);
    // Without "columns" every operator is DUMMY.
    EXPECT_NE(dynamic_cast<ResTableDummyAggregator*>(
                  makeAggregator(command("AGGREGATOR", nullptr, {{"operator", std::string("MINIMUM")}}).get())
                      .get()),
              nullptr);
    EXPECT_NE(dynamic_cast<ResTableAbsMinAggregator*>(
                  makeAggregator(aggregatorCommand("absminimum", {"ID"}).get()).get()),
              nullptr);
    const auto negative = makeAggregator(aggregatorCommand("DUMMY", {}, -3).get());
    // The negative limit is widened with its sign and then read as unsigned: -3 becomes
    // 18446744073709551613, in effect no limit.
    EXPECT_EQ(negative->maxRows(), uint64_t(-3));
}

// A request with its own COLUMN children, in the description's vocabulary.
CommandPtr requestWithColumns(const char* kind) {
    CommandPtr request = command(
        kind, nullptr,
        {{"solverStepId", 1}, {"step", std::string("STEP 1")}, {"result", std::string("Pore Pressure")}});
    // This child spells its property names in upper case and the next in lower case, so a reader
    // of the request has to ignore case to find both columns.
    addChild(*request,
             command("COLUMN", nullptr, {{"NAME", std::string("ID")}, {"KIND", std::string("INTEGER")}}));
    addChild(*request,
             command("COLUMN", nullptr, {{"name", std::string("P")}, {"kind", std::string("double")}}));
    return request;
}

// The aggregator takes its columns from the COLUMN children, ID and P. The request's own "columns"
// names a column that the rows do not have, so using it could not give the expected table.
TEST(LoadRequest, ARequestOfKindAggregatorIsItsOwnAggregator) {
    CommandPtr request = requestWithColumns("aggregator");
    request->addProperty(newStringProperty("operator", "MAXIMUM"));
    request->addProperty(textSet("keyword", {"ID"}));
    request->addProperty(textSet("columns", {"ignored"}));
    const auto aggregator = brtm::buildAggregator(request.get());
    ASSERT_NE(aggregator, nullptr);
    EXPECT_NE(dynamic_cast<ResTableMaxAggregator*>(aggregator.get()), nullptr);
    // The request itself keeps its own "columns".
    EXPECT_STREQ(static_cast<const char*>(request->property("columns", 0, false)->value(0)), "ignored");
    aggregator->addRow(idRow(1, 1.0).get());
    aggregator->addRow(idRow(1, 3.0).get());
    EXPECT_EQ(printedResult(*aggregator), "ID,P;1,3;");
}

// Without COLUMN children the result is null. With them, a request of another kind and without an
// aggregator of its own falls back to DUMMY.
TEST(LoadRequest, WithoutColumnsThereIsNoAggregator) {
    EXPECT_EQ(brtm::buildAggregator(command("CAE_RESULT", nullptr).get()), nullptr);
    EXPECT_NE(
        dynamic_cast<ResTableDummyAggregator*>(brtm::buildAggregator(requestWithColumns("X").get()).get()),
        nullptr);
}

// The RANGE child becomes the filter's predicate, and the COLUMN children beside it do not spoil
// the filter. P is 0.5, below the minimum of 1, so the row is rejected.
TEST(LoadRequest, ARequestOfKindFilterIsItsOwnFilter) {
    CommandPtr request = requestWithColumns("Filter");
    addChild(*request, range({{"min", 1.0}}));
    const brtm::FilterList filters = brtm::buildFilters(request.get());
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_FALSE(filters[0]->test(idRow(1, 0.5).get()));
    // A request of another kind, without a filter child, still yields a list of one filter, not an
    // empty list.
    EXPECT_EQ(brtm::buildFilters(requestWithColumns("X").get()).size(), 1u);
}

// Of the five COLUMN children, the one of kind BOOL and the one without a kind are left out. The
// other three keep their order, and their kinds are recognised in upper, lower or mixed case.
TEST(LoadRequest, TheRowTemplateHoldsOneTypedPropertyPerUsableColumn) {
    CommandPtr request = requestWithColumns("CAE_RESULT");
    addChild(*request,
             command("COLUMN", nullptr, {{"name", std::string("S")}, {"kind", std::string("String")}}));
    addChild(*request,
             command("COLUMN", nullptr, {{"name", std::string("B")}, {"kind", std::string("BOOL")}}));
    addChild(*request, command("COLUMN", nullptr, {{"name", std::string("N")}}));
    brtm::ResultKey key;
    const auto row = brtm::buildRowTemplate(request.get(), nullptr, key);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind(), nullptr);
    // A fatal check, because the loop below reads three positions and must not run past the end.
    ASSERT_EQ(row->propertyCount(), 3u);
    const std::pair<const char*, int32_t> expected[] = {
        {"ID", DATA_KIND_INT32}, {"P", DATA_KIND_DOUBLE}, {"S", DATA_KIND_STRING}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(row->propertyAt(i)->name(), expected[i].first);
        EXPECT_EQ(row->propertyAt(i)->getType(), expected[i].second);
    }
    // The same call fills the key from the request's solverStepId, step and result properties.
    EXPECT_EQ(key.stepId, 1);
    EXPECT_STREQ(key.stepName, "STEP 1");
    EXPECT_STREQ(key.resultName, "Pore Pressure");
}

} // namespace
} // namespace cae::post
