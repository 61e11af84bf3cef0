// The process-wide logger registry: programs register their own loggers by name, any other name
// gets a library logger made on first request. The registry also owns every appender and filter
// the library makes; they live until the process ends, as their users expect.
#include "Appenders.h"
#include "OccurrenceFilter.h"

#include <krLogger/krLogger.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace krlog {
namespace {

// A logger of the library: hands every event to each of its appenders.
class LibraryLogger final : public ILogger {
public:
    explicit LibraryLogger(std::string name) : name_(std::move(name)) {}

    const char* name() const override { return name_.c_str(); }

    bool addAppender(ILogAppender* appender) override {
        if (!appender)
            return false;
        std::lock_guard lock(mutex_);
        try {
            appenders_.push_back(appender);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    bool optionalOperation() override { return false; }

    // Never throws: an event that finds no memory is lost.
    bool log(const ILogEvent* event) override {
        if (!event)
            return false;
        std::vector<ILogAppender*> appenders;
        try {
            std::lock_guard lock(mutex_);
            appenders = appenders_;
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (ILogAppender* appender : appenders)
            appender->write(*event);
        return true;
    }

    bool logAndDispose(ILogEvent* event) override {
        const bool logged = log(event);
        delete event;
        return logged;
    }

private:
    std::string name_;
    std::mutex mutex_;
    std::vector<ILogAppender*> appenders_;
};

class Registry {
public:
    ILogger* find(const char* name) {
        std::lock_guard lock(mutex_);
        if (!name)
            return defaultLogger();
        if (auto it = registered_.find(name); it != registered_.end())
            return it->second;
        auto& own = libraryLoggers_[name];
        if (!own)
            own = std::make_unique<LibraryLogger>(name);
        return own.get();
    }

    void add(ILogger* logger) {
        if (!logger || !logger->name())
            return;
        std::lock_guard lock(mutex_);
        registered_[logger->name()] = logger;
    }

    void remove(ILogger* logger) {
        if (!logger)
            return;
        std::lock_guard lock(mutex_);
        for (auto it = registered_.begin(); it != registered_.end();)
            it = it->second == logger ? registered_.erase(it) : std::next(it);
    }

    template <class T> T* keep(std::unique_ptr<T> made) {
        if (!made)
            return nullptr;
        std::lock_guard lock(mutex_);
        kept_.emplace_back(std::shared_ptr<T>(std::move(made)));
        return static_cast<T*>(kept_.back().get());
    }

private:
    // Called under mutex_. Events sent to no logger in particular reach the console.
    ILogger* defaultLogger() {
        if (!default_) {
            default_ = std::make_unique<LibraryLogger>("DEFAULT");
            console_ = std::make_unique<ConsoleAppender>();
            default_->addAppender(console_.get());
        }
        return default_.get();
    }

    std::mutex mutex_;
    std::map<std::string, ILogger*> registered_;
    std::map<std::string, std::unique_ptr<LibraryLogger>> libraryLoggers_;
    std::unique_ptr<LibraryLogger> default_;
    std::unique_ptr<ConsoleAppender> console_;
    std::vector<std::shared_ptr<void>> kept_; // appenders and filters, of either type
};

// What getLogger gives when the registry finds no memory for a new logger: events go nowhere.
class DiscardingLogger final : public ILogger {
public:
    const char* name() const override { return "DISCARDED"; }
    bool addAppender(ILogAppender*) override { return false; }
    bool optionalOperation() override { return false; }
    bool log(const ILogEvent*) override { return false; }
    bool logAndDispose(ILogEvent* event) override {
        delete event;
        return false;
    }
};

// Never destroyed: threads may still log while static objects are torn down at exit, and every
// event is already on disk when it has been written, so nothing waits for a destructor.
Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

} // namespace
} // namespace krlog

// No exception leaves the library: without memory a new name gets a logger that drops its events,
// and a logger that cannot be registered is not found by its name.
ILogger* getLogger(const char* name) {
    try {
        return krlog::registry().find(name);
    } catch (const std::bad_alloc&) {
        static krlog::DiscardingLogger discarding;
        return &discarding;
    }
}

void registerLogger(ILogger* logger) {
    try {
        krlog::registry().add(logger);
    } catch (const std::bad_alloc&) {
    }
}

void releaseLogger(ILogger* logger) {
    krlog::registry().remove(logger);
}

// The option names what the file is for ("logfile", "stafile", "logstdout"); both files are written
// alike.
ILogAppender* newAppender(const char* kind, const char* /*option*/, const char* value) {
    try {
        if (!kind)
            return nullptr;
        if (std::strcmp(kind, "TxtAppender") == 0)
            return krlog::registry().keep(std::unique_ptr<ILogAppender>(krlog::FileAppender::open(value)));
        if (std::strcmp(kind, "StdAppender") == 0)
            return krlog::registry().keep(std::unique_ptr<ILogAppender>(new krlog::ConsoleAppender));
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

ILogFilter* newLogFilter(const char* kind, int first, int second, int third, double ratio) {
    try {
        if (!kind || std::strcmp(kind, "Occurrence") != 0)
            return nullptr;
        return krlog::registry().keep(
            std::unique_ptr<ILogFilter>(new krlog::OccurrenceFilter(first, second, third, ratio)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void sendAndDisposeMsg(const char* loggerName, ILogEvent* event) {
    if (!event)
        return;
    getLogger(loggerName)->logAndDispose(event);
}
