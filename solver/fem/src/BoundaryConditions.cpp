// Node-index sets, the boundary conditions and the merge of a step's inlet conditions.
#include <brtm/fem/BoundaryConditions.h>
#include <brtm/mesh/IMesh.h>
#include <brtm/mesh/INode.h>

#include <krLogger/krLogger.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace brtm::fem {

// Keeps node indices in ascending order so that membership is a binary search, and pairs the k-th
// index with the k-th value or source. Duplicate indices are kept, not removed. Time-dependent
// conditions recompute their value when the time changes, and a merged condition passes the time
// on to its sources. The merge maps each node to one condition, so inlets that overlap leave a
// single entry per node.
DegreesOfFreedom::DegreesOfFreedom(std::vector<int> indices) : indices_(std::move(indices)) {
    std::sort(indices_.begin(), indices_.end());
}

bool DegreesOfFreedom::contains(int index) const {
    return std::binary_search(indices_.begin(), indices_.end(), index);
}

// A repeated call with the same time skips the table interpolation. NaN counts as a change, so a
// NaN time is interpolated again on each call.
bool VariableBoundaryCondition::setTime(double t) {
    if (t != time_ || std::isnan(t) || std::isnan(time_)) {
        time_ = t;
        value_ = interpolateAmplitude(table_, t);
    }
    return true;
}

double MergedBoundaryCondition::value(std::size_t i) const {
    return sources_[i]->value(i);
}

bool MergedBoundaryCondition::setTime(double t) {
    if (t == time_)
        return true;
    time_ = t;
    // There is one source per node, so a condition that holds 50 nodes is called 50 times with the
    // same t.
    for (IBoundaryCondition* source : sources_)
        source->setTime(t);
    return true;
}

namespace {

// Sorts the caller's vector in place, which is what lets valuesOf() read the values in matching
// order afterwards. The sort is stable: pairs with the same node keep the order they were given
// in.
std::vector<int> sortedIndices(std::vector<std::pair<int, double>>& values) {
    std::stable_sort(values.begin(), values.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> indices(values.size());
    std::transform(values.begin(), values.end(), indices.begin(), [](const auto& v) { return v.first; });
    return indices;
}

std::vector<double> valuesOf(const std::vector<std::pair<int, double>>& values) {
    std::vector<double> out(values.size());
    std::transform(values.begin(), values.end(), out.begin(), [](const auto& v) { return v.second; });
    return out;
}

} // namespace

// The base is built first, from the sorted pairs; the values then follow in the same order.
BoundaryCondition::BoundaryCondition(std::vector<std::pair<int, double>> values)
    : ConditionNodes(DegreesOfFreedom(sortedIndices(values))), values_(valuesOf(values)) {}

std::unique_ptr<MergedBoundaryCondition> mergeInletConditions(std::vector<IBoundaryCondition*> conditions,
                                                              const mesh::IMesh& mesh, ILogger* logger) {
    std::map<int, IBoundaryCondition*> byNode;
    for (IBoundaryCondition* condition : conditions) {
        for (std::size_t k = 0; k < condition->size(); ++k) {
            const int index = condition->id(k);
            // try_emplace leaves an existing entry alone, so a node seen before is overwritten
            // below and the last condition wins. With A on nodes {3, 5} and B on {5, 7} the result
            // is 3:A, 5:B, 7:B, with one message for node 5.
            auto [it, added] = byNode.try_emplace(index, condition);
            if (added)
                continue;
            it->second = condition;
            // The range test guards mesh.node(); an index outside the mesh is still merged,
            // without a message.
            if (logger && index >= 0 && static_cast<std::size_t>(index) < mesh.nodeCount())
                logger->logAndDispose(
                    newEventFrm(1,
                                "Node id=%d belongs to multiple INLET boundary conditions. Last "
                                "encountered one will be used.",
                                mesh.node(index)->id()));
        }
    }
    std::vector<int> indices;
    std::vector<IBoundaryCondition*> sources;
    indices.reserve(byNode.size());
    sources.reserve(byNode.size());
    // The map runs in ascending index order, so the sort in DegreesOfFreedom moves nothing and
    // sources stay aligned with indices.
    for (const auto& [index, condition] : byNode) {
        indices.push_back(index);
        sources.push_back(condition);
    }
    return std::make_unique<MergedBoundaryCondition>(DegreesOfFreedom(std::move(indices)),
                                                     std::move(sources));
}

} // namespace brtm::fem
