// The solver's job for tests and benchmarks that drive the import or a filling solver directly: it
// owns the mesh, the steps and an environment when one is given, and hands out one logger of the
// chosen kind per name, made on first use.
#pragma once

#include <brtm/IProject.h>
#include <brtm/fem/IStep.h>
#include <brtm/mesh/IMesh.h>

#include <krParser/IEnvironment.h>

#include <testkit/CountingLogger.h>
#include <testkit/RecordingLogger.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testkit {

template <typename Logger> class StandInProject final : public brtm::IProject {
public:
    bool init(std::ostream&) override { return false; }
    bool loadInputDeck() override { return false; }
    bool checkModel() override { return false; }
    bool run() override { return false; }
    // The import's table readers ask from several threads.
    ILogger* getLogger(const char* name) override { return &logger(name ? name : ""); }
    sys::IEnvironment* environment() override { return environment_.get(); }
    brtm::mesh::IMesh* mesh() override { return mesh_.get(); }
    void setMesh(brtm::mesh::IMesh* mesh) override { mesh_.reset(mesh); }
    bool addStep(brtm::fem::IStep* step) override {
        steps_.emplace_back(step);
        return true;
    }
    std::size_t stepCount() override { return steps_.size(); }
    brtm::fem::IStep* step(std::size_t i) override { return steps_[i].get(); }

    Logger& logger(const std::string& name) {
        std::lock_guard lock(mutex_);
        return loggers_.try_emplace(name, name).first->second;
    }
    Logger& solver() { return logger("SOLVER"); }
    Logger& progress() { return logger("PROGRESS"); }
    // Takes the environment, which the project then owns.
    void setEnvironment(sys::IEnvironment* environment) { environment_.reset(environment); }

private:
    std::mutex mutex_;
    std::map<std::string, Logger> loggers_;
    std::unique_ptr<sys::IEnvironment> environment_;
    std::unique_ptr<brtm::mesh::IMesh> mesh_;
    std::vector<std::unique_ptr<brtm::fem::IStep>> steps_;
};

// Tests read the messages back; benchmarks only count them.
using TestProject = StandInProject<RecordingLogger>;
using BenchProject = StandInProject<CountingLogger>;

} // namespace testkit
