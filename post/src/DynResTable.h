// Tables that change after construction: DelResTable can empty itself, DynResTable also adds and
// removes columns, sets cells and deletes rows. Both lock as the standard table does.
#pragma once

#include "StdResTable.h"

namespace cae::post {

class DelResTable : public virtual StdResTable, public virtual IDelResTable {
public:
    explicit DelResTable(ICommand* description) : StdResTable(description) {}
    IResTable* clone() const override;
    bool deleteAllRows() override;
    // The caller holds the source's lock.
    DelResTable(const DelResTable& source, CopyTag tag) : StdResTable(source, tag) {}
};

class DynResTable : public virtual DelResTable, public virtual IDynResTable {
public:
    explicit DynResTable(ICommand* description) : StdResTable(description), DelResTable(description) {}
    IResTable* clone() const override;

    ITabColumn* addColumn(int32_t kind, const char* name) override;
    ITabColumn* column(size_t column) const override;
    bool setBool(size_t row, size_t column, bool value) override;
    bool setInt(size_t row, size_t column, int32_t value) override;
    bool setDouble(size_t row, size_t column, double value) override;
    bool setString(size_t row, size_t column, const char* text) override;
    bool deleteRow(size_t row) override;
    ITabColumn* removeColumn(size_t column) override;

    // The caller holds the source's lock.
    DynResTable(const DynResTable& source, CopyTag tag)
        : StdResTable(source, tag), DelResTable(source, tag) {}
};

} // namespace cae::post
