// The server side of a log channel: a logger that owns the channel and a reader thread, and hands
// every event that arrives as a "RemoteLogMessage" to an inner logger. The solver keeps one while
// the deck importer runs; the importer sends its events with a RemoteLogAppender.
#pragma once

#include <deck/KrRunnable.h>

#include <krLogger/ILogger.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace sys::ipc {
class IChannel;
class IMessage;
} // namespace sys::ipc

class RemoteLogger : public virtual ILogger, private KrRunnable {
public:
    // Registers itself under the channel name, creates the channel as its server side and starts
    // the reader. The inner logger is not owned.
    RemoteLogger(ILogger* inner, const std::string& channelName, int32_t bufferSize);
    // Stops and joins the reader, then closes the channel. The owner releases the logger first.
    ~RemoteLogger() override;

    // Clears the running flag: the reader ends after its current connect or receive.
    void stop();
    // For a peer that has ended: the reader takes what the peer sent until the peer's side is closed,
    // waiting at most timeoutMs, and then stops. A peer that never connected is not waited for.
    void finish(int timeoutMs);

    const char* name() const override { return name_.c_str(); }
    bool addAppender(ILogAppender* appender) override;
    bool optionalOperation() override;
    bool log(const ILogEvent* event) override;
    bool logAndDispose(ILogEvent* event) override;

private:
    void run() override;
    void waitForPeer(int timeoutMs);
    void hand(const sys::ipc::IMessage& message);

    std::string name_;
    std::atomic<bool> running_{true};
    std::atomic<bool> draining_{false};
    ILogger* inner_;
    std::unique_ptr<sys::ipc::IChannel> channel_;
    std::mutex pauseMutex_;
    std::condition_variable pause_;
};

// A channel name that no other run and no other import of this run uses: "brSqlDrv_", this
// process's id, "_" and the next unique id.
std::string remoteLogChannelName();
