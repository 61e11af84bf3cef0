// Start-up of a run: the argument checks, the job-name clash, the deck check and the loggers. What
// goes wrong here is written to the console, since no logger exists yet.
#include "Project.h"
#include "ThreadEnvironment.h"

#include <brtm/PathHelpers.h>

#include <krParser/krParser.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#include <brtm/mtr/FactorisedMatrix.h>

namespace brtm {

namespace {
bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

void printJobNameClash(std::ostream& out) {
    out << "Duplicated job name. A Pelmar RTM simulation with the same input file\n"
        << "name has been found in the current project directory. Please either\n"
        << "rename the current input file or delete existing result and log files." << '\n';
}

// A directory opens for reading too; only a regular file is a deck. O_NONBLOCK, so that a FIFO is
// refused at once instead of waiting for a writer.
bool isReadableDeck(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular;
}

// The program's own path from the kernel, so that "./fillSolver" and a bare name found on PATH work.
std::string executablePath(const std::string& fallback) {
    std::string path(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || size_t(length) >= path.size())
        return fallback;
    path.resize(size_t(length));
    return path;
}
} // namespace

Project::Project(int argc, const char* const* argv)
    : programPath_(argc > 0 && argv[0] ? argv[0] : ""), arguments_(argc, argv) {}

void Project::printUsage(std::ostream& out) const {
    out << "Usage: " << programPath_ << " inp=model.bdk [cpus=N]" << '\n';
}

bool Project::setThreadCount(const std::string& text) {
    // The OpenMP thread limit and the BLAS pool were set from the same word as the program started
    // (ThreadStart.cpp); this sets the count of the teams of our own loops.
    const int count = parseThreadCount(text.c_str());
    if (count < 1)
        return false;
    mtr::setThreadCount(count);
    return true;
}

bool Project::init(std::ostream& out) {
    if (arguments_.size() < 2) {
        out << "Not enough input parameters provided.\n";
        printUsage(out);
        return false;
    }
    if (const auto cpus = plm::drv::abq::findArgument(arguments_, "cpus"); cpus && !setThreadCount(*cpus)) {
        out << "Wrong 'cpus' parameter. Expected a positive integer.\n";
        printUsage(out);
        return false;
    }
    const auto inp = plm::drv::abq::findArgument(arguments_, "inp");
    if (!inp) {
        out << "Wrong input parameters. Pelmar RTM model deck expected.\n";
        printUsage(out);
        return false;
    }
    deckPath_ = *inp;
    if (hasJobNameClash()) {
        printJobNameClash(out);
        return false;
    }
    if (!isReadableDeck(deckPath_)) {
        out << "Unable to open input file " << deckPath_ << '\n';
        return false;
    }
    if (!setupLogging(out))
        return false;
    setupEnvironment();
    return true;
}

bool Project::hasJobNameClash() const {
    for (const char* suffix : {".log", ".sta", ".rtm"})
        if (fileExists(deckPath_ + suffix))
            return true;
    return false;
}

bool Project::setupLogging(std::ostream& out) {
    // Created exclusively: of two runs of one deck started together, only one gets the log file.
    const std::string logPath = deckPath_ + ".log";
    const int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            printJobNameClash(out);
        else
            out << "Unable to create the log file " << logPath << '\n';
        return false;
    }
    ::close(fd);

    ILogAppender* logFile = newAppender("TxtAppender", "logfile", logPath.c_str());
    if (logFile)
        logFile->addFilter(newLogFilter("Occurrence", 1, 15, 5, 0.9));
    ILogAppender* statusFile = newAppender("TxtAppender", "stafile", (deckPath_ + ".sta").c_str());
    ILogAppender* console = newAppender("StdAppender", "logstdout", nullptr);
    if (console)
        console->setOption(16);
    if (!logFile || !statusFile) {
        out << "Unable to create the log and status files of " << deckPath_ << '\n';
        return false;
    }
    getLogger("SOLVER")->addAppender(logFile);

    // Registered for the life of the process, never deleted.
    static std::optional<ProgressLogger> progress;
    progress.emplace(statusFile, console, logFile);
    registerLogger(&*progress);
    return true;
}

void Project::setupEnvironment() {
    // An unreadable current directory gives "./", never "/".
    const std::string cwd = currentDirectory();
    std::string projectDir = cwd.empty() ? std::string(".") : cwd;
    if (projectDir.back() != '/')
        projectDir += '/';
    const std::unique_ptr<ICommand> command(newCommand("ENVIRONMENT_SET", nullptr));
    command->addProperty(newStringProperty("installPath", installDirectory().c_str()));
    command->addProperty(newStringProperty("projectDir", projectDir.c_str()));
    command->addProperty(newStringProperty("scratchDir", projectDir.c_str()));
    environment_.reset(newEnvironmentFromCmd(nullptr));
    environment_->apply(command.get());
}

std::string Project::installDirectory() const {
    const char* configured = std::getenv("BRIO_RTM_PATH");
    if (configured && *configured)
        return cleanPath(configured) + "/";
    return directoryOf(directoryOf(executablePath(programPath_))) + "/";
}

ILogger* Project::getLogger(const char* name) {
    return ::getLogger(name);
}

} // namespace brtm
