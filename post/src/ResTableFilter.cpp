// The standard filter and its factory over FILTER commands.
#include "ResTableFilter.h"

#include <krParser/krParser.h>

namespace cae::post {

// Passes a row when every predicate held does, stopping at the first that refuses. The filter owns
// its predicates as raw pointers and deletes them here, which is why it cannot be copied.
StdResTableFilter::~StdResTableFilter() {
    for (IResTablePredicate* predicate : predicates_)
        delete predicate;
}

bool StdResTableFilter::test(ICommand* row) const {
    for (const IResTablePredicate* predicate : predicates_)
        if (!predicate->test(row))
            return false;
    return true;
}

bool StdResTableFilter::addPredicate(IResTablePredicate* predicate) {
    return predicate && predicates_.insert(predicate).second;
}

void StdResTableFilter::getPredicates(std::set<IResTablePredicate*>& out) const {
    out.insert(predicates_.begin(), predicates_.end());
}

std::unique_ptr<IResTableFilter> makeFilter(ICommand* command) {
    if (!command)
        return nullptr;
    auto filter = std::make_unique<StdResTableFilter>();
    for (size_t i = 0; ICommand* child = command->child("PREDICATE", i, false); ++i) {
        std::unique_ptr<IResTablePredicate> predicate = makePredicate(child);
        if (!predicate || !filter->addPredicate(predicate.get()))
            return nullptr;
        // Released only after the set holds the pointer, so one owner exists at each moment; on an
        // early return the filter deletes the predicates already added.
        predicate.release();
    }
    return filter;
}

} // namespace cae::post
