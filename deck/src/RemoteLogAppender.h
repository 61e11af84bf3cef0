// The sending side of a log channel: an appender that sends every event it is given as one
// "RemoteLogMessage". Best effort: a sender thread sends from a bounded queue, so logging never
// waits for the peer; when the queue is full events are dropped, and closing waits a bounded time.
#pragma once

#include <krLogger/ILogAppender.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class RemoteLogAppender : public ILogAppender {
public:
    static constexpr size_t kMaxQueued = 10000;

    // Opens the client side of the channel; a channel that is not there sends nothing.
    RemoteLogAppender(const std::string& channelName, int32_t bufferSize);
    // Closes with a short wait.
    ~RemoteLogAppender() override;
    RemoteLogAppender(const RemoteLogAppender&) = delete;
    RemoteLogAppender& operator=(const RemoteLogAppender&) = delete;

    void write(const ILogEvent& event) override;
    void setOption(int) override {}
    // Not owned.
    void addFilter(ILogFilter* filter) override;

    bool connected() const;
    // Sends what is queued, waiting at most the timeout, then stops sending. True when everything
    // queued was handed to the channel. A sender still blocked then is left to finish on its own.
    bool close(int timeoutMs);

    struct Sender;

private:
    std::shared_ptr<Sender> sender_;
    std::thread thread_;
    std::vector<ILogFilter*> filters_;
};
