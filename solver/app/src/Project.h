// The job of one fillSolver run: the command line, the start-up checks, the loggers, the environment,
// the deck import, the model checks and the step loop.
#pragma once

#include <brtm/IProject.h>
#include <brtm/fem/IStep.h>
#include <brtm/mesh/IMesh.h>

#include <deck/CommandLine.h>

#include <krLogger/krLogger.h>
#include <krParser/IEnvironment.h>

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace brtm {

class Project final : public IProject {
public:
    Project(int argc, const char* const* argv);

    bool init(std::ostream& out) override;
    bool loadInputDeck() override;
    bool checkModel() override;
    bool run() override;
    ILogger* getLogger(const char* name) override;
    sys::IEnvironment* environment() override { return environment_.get(); }
    mesh::IMesh* mesh() override { return mesh_.get(); }
    void setMesh(mesh::IMesh* mesh) override { mesh_.reset(mesh); }
    bool addStep(fem::IStep* step) override;
    size_t stepCount() override { return steps_.size(); }
    fem::IStep* step(size_t i) override { return steps_[i].get(); }

    bool checkElementVolumes();
    bool checkPreformUsage();

    // The "PROGRESS" logger: the status file and the console, errors also the log file.
    class ProgressLogger final : public ILogger {
    public:
        ProgressLogger(ILogAppender* statusFile, ILogAppender* console, ILogAppender* logFile)
            : statusFile_(statusFile), console_(console), logFile_(logFile) {}
        const char* name() const override { return "PROGRESS"; }
        bool addAppender(ILogAppender*) override { return false; }
        bool optionalOperation() override { return false; }
        bool log(const ILogEvent* event) override;
        bool logAndDispose(ILogEvent* event) override;

    private:
        ILogAppender* statusFile_;
        ILogAppender* console_;
        ILogAppender* logFile_;
    };

    bool hasJobNameClash() const;
    bool setupLogging(std::ostream& out);
    // The job environment: installPath, projectDir and scratchDir at root level. Throws
    // std::bad_alloc when a factory finds no memory (it then gives null).
    void setupEnvironment();
    std::string installDirectory() const;

private:
    void printUsage(std::ostream& out) const;
    bool setThreadCount(const std::string& text);

    // Declared so that they are destroyed in the order steps, mesh, environment, arguments.
    std::string programPath_; // argv[0] as given
    plm::drv::abq::ArgumentMap arguments_;
    std::string deckPath_; // the "inp" value once init has checked it
    std::unique_ptr<sys::IEnvironment> environment_;
    std::unique_ptr<mesh::IMesh> mesh_;
    std::vector<std::unique_ptr<fem::IStep>> steps_;
};

// The level-0 "Step '%s' completed in ..." event for a step that took the given whole seconds.
ILogEvent* stepCompletionEvent(const char* name, long seconds);

// Area of a shell, signed volume of a solid (negative when inverted), 0 for an unknown kind.
double elementSignedMeasure(const mesh::IElement& element);

} // namespace brtm
