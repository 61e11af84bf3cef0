// Sending log events over a channel from a thread of its own. The sender's state is shared with
// the thread, so an appender closed while a send is stuck leaves the thread and the channel to end
// together instead of destroying what the thread still uses.
#include "RemoteLogAppender.h"
#include "RemoteLogPayload.h"
#include "RemoteMessage.h"

#include <krLogger/ILogAppender.h>
#include <krLogger/ILogEvent.h>
#include <krSystem/IChannel.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>

struct RemoteLogAppender::Sender {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> queue;
    bool sending = false;
    bool closing = false;
    std::unique_ptr<sys::ipc::IChannel> channel;

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return closing || !queue.empty(); });
            if (queue.empty())
                return;
            const std::string payload = std::move(queue.front());
            queue.pop_front();
            sending = true;
            lock.unlock();
            // A message that finds no memory is dropped, as a full queue drops one.
            try {
                RemoteMessage message(payload);
                channel->send(&message);
            } catch (const std::bad_alloc&) {
            }
            lock.lock();
            sending = false;
            changed.notify_all();
        }
    }
};

RemoteLogAppender::RemoteLogAppender(const std::string& channelName, int32_t bufferSize)
    : sender_(std::make_shared<Sender>()) {
    sender_->channel.reset(krNewChannel(channelName.c_str(), bufferSize, false));
    if (connected())
        thread_ = std::thread([sender = sender_] { sender->run(); });
}

RemoteLogAppender::~RemoteLogAppender() {
    close(1000);
}

bool RemoteLogAppender::connected() const {
    return sender_->channel && sender_->channel->isConnected();
}

void RemoteLogAppender::addFilter(ILogFilter* filter) {
    if (filter)
        filters_.push_back(filter);
}

// Never throws: an event that finds no memory is dropped.
void RemoteLogAppender::write(const ILogEvent& event) {
    for (ILogFilter* filter : filters_)
        if (!filter->accepts(event))
            return;
    try {
        std::string payload = encodeRemoteLogPayload(event);
        std::lock_guard lock(sender_->mutex);
        if (!thread_.joinable() || sender_->closing || sender_->queue.size() >= kMaxQueued)
            return;
        sender_->queue.push_back(std::move(payload));
    } catch (const std::bad_alloc&) {
        return;
    }
    sender_->changed.notify_all();
}

bool RemoteLogAppender::close(int timeoutMs) {
    if (!thread_.joinable())
        return true;
    bool sent;
    {
        std::unique_lock lock(sender_->mutex);
        sent = sender_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                         [this] { return sender_->queue.empty() && !sender_->sending; });
        // What could not be sent in time is given up.
        sender_->queue.clear();
        sender_->closing = true;
    }
    sender_->changed.notify_all();
    if (sent)
        thread_.join();
    else
        thread_.detach();
    return sent;
}
