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
#include <new>
#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <brtm/mtr/FactorisedMatrix.h>

namespace brtm {

namespace {
// Anything of that name counts, a link that leads nowhere too.
bool fileExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool isSymbolicLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The files a run writes beside the deck. None of them is ever written through a link: a link
// planted under one of these names would send the run's output wherever it points.
constexpr const char* kOutputSuffixes[] = {".log", ".sta", ".rtm", ".res.txt", ".res.hm"};

// Creates a file of the run that must be new; false with errno when it cannot.
bool createNewFile(const std::string& path) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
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
    for (const char* suffix : kOutputSuffixes)
        if (isSymbolicLink(deckPath_ + suffix)) {
            out << "The output file " << deckPath_ << suffix
                << " is a symbolic link. A run writes no output through a link: remove it or rename the "
                   "input file.\n";
            return false;
        }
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
    // Created exclusively and never through a link: of two runs of one deck started together, only
    // one gets the log and status files.
    const std::string logPath = deckPath_ + ".log";
    const std::string statusPath = deckPath_ + ".sta";
    if (!createNewFile(logPath)) {
        if (errno == EEXIST)
            printJobNameClash(out);
        else
            out << "Unable to create the log file " << logPath << '\n';
        return false;
    }
    if (!createNewFile(statusPath)) {
        const int error = errno;
        ::unlink(logPath.c_str());
        if (error == EEXIST)
            printJobNameClash(out);
        else
            out << "Unable to create the status file " << statusPath << '\n';
        return false;
    }

    ILogAppender* logFile = newAppender("TxtAppender", "logfile", logPath.c_str());
    if (logFile)
        logFile->addFilter(newLogFilter("Occurrence", 1, 15, 5, 0.9));
    ILogAppender* statusFile = newAppender("TxtAppender", "stafile", statusPath.c_str());
    ILogAppender* console = newAppender("StdAppender", "logstdout", nullptr);
    if (!logFile || !statusFile) {
        out << "Unable to create the log and status files of " << deckPath_ << '\n';
        return false;
    }
    // The console appender and the logger library fail only for want of memory: a run whose
    // messages would silently go nowhere does not start.
    if (!console || !getLogger("SOLVER")->addAppender(logFile))
        throw std::bad_alloc();
    console->setOption(16);

    // Registered for the life of the process, never deleted.
    static std::optional<ProgressLogger> progress;
    progress.emplace(statusFile, console, logFile);
    registerLogger(&*progress);
    if (getLogger("PROGRESS") != &*progress)
        throw std::bad_alloc();
    return true;
}

void Project::setupEnvironment() {
    // An unreadable current directory gives "./", never "/".
    const std::string cwd = currentDirectory();
    std::string projectDir = cwd.empty() ? std::string(".") : cwd;
    if (projectDir.back() != '/')
        projectDir += '/';
    // The factories give null only when they find no memory: that is the out-of-memory of start-up.
    const std::unique_ptr<ICommand> command(newCommand("ENVIRONMENT_SET", nullptr));
    if (!command)
        throw std::bad_alloc();
    const std::string installPath = installDirectory();
    for (const auto& [name, value] : {std::pair<const char*, const std::string&>{"installPath", installPath},
                                      {"projectDir", projectDir},
                                      {"scratchDir", projectDir}}) {
        std::unique_ptr<IProperty> variable(newStringProperty(name, value.c_str()));
        if (!variable || !command->addProperty(variable.get()))
            throw std::bad_alloc();
        variable.release(); // the command's now
    }
    environment_.reset(newEnvironmentFromCmd(nullptr));
    // A fresh environment takes the three variables unless their copies find no memory.
    if (!environment_ || !environment_->apply(command.get()))
        throw std::bad_alloc();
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
