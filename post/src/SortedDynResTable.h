// A dynamic table that keeps its rows in ascending order of a set of key columns, finds a row by its
// key and moves a row when one of its key cells changes. Its clone is a plain DynResTable.
#pragma once

#include "DynResTable.h"

#include <set>

namespace cae::post {

class SortedDynResTable : public virtual ISrtResTable, public virtual DynResTable {
public:
    // The key columns come from the description's first child of kind "INDEX_CREATE": its
    // "keyword" text set names them in key order.
    explicit SortedDynResTable(ICommand* description);

    IResTable* clone() const override;
    bool addRow(ICommand* row, bool strict) override;
    bool setBool(size_t row, size_t column, bool value) override;
    bool setInt(size_t row, size_t column, int32_t value) override;
    bool setDouble(size_t row, size_t column, double value) override;
    bool setString(size_t row, size_t column, const char* text) override;
    ITabColumn* removeColumn(size_t column) override;

    bool find(ICommand* keyRow, size_t* position) const override;
    size_t previousKeyRow(size_t row) const override;
    size_t nextKeyRow(size_t row) const override;
    size_t indexColumnCount() const override;
    ITabColumn* indexColumn(size_t i) const override;
    bool isIndexColumn(size_t column) const override;

    // The row's values inserted before position, each column that gains nothing receiving a default
    // there, so that the table grows by one row (what addRow does after find).
    void insertRowAt(ICommand* row, size_t position);

private:
    void readIndexDescription(ICommand* description);
    // -1, 0 or 1: the table row before, equal to or after the key row (tolerance DBL_EPSILON).
    int compareWithKeyRow(size_t row, ICommand* keyRow) const;
    // The same for two table rows (tolerance 10 DBL_EPSILON).
    int compareRows(size_t row, size_t other) const;
    // A new command with one property per column, named as the column, from the row's cells.
    std::unique_ptr<ICommand> rowAsCommand(size_t row) const;
    // Moves a row whose key cell changes: the row leaves the table and comes back in key order.
    template <typename Set> bool moveKeyRow(size_t row, size_t column, Set setProperty);
    bool isKeyColumnAt(size_t row, size_t column) const;

    std::vector<ITabColumn*> keyColumns_;
    std::set<const ITabColumn*> keySet_;
};

} // namespace cae::post
