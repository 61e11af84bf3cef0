// The four boundary conditions: uniform (one constant), variable (an inlet pressure history),
// merged (the union of a step's inlet conditions) and the plain prescribed values of the pressure
// solver. Each owns its node indices.
#pragma once

#include <brtm/fem/AmplitudeTable.h>
#include <brtm/fem/DegreesOfFreedom.h>
#include <brtm/fem/IBoundaryCondition.h>

#include <memory>
#include <utility>
#include <vector>

class ILogger;

namespace brtm::mesh {
class IMesh;
}

namespace brtm::fem {

// The node-index side shared by the conditions.
class ConditionNodes : public IBoundaryCondition {
public:
    std::size_t size() const override { return nodes_.size(); }
    int id(std::size_t i) const override { return nodes_.id(i); }
    bool contains(int index) const override { return nodes_.contains(index); }
    const int* ids() const override { return nodes_.ids(); }
    int kind() const override { return 1; }

protected:
    explicit ConditionNodes(DegreesOfFreedom nodes) : nodes_(std::move(nodes)) {}

private:
    DegreesOfFreedom nodes_;
};

class UniformBoundaryCondition final : public ConditionNodes {
public:
    UniformBoundaryCondition(DegreesOfFreedom nodes, double value)
        : ConditionNodes(std::move(nodes)), value_(value) {}
    double value(std::size_t) const override { return value_; }
    double time() const override { return 0.0; }
    bool setTime(double) override { return true; }

private:
    double value_;
};

class VariableBoundaryCondition final : public ConditionNodes {
public:
    VariableBoundaryCondition(AmplitudeTable table, DegreesOfFreedom nodes, double time, double value)
        : ConditionNodes(std::move(nodes)), table_(std::move(table)), time_(time), value_(value) {}
    // At time 0.0, with the table's value there.
    VariableBoundaryCondition(AmplitudeTable table, DegreesOfFreedom nodes)
        : ConditionNodes(std::move(nodes)), table_(std::move(table)), time_(0.0),
          value_(interpolateAmplitude(table_, 0.0)) {}
    double value(std::size_t) const override { return value_; }
    double time() const override { return time_; }
    // Looks the table up only when t differs from the current time (or either is NaN).
    bool setTime(double t) override;
    const AmplitudeTable& table() const { return table_; }

private:
    AmplitudeTable table_;
    double time_;
    double value_;
};

class MergedBoundaryCondition final : public ConditionNodes {
public:
    // sources[i] is the condition of the i-th (sorted) index; the sources are not owned.
    MergedBoundaryCondition(DegreesOfFreedom nodes, std::vector<IBoundaryCondition*> sources)
        : ConditionNodes(std::move(nodes)), sources_(std::move(sources)) {}
    double value(std::size_t i) const override;
    double time() const override { return time_; }
    // Passes a new time on to the source of every index, in index order.
    bool setTime(double t) override;
    // The condition of the i-th index.
    const IBoundaryCondition* source(std::size_t i) const { return sources_[i]; }

private:
    std::vector<IBoundaryCondition*> sources_;
    double time_ = 0.0;
};

class BoundaryCondition final : public ConditionNodes {
public:
    // (index, value) pairs; sorted by index, a repeated index keeping its pairs in the given order.
    explicit BoundaryCondition(std::vector<std::pair<int, double>> values);
    double value(std::size_t i) const override { return values_[i]; }
    double time() const override { return 0.0; }
    bool setTime(double) override { return true; }

private:
    std::vector<double> values_;
};

// One condition over the indices of all the given conditions, ascending; where conditions share an
// index, the later one in the list wins and, with a logger, a level 1 warning names the node's user
// id. The sources stay owned by the caller (the step).
std::unique_ptr<MergedBoundaryCondition> mergeInletConditions(std::vector<IBoundaryCondition*> conditions,
                                                              const mesh::IMesh& mesh, ILogger* logger);

} // namespace brtm::fem
