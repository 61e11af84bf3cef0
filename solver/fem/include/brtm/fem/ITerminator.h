// A stop criterion of a step and the four criteria of the system.
#pragma once

#include <cstddef>

namespace brtm::fem {
class IStep;
}

namespace brtm::fem::cv {

class ITerminator {
public:
    virtual ~ITerminator() = default;
    // True when the criterion is met.
    virtual bool check(std::size_t iteration, double time, const IStep* step) const = 0;
    // Why the step stopped.
    virtual const char* reason() const = 0;
};

// Every entry of "fillFactor" is 1.0 or more (true for an empty field, false without the field).
class FullySaturated final : public ITerminator {
public:
    bool check(std::size_t iteration, double time, const IStep* step) const override;
    const char* reason() const override { return "Domain completely filled"; }

private:
    // Where the last check found an entry below 1.0: the next one starts there, so that a fill
    // checked every iteration is walked about once, not once per iteration.
    mutable std::size_t start_ = 0;
};

// The "fillFactor" of one node (zero-based index) is 1.0 or more; never for an index outside the field.
class NodeSaturated final : public ITerminator {
public:
    explicit NodeSaturated(int node) : node_(node) {}
    bool check(std::size_t iteration, double time, const IStep* step) const override;
    const char* reason() const override { return "Target node completely saturated"; }

private:
    int node_;
};

class ElapsedTime final : public ITerminator {
public:
    explicit ElapsedTime(double limit) : limit_(limit) {}
    bool check(std::size_t, double time, const IStep*) const override { return time >= limit_; }
    const char* reason() const override { return "Reached target injection time"; }

private:
    double limit_;
};

class MaxIteration final : public ITerminator {
public:
    explicit MaxIteration(std::size_t limit) : limit_(limit) {}
    bool check(std::size_t iteration, double, const IStep*) const override { return iteration >= limit_; }
    const char* reason() const override { return "Reached maximum number of iterations"; }

private:
    std::size_t limit_;
};

} // namespace brtm::fem::cv
