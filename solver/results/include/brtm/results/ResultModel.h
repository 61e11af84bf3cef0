// What a filling solver hands to its result files: a result step, the frames (output instants) of
// the step, the results of a frame and their result points. Short-lived objects: a writer keeps no
// reference to them after the call that received them.
#pragma once

#include <cstdint>
#include <string>

namespace brtm::fem::drv {

class IResultStep {
public:
    virtual ~IResultStep() = default;
    virtual std::int32_t id() const = 0;
    // Null for a step without a name.
    virtual const char* name() const = 0;
    virtual const char* description() const = 0;
};

class ResultStep final : public IResultStep {
public:
    ResultStep(std::int32_t id, std::string name, std::string description)
        : id_(id), name_(std::move(name)), description_(std::move(description)) {}
    std::int32_t id() const override { return id_; }
    const char* name() const override { return name_.c_str(); }
    const char* description() const override { return description_.c_str(); }

private:
    std::int32_t id_;
    std::string name_;
    std::string description_;
};

class IResultFrame {
public:
    virtual ~IResultFrame() = default;
    // The injection time of the instant; negative for the frame a step writes when it breaks off.
    virtual double time() const = 0;
};

class ResultFrame final : public IResultFrame {
public:
    explicit ResultFrame(double time) : time_(time) {}
    double time() const override { return time_; }

private:
    double time_;
};

class IResult {
public:
    virtual ~IResult() = default;
    virtual const char* name() const = 0;
    virtual std::int32_t id() const = 0;
};

class SimpleResult final : public IResult {
public:
    SimpleResult(std::int32_t id, std::string name) : id_(id), name_(std::move(name)) {}
    const char* name() const override { return name_.c_str(); }
    std::int32_t id() const override { return id_; }

private:
    std::int32_t id_;
    std::string name_;
};

class IResultPoint {
public:
    virtual ~IResultPoint() = default;
    virtual const char* name() const = 0;
};

class ResultPoint final : public IResultPoint {
public:
    explicit ResultPoint(std::string name) : name_(std::move(name)) {}
    const char* name() const override { return name_.c_str(); }

private:
    std::string name_;
};

// The two process-wide result points. Every field of the system reports "Nodes", the element
// centroid velocity too.
const IResultPoint& nodesResultPoint();
const IResultPoint& elementCentroidsResultPoint();

} // namespace brtm::fem::drv
