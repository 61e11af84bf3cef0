// The standard result table. Every access to the columns and the name index runs under the table's
// mutex; rowCounter is atomic because its reader takes no lock.
#include "StdResTable.h"

#include <krParser/krParser.h>

#include <cmath>
#include <limits>

namespace cae::post {

namespace {

// An unknown kind gives null, which addColumn turns into a refusal before it touches the name
// index.
std::unique_ptr<IDynTabColumn> makeColumn(int32_t kind, const char* name, size_t capacity) {
    switch (kind) {
    case BoolColumn:
        return std::make_unique<BoolTabColumn>(name, capacity);
    case IntColumn:
        return std::make_unique<IntTabColumn>(name, capacity);
    case DoubleColumn:
        return std::make_unique<DoubleTabColumn>(name, capacity);
    case StringColumn:
        return std::make_unique<StringTabColumn>(name, capacity);
    default:
        return nullptr;
    }
}

// Any other word means a text column, so a description never loses a column over its type word.
int32_t kindOfTypeWord(const char* word) {
    if (sys::equalsNoCase(word, "BOOL"))
        return BoolColumn;
    if (sys::equalsNoCase(word, "INTEGER"))
        return IntColumn;
    if (sys::equalsNoCase(word, "DOUBLE"))
        return DoubleColumn;
    return StringColumn;
}

} // namespace

StdResTable::StdResTable(ICommand* description) {
    if (!description)
        return;
    // Each text property describes one column: its name is the column name and its value the type
    // word. Properties of other types are skipped, and a repeated name is refused by addColumn, so
    // the first one stands.
    for (size_t i = 0; i < description->propertyCount(); ++i) {
        IProperty* property = description->propertyAt(i);
        if (property && property->getType() == DATA_KIND_STRING)
            addColumn(kindOfTypeWord(static_cast<const char*>(property->value(0))), property->name(), 0);
    }
}

// Takes no lock itself: whoever copies must hold the source's mutex, as clone does. Columns and
// reserved data are copied; table data and the row counter are not taken from the source.
StdResTable::StdResTable(const StdResTable& source, CopyTag)
    : reservedData_(copyText(source.reservedData_.get())) {
    columns_.reserve(source.columns_.size());
    for (const auto& column : source.columns_) {
        // Every column class clones into its own class, which is an IDynTabColumn.
        std::unique_ptr<ITabColumn> copy(column->clone());
        auto* dynamic = dynamic_cast<IDynTabColumn*>(copy.get());
        // Until release the smart pointer still owns the copy, so one that fails the cast is
        // destroyed here.
        if (!dynamic)
            continue;
        copy.release();
        // The size before the append is the position the column is about to take, so the index
        // stays right even after a skipped column.
        nameIndex_.emplace(dynamic->name(), columns_.size());
        columns_.emplace_back(dynamic);
    }
}

StdResTable::~StdResTable() = default;

const char* StdResTable::reservedData() const {
    return reservedData_.get();
}

IUserData* StdResTable::tableData() const {
    TableGuard guard(mutex_);
    return tableData_.get();
}

bool StdResTable::setTableData(IUserData* data) {
    TableGuard guard(mutex_);
    // The table owns its data and deletes the old object on a change. Setting the same pointer
    // again must do nothing, or the reset would delete the object just passed in.
    if (data != tableData_.get())
        tableData_.reset(data);
    return true;
}

IUserData* StdResTable::columnData(size_t column) const {
    TableGuard guard(mutex_);
    const IDynTabColumn* found = columnAt(column);
    return found ? found->userData() : nullptr;
}

// False when there is no such column; otherwise the column decides.
bool StdResTable::setColumnData(size_t column, IUserData* data) {
    TableGuard guard(mutex_);
    IDynTabColumn* found = columnAt(column);
    return found && found->setUserData(data);
}

// Locked although the count is "fixed": a dynamic table adds and removes columns.
size_t StdResTable::columnCount() const {
    TableGuard guard(mutex_);
    return columns_.size();
}

size_t StdResTable::rowCount() const {
    TableGuard guard(mutex_);
    return lockedRowCount();
}

// For callers that already hold the mutex. The longest column sets the count, so lengths 3, 5 and
// 5 make 5 rows, and a table without columns has none.
size_t StdResTable::lockedRowCount() const {
    size_t rows = 0;
    for (const auto& column : columns_)
        rows = std::max(rows, column->size());
    return rows;
}

const char* StdResTable::columnName(size_t column) const {
    TableGuard guard(mutex_);
    const IDynTabColumn* found = columnAt(column);
    return found ? found->name() : nullptr;
}

int32_t StdResTable::columnKind(size_t column) const {
    TableGuard guard(mutex_);
    const IDynTabColumn* found = columnAt(column);
    return found ? found->kind() : NoColumn;
}

// Takes no lock, so the caller must hold the mutex while it uses the pointer. Out of range gives
// null, which the callers turn into their own missing value.
IDynTabColumn* StdResTable::columnAt(size_t column) const {
    return column < columns_.size() ? columns_[column].get() : nullptr;
}

// The index stores positions, not pointers, and so must be rebuilt whenever columns shift, as
// unlinkColumn does.
IDynTabColumn* StdResTable::columnNamed(const char* name) const {
    if (!name)
        return nullptr;
    const auto it = nameIndex_.find(std::string_view(name));
    return it == nameIndex_.end() ? nullptr : columns_[it->second].get();
}

// A getter of another kind than its column reads nothing: the cell counts as missing.
const void* StdResTable::cell(size_t row, size_t column, int32_t kind) const {
    const IDynTabColumn* found = columnAt(column);
    return found && found->kind() == kind ? found->valueAt(row) : nullptr;
}

bool StdResTable::getBool(size_t row, size_t column) const {
    TableGuard guard(mutex_);
    const void* value = cell(row, column, BoolColumn);
    // A missing cell reads as false and cannot be told from a stored false.
    return value && *static_cast<const int16_t*>(value) != 0;
}

int32_t StdResTable::getInt(size_t row, size_t column) const {
    TableGuard guard(mutex_);
    const void* value = cell(row, column, IntColumn);
    // A missing cell reads as -1 here, while the sorted table's comparisons take it as 0.
    return value ? *static_cast<const int32_t*>(value) : -1;
}

double StdResTable::getDouble(size_t row, size_t column) const {
    TableGuard guard(mutex_);
    const void* value = cell(row, column, DoubleColumn);
    // NaN marks a missing cell; it equals nothing, itself included, so a caller has to test it
    // with isnan.
    return value ? *static_cast<const double*>(value) : std::numeric_limits<double>::quiet_NaN();
}

const char* StdResTable::getString(size_t row, size_t column) const {
    TableGuard guard(mutex_);
    return static_cast<const char*>(cell(row, column, StringColumn));
}

std::ostream& StdResTable::print(std::ostream& out, size_t n, const size_t* columns, bool header,
                                 char separator, char lineEnd) const {
    // Without a column list no cell is printed, but the header and each row still produce their
    // line end.
    if (!columns)
        n = 0;
    TableGuard guard(mutex_);
    if (header) {
        for (size_t i = 0; i < n; ++i) {
            if (i > 0)
                out.put(separator);
            const IDynTabColumn* column = columnAt(columns[i]);
            if (column && column->name())
                out << column->name();
        }
        out.put(lineEnd);
    }
    const size_t rows = lockedRowCount();
    for (size_t row = 0; row < rows; ++row) {
        for (size_t i = 0; i < n; ++i) {
            if (i > 0)
                out.put(separator);
            // An unknown column leaves its field empty while the separator is still written, so
            // later fields keep their place: columns 0, 99, 1 with a semicolon print as a;;b.
            if (const IDynTabColumn* column = columnAt(columns[i]))
                column->print(out, row);
        }
        out.put(lineEnd);
    }
    return out;
}

std::ostream& StdResTable::printAll(std::ostream& out, char separator, char lineEnd) const {
    // Held until print returns, so the list of positions still fits the columns when they are
    // printed. print locks again, which the re-entrant mutex allows.
    TableGuard guard(mutex_);
    std::vector<size_t> all(columns_.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    return print(out, all.size(), all.data(), true, separator, lineEnd);
}

IResTable* StdResTable::clone() const {
    // The copy constructor reads the columns without locking, so the lock has to be taken here.
    TableGuard guard(mutex_);
    return new StdResTable(*this, CopyTag{});
}

// Raised by addRow; the number of rows itself is worked out from the columns by lockedRowCount.
int32_t StdResTable::rowCounter() const {
    return rowCounter_.load();
}

// Lets a caller keep the table unchanged across several calls. The mutex is re-entrant, so the
// same thread can go on using the methods that lock; each successful lock needs its unlock.
bool StdResTable::lock() const {
    return mutex_.lock();
}

bool StdResTable::unlock() const {
    return mutex_.unlock();
}

// Null for a null name, a name already in use or an unknown kind, with the table unchanged in each
// case. The returned column stays owned by the table.
ITabColumn* StdResTable::addColumn(int32_t kind, const char* name, size_t capacity) {
    TableGuard guard(mutex_);
    if (!name || nameIndex_.count(std::string_view(name)) > 0)
        return nullptr;
    std::unique_ptr<IDynTabColumn> column = makeColumn(kind, name, capacity);
    if (!column)
        return nullptr;
    // Must come before the push_back, while the size is still the new column's position.
    nameIndex_.emplace(name, columns_.size());
    columns_.push_back(std::move(column));
    return columns_.back().get();
}

// The caller holds the mutex and receives ownership of the column. Later columns move down by one,
// so the index is rebuilt: removing B from A, B, C changes C from 2 to 1.
std::unique_ptr<IDynTabColumn> StdResTable::unlinkColumn(size_t column) {
    if (column >= columns_.size())
        return nullptr;
    std::unique_ptr<IDynTabColumn> removed = std::move(columns_[column]);
    columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(column));
    nameIndex_.clear();
    for (size_t i = 0; i < columns_.size(); ++i)
        nameIndex_.emplace(columns_[i]->name(), i);
    return removed;
}

// Compares names only: a value of the wrong kind still passes, and its column then receives a
// default. A row without properties is refused, so a strict add never appends a row that names
// nothing.
bool StdResTable::namesOnlyColumns(ICommand* row) const {
    if (row->propertyCount() == 0)
        return false;
    for (size_t i = 0; i < row->propertyCount(); ++i) {
        IProperty* property = row->propertyAt(i);
        if (!property || !columnNamed(property->name()))
            return false;
    }
    return true;
}

// Nothing is converted between kinds: an int32 for a double column is refused. The callers ignore
// the result, because their levelling step then puts a default in the cell.
bool StdResTable::insertValue(IDynTabColumn& column, IProperty& property, size_t position) {
    const void* value = property.value(0);
    if (!value)
        return false;
    switch (property.getType()) {
    case DATA_KIND_BOOL:
        // The byte is read as a byte: a stored value other than 0 or 1 is still a valid true.
        return column.kind() == BoolColumn &&
               column.insertBool(position, *static_cast<const unsigned char*>(value) != 0);
    case DATA_KIND_INT32:
        return column.kind() == IntColumn && column.insertInt(position, *static_cast<const int32_t*>(value));
    case DATA_KIND_DOUBLE:
        return column.kind() == DoubleColumn &&
               column.insertDouble(position, *static_cast<const double*>(value));
    case DATA_KIND_STRING:
        return column.kind() == StringColumn &&
               column.insertString(position, static_cast<const char*>(value));
    // Other types, such as int64 and text sets, have no column kind to go to.
    default:
        return false;
    }
}

// These values must stay the same as the fallbacks the sorted table uses for short columns, or
// filling up a column would change its sort order.
void StdResTable::insertDefault(IDynTabColumn& column, size_t position) {
    switch (column.kind()) {
    case BoolColumn:
        column.insertBool(position, false);
        break;
    case IntColumn:
        column.insertInt(position, 0);
        break;
    case DoubleColumn:
        column.insertDouble(position, 0.0);
        break;
    default:
        column.insertString(position, "");
        break;
    }
}

// The strict test runs under the lock: a dynamic table may change its columns meanwhile.
bool StdResTable::addRow(ICommand* row, bool strict) {
    if (!row)
        return false;
    TableGuard guard(mutex_);
    if (strict && !namesOnlyColumns(row))
        return false;
    // Used for strict rows, which grow the table by one even if each value is refused: 5 rows make
    // the target 6. Otherwise the target is the longest column after the insertions, so a row that
    // matched no column adds no cells.
    const size_t before = lockedRowCount();
    for (size_t i = 0; i < row->propertyCount(); ++i) {
        IProperty* property = row->propertyAt(i);
        // Without strict, properties that name no column are passed over.
        if (IDynTabColumn* column = property ? columnNamed(property->name()) : nullptr)
            insertValue(*column, *property, atEnd);
    }
    // Levelling fills short columns only: a row that names one column twice leaves that column one
    // value ahead rather than padding it further.
    const size_t target = strict ? before + 1 : lockedRowCount();
    for (const auto& column : columns_)
        if (column->size() < target)
            insertDefault(*column, atEnd);
    // Counts accepted calls, including a non-strict one that added no cells.
    ++rowCounter_;
    return true;
}

} // namespace cae::post
