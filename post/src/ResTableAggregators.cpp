// The five aggregators and their factory over AGGREGATOR commands.
#include "ResTableAggregators.h"

#include "RequestValues.h"

#include <krParser/krParser.h>

#include <cmath>
#include <vector>

namespace cae::post {

namespace {

// Builds a result table one row at a time, either keeping rows as they come or folding rows with
// equal keys into one. makeAggregator picks the class from the command, and the constructors copy
// what they need from it. No table exists until the first addRow, because column names and types
// are taken from that row; until then result() gives null and rowCount() gives 0. In the grouping
// classes addRow finds the group of a row, and updateGroup asks the virtual compare whether a new
// value replaces the stored one. result() always works on a clone, so rows can still be added
// afterwards.
constexpr uint64_t defaultMaxRows = 4294967295u;

// "maxRows" as an int32 widened with its sign, so that a negative limit acts as none; a limit of
// another data kind is not read.
uint64_t readMaxRows(ICommand* command) {
    IProperty* property = command ? command->property("maxRows", 0, false) : nullptr;
    if (!property || property->getType() != DATA_KIND_INT32 || !property->value(0))
        return defaultMaxRows;
    // The sign extension turns -1 into 18446744073709551615, a limit no row count reaches; 0 also
    // means no limit, by the tests in the addRow methods.
    return static_cast<uint64_t>(static_cast<int64_t>(*static_cast<const int32_t*>(property->value(0))));
}

// The clone lets an aggregator keep its settings after the command is gone; an absent property
// gives null, which namesOf reads as an empty list.
std::unique_ptr<IProperty> copyProperty(ICommand* command, const char* name) {
    IProperty* property = command ? command->property(name, 0, false) : nullptr;
    return std::unique_ptr<IProperty>(property ? property->clone() : nullptr);
}

// The texts of a text or text-set property, null texts passed over.
std::vector<std::string> namesOf(const IProperty* property) {
    std::vector<std::string> names;
    // The kind is tested first because the loop casts each element to a C string, which holds only
    // for these two kinds.
    if (!property || (property->getType() != DATA_KIND_STRING && property->getType() != DATA_KIND_STRING_SET))
        return names;
    for (size_t i = 0; i < property->count(); ++i)
        if (const char* name = static_cast<const char*>(property->value(i)))
            names.emplace_back(name);
    return names;
}

// A null word makes describeTable leave the property out, so a property of a set kind never
// becomes a column.
const char* typeWordOf(int32_t dataKind) {
    switch (dataKind) {
    case DATA_KIND_DOUBLE:
        return "DOUBLE";
    case DATA_KIND_INT32:
        return "INTEGER";
    case DATA_KIND_STRING:
        return "STRING";
    case DATA_KIND_BOOL:
        return "BOOL";
    default:
        return nullptr;
    }
}

// A table description with one column per property of the row that the set names (every property
// when allWhenEmpty and the set is empty), typed after the property's data kind.
std::unique_ptr<ICommand> describeTable(ICommand* row, const std::set<std::string, sys::NoCaseLess>& names,
                                        bool allWhenEmpty) {
    std::unique_ptr<ICommand> description(newCommand("TABLE_CREATE", nullptr));
    for (size_t i = 0; i < row->propertyCount(); ++i) {
        IProperty* property = row->propertyAt(i);
        const char* word = property ? typeWordOf(property->getType()) : nullptr;
        // With names {"stress"} a property "STRESS" gets a column and "Node" does not. An empty
        // set selects all typed properties if allWhenEmpty is true, and none otherwise.
        if (!word || (!(allWhenEmpty && names.empty()) && names.count(property->name()) == 0))
            continue;
        // Columns follow the property order of the row, not the order in which the request lists
        // them.
        description->addProperty(newStringProperty(property->name(), word));
    }
    return description;
}

} // namespace

ResTableDummyAggregator::ResTableDummyAggregator(ICommand* command)
    : maxRows_(readMaxRows(command)), columns_(copyProperty(command, "columns")) {}

bool ResTableDummyAggregator::addRow(ICommand* row) {
    if (!row)
        return false;
    // The first row fixes the columns for good: a property that only turns up in later rows has no
    // column here.
    if (!table_) {
        const std::vector<std::string> listed = namesOf(columns_.get());
        const std::set<std::string, sys::NoCaseLess> names(listed.begin(), listed.end());
        table_ = std::make_unique<StdResTable>(describeTable(row, names, true).get());
    }
    // The test runs before the insertion and uses >, so with maxRows 2 the third row is still
    // stored and the fourth is refused. A rowCount() above maxRows() therefore shows that the
    // limit was passed.
    if (maxRows_ != 0 && table_->rowCount() > maxRows_)
        return false;
    return table_->addRow(row, false);
}

std::unique_ptr<IResTable> ResTableDummyAggregator::result() const {
    return std::unique_ptr<IResTable>(table_ ? table_->clone() : nullptr);
}

size_t ResTableDummyAggregator::rowCount() const {
    return table_ ? table_->rowCount() : 0;
}

ResTableNoCacheAggregator::ResTableNoCacheAggregator(ICommand* command)
    : keyword_(copyProperty(command, "keyword")), columns_(copyProperty(command, "columns")),
      maxRows_(readMaxRows(command)) {}

// Runs once, on the first row. The table holds the key columns as well as the requested ones,
// since rows are grouped by the key even when the result is not to show it.
void ResTableNoCacheAggregator::createTable(ICommand* row) {
    std::set<std::string, sys::NoCaseLess> names;
    for (std::string& name : namesOf(keyword_.get()))
        names.insert(std::move(name));
    for (std::string& name : namesOf(columns_.get())) {
        // The name is copied into resultNames_ before the next statement moves it away; swapping
        // the two would record an empty name.
        resultNames_.insert(name);
        names.insert(std::move(name));
    }
    std::unique_ptr<ICommand> description = describeTable(row, names, false);
    // The index description names the key columns, which find() later uses to locate the group of
    // a row.
    ICommand* index = newCommand("INDEX_CREATE", nullptr);
    if (keyword_)
        index->addProperty(keyword_->clone());
    description->addChild(index);
    table_ = std::make_unique<SortedDynResTable>(description.get());
    // Key columns stay out of valueColumns_, so updateGroup cannot alter a key and upset the
    // sorted order. The stored column numbers stay valid because columns are removed only from the
    // clone in result().
    for (size_t column = 0; column < table_->columnCount(); ++column)
        if (!table_->isIndexColumn(column))
            valueColumns_.emplace(table_->columnName(column), column);
}

bool ResTableNoCacheAggregator::addRow(ICommand* row) {
    if (!row)
        return false;
    if (!table_)
        createTable(row);
    size_t position = noRow;
    // On a hit, position is the row of the group; on a miss it is the place where insertRowAt must
    // put the new row to keep the order. The lookup comes before the limit test so that existing
    // groups are still updated once the table is full.
    if (table_->find(row, &position)) {
        updateGroup(row, position);
        return true;
    }
    // A new key past the limit is dropped without a word.
    if (maxRows_ != 0 && table_->rowCount() >= maxRows_)
        return true;
    table_->insertRowAt(row, position);
    return true;
}

// Only numeric value columns follow the rows of their group; the others keep the group's first row.
void ResTableNoCacheAggregator::updateGroup(ICommand* row, size_t position) {
    for (size_t i = 0; i < row->propertyCount(); ++i) {
        IProperty* property = row->propertyAt(i);
        const auto it =
            property ? valueColumns_.find(std::string_view(property->name())) : valueColumns_.end();
        if (it == valueColumns_.end() || !property->value(0))
            continue;
        const size_t column = it->second;
        const int32_t kind = table_->columnKind(column);
        // The row value must have the same kind as the column, which was typed by the first row; a
        // double arriving for an integer column is ignored. An int32 passes through the double
        // parameters of compare without loss.
        if (kind == IntColumn && property->getType() == DATA_KIND_INT32) {
            const int32_t candidate = *static_cast<const int32_t*>(property->value(0));
            // For a minimum with 5 stored, a candidate 3 gives 5 > 3 and is written, while another
            // 5 leaves the cell alone.
            if (compare(table_->getInt(position, column), candidate))
                table_->setInt(position, column, candidate);
        } else if (kind == DoubleColumn && property->getType() == DATA_KIND_DOUBLE) {
            const double candidate = *static_cast<const double*>(property->value(0));
            if (compare(table_->getDouble(position, column), candidate))
                table_->setDouble(position, column, candidate);
        }
    }
}

std::unique_ptr<IResTable> ResTableNoCacheAggregator::result() const {
    if (!table_)
        return nullptr;
    std::unique_ptr<IResTable> copy(table_->clone());
    auto* dynamic = dynamic_cast<IDynResTable*>(copy.get());
    // The index advances only past a kept column, because a removal moves the next column into the
    // same place. Key columns that were not requested disappear here, and removed columns belong
    // to this code, hence the delete.
    for (size_t column = 0; dynamic && column < dynamic->columnCount();) {
        const char* name = dynamic->columnName(column);
        if (name && resultNames_.count(name) > 0)
            ++column;
        else
            delete dynamic->removeColumn(column);
    }
    return copy;
}

size_t ResTableNoCacheAggregator::rowCount() const {
    return table_ ? table_->rowCount() : 0;
}

bool ResTableMinAggregator::compare(double current, double candidate) const {
    return current > candidate;
}

bool ResTableMaxAggregator::compare(double current, double candidate) const {
    return candidate > current;
}

// Only the comparison uses magnitudes; updateGroup stores the signed candidate. With -7 stored, a
// candidate 3 replaces it because 7 > 3.
bool ResTableAbsMinAggregator::compare(double current, double candidate) const {
    return std::fabs(current) > std::fabs(candidate);
}

// With 3 stored, a candidate -7 replaces it and the cell then holds -7, not 7.
bool ResTableAbsMaxAggregator::compare(double current, double candidate) const {
    return std::fabs(candidate) > std::fabs(current);
}

std::unique_ptr<IResTableAggregator> makeAggregator(ICommand* command) {
    if (!command)
        return nullptr;
    IProperty* operation = command->property("operator", 0, false);
    const char* word = textOf(operation);
    // Without "operator" or without "columns" the choice falls on the plain table, whatever the
    // operator word is. An operator that is not a text still counts as grouping here and is turned
    // down by the next test.
    const bool grouping =
        operation && command->property("columns", 0, false) && !(word && sys::equalsNoCase(word, "DUMMY"));
    if (!grouping)
        return std::make_unique<ResTableDummyAggregator>(command);
    if (!command->property("keyword", 0, false) || !word)
        return nullptr;
    if (sys::equalsNoCase(word, "MINIMUM"))
        return std::make_unique<ResTableMinAggregator>(command);
    if (sys::equalsNoCase(word, "MAXIMUM"))
        return std::make_unique<ResTableMaxAggregator>(command);
    if (sys::equalsNoCase(word, "ABSMINIMUM"))
        return std::make_unique<ResTableAbsMinAggregator>(command);
    if (sys::equalsNoCase(word, "ABSMAXIMUM"))
        return std::make_unique<ResTableAbsMaxAggregator>(command);
    return nullptr;
}

} // namespace cae::post
