// A row filter: the conjunction of its predicates. loadTable passes a row to the aggregator as soon
// as one filter of its list passes it, so the list is a disjunction.
#pragma once

#include "ResTablePredicates.h"

#include <set>

namespace cae::post {

class IResTableFilter {
public:
    virtual ~IResTableFilter() = default;
    // True when every predicate passes the row; an empty filter passes every row.
    virtual bool test(ICommand* row) const = 0;
    // Takes ownership of a new predicate; false (ownership not taken) for null or one already held.
    virtual bool addPredicate(IResTablePredicate* predicate) = 0;
    // Adds every predicate to the caller's set; the filter keeps them.
    virtual void getPredicates(std::set<IResTablePredicate*>& out) const = 0;
};

class StdResTableFilter : public virtual IResTableFilter {
public:
    StdResTableFilter() = default;
    ~StdResTableFilter() override;
    StdResTableFilter(const StdResTableFilter&) = delete;
    StdResTableFilter& operator=(const StdResTableFilter&) = delete;

    bool test(ICommand* row) const override;
    bool addPredicate(IResTablePredicate* predicate) override;
    void getPredicates(std::set<IResTablePredicate*>& out) const override;

private:
    std::set<IResTablePredicate*> predicates_;
};

// A filter from a FILTER command: one predicate per PREDICATE child, in order; null when one of them
// cannot be made.
std::unique_ptr<IResTableFilter> makeFilter(ICommand* command);

} // namespace cae::post
