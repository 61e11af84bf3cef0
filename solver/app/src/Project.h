// The job of one fillSolver run: the command line, the start-up checks, the loggers, the environment,
// the deck import, the model checks and the step loop.
#pragma once

#include "ArgumentMap.h"

#include <krLogger/krLogger.h>

#include <iosfwd>
#include <string>

namespace brtm {

class Project {
public:
    Project(int argc, const char* const* argv);

    bool init(std::ostream& out);
    bool loadInputDeck();
    bool run();
    ILogger* getLogger(const char* name);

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
    std::string installDirectory() const;

private:
    void printUsage(std::ostream& out) const;
    bool setThreadCount(const std::string& text);

    std::string programPath_; // argv[0] as given
    ArgumentMap arguments_;
    std::string deckPath_;    // the "inp" value once init has checked it
};

} // namespace brtm
