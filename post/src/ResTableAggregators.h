// Aggregators build the result table of a load from the rows that pass the filters: DUMMY keeps
// every row; the grouping aggregators keep one row per key and, per numeric value column, the
// minimum, maximum, smallest or largest magnitude met in that group.
#pragma once

#include "SortedDynResTable.h"
#include <krSystem/NoCase.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

class ICommand;
class IProperty;

namespace cae::post {

class IResTableAggregator {
public:
    virtual ~IResTableAggregator() = default;
    virtual bool addRow(ICommand* row) = 0;
    // An independent copy of the table, owned by the caller; null while no row was added.
    virtual std::unique_ptr<IResTable> result() const = 0;
    virtual size_t rowCount() const = 0;
    virtual size_t maxRows() const = 0;
};

// Keeps every row, up to maxRows + 1 of them.
class ResTableDummyAggregator : public virtual IResTableAggregator {
public:
    explicit ResTableDummyAggregator(ICommand* command);
    bool addRow(ICommand* row) override;
    std::unique_ptr<IResTable> result() const override;
    size_t rowCount() const override;
    size_t maxRows() const override { return maxRows_; }

private:
    uint64_t maxRows_;
    std::unique_ptr<IProperty> columns_;
    std::unique_ptr<StdResTable> table_;
};

class ResTableNoCacheAggregator : public virtual IResTableAggregator {
public:
    explicit ResTableNoCacheAggregator(ICommand* command);
    bool addRow(ICommand* row) override;
    std::unique_ptr<IResTable> result() const override;
    size_t rowCount() const override;
    size_t maxRows() const override { return maxRows_; }
    // True when the candidate is to replace the current value of its group; a NaN on either side
    // never does.
    virtual bool compare(double current, double candidate) const = 0;

private:
    void createTable(ICommand* row);
    void updateGroup(ICommand* row, size_t position);

    std::unique_ptr<IProperty> keyword_;
    std::unique_ptr<IProperty> columns_;
    uint64_t maxRows_;
    std::unique_ptr<SortedDynResTable> table_;
    std::map<std::string, size_t, sys::NoCaseLess> valueColumns_;
    std::set<std::string, sys::NoCaseLess> resultNames_;
};

class ResTableMinAggregator : public ResTableNoCacheAggregator {
public:
    using ResTableNoCacheAggregator::ResTableNoCacheAggregator;
    bool compare(double current, double candidate) const override;
};

class ResTableMaxAggregator : public ResTableNoCacheAggregator {
public:
    using ResTableNoCacheAggregator::ResTableNoCacheAggregator;
    bool compare(double current, double candidate) const override;
};

class ResTableAbsMinAggregator : public ResTableNoCacheAggregator {
public:
    using ResTableNoCacheAggregator::ResTableNoCacheAggregator;
    bool compare(double current, double candidate) const override;
};

class ResTableAbsMaxAggregator : public ResTableNoCacheAggregator {
public:
    using ResTableNoCacheAggregator::ResTableNoCacheAggregator;
    bool compare(double current, double candidate) const override;
};

// An aggregator from an AGGREGATOR command ("operator", "keyword", "columns", "maxRows"); null for
// an operator it does not know, or a grouping operator without "keyword".
std::unique_ptr<IResTableAggregator> makeAggregator(ICommand* command);

} // namespace cae::post
