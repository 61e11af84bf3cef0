// A project for benchmarks that drive a filling solver directly: its "PROGRESS" logger counts the
// progress lines (one per iteration) and calls a hook on each; every logger shows errors and
// warnings on standard error and drops the rest.
#pragma once

#include <brtm/IProject.h>

#include <krLogger/krLogger.h>

#include <cstddef>
#include <functional>

namespace bench {

class CountingLogger final : public ILogger {
public:
    explicit CountingLogger(const char* name) : name_(name) {}
    const char* name() const override { return name_; }
    bool addAppender(ILogAppender*) override { return false; }
    bool optionalOperation() override { return false; }
    bool log(const ILogEvent* event) override;
    bool logAndDispose(ILogEvent* event) override;

    // Called with the number of events so far.
    std::function<void(std::size_t)> hook;
    std::size_t count = 0;

private:
    const char* name_;
};

class BenchProject final : public brtm::IProject {
public:
    bool init(std::ostream&) override { return false; }
    bool loadInputDeck() override { return false; }
    bool checkModel() override { return false; }
    bool run() override { return false; }
    ILogger* getLogger(const char* name) override;
    sys::IEnvironment* environment() override { return nullptr; }
    brtm::mesh::IMesh* mesh() override { return nullptr; }
    void setMesh(brtm::mesh::IMesh*) override {}
    bool addStep(brtm::fem::IStep*) override { return false; }
    std::size_t stepCount() override { return 0; }
    brtm::fem::IStep* step(std::size_t) override { return nullptr; }

    CountingLogger solver{"SOLVER"};
    CountingLogger progress{"PROGRESS"};
};

} // namespace bench
