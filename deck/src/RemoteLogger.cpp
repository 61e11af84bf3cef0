// The reader of the remote log channel. While no peer is connected it keeps offering the channel
// (a late importer is still heard) without spinning; what arrives is data, never a format.
#include "LogRemoteEvent.h"
#include "RemoteMessage.h"
#include <deck/RemoteLogger.h>
#include <krSystem/NoCase.h>

#include <krLogger/krLogger.h>
#include <krSystem/IChannel.h>
#include <krSystem/ILongAtom.h>

#include <chrono>
#include <new>
#include <unistd.h>

namespace {
constexpr int kFirstConnectMs = 1000;
constexpr int kFirstConnectSliceMs = 50;
constexpr int kReconnectMs = 250;
constexpr int kReceiveMs = 250;
constexpr int kDrainConnectMs = 10;
} // namespace

RemoteLogger::RemoteLogger(ILogger* inner, const std::string& channelName, int32_t bufferSize)
    : name_(channelName), inner_(inner) {
    registerLogger(this);
    channel_.reset(krNewChannel(name_.c_str(), bufferSize, true));
    // krSystem refuses a channel without a word; the run's log says that the peer goes unheard.
    const char* failure = channel_ ? channel_->setupFailure() : "no memory for the channel";
    if (failure && inner_)
        inner_->logAndDispose(newEventFrm(1,
                                          "The messages of the deck importer cannot be received over the "
                                          "log channel '%s': %s. They are missing from this log.",
                                          name_.c_str(), failure));
    start(false);
}

RemoteLogger::~RemoteLogger() {
    stop();
    join(-1);
    channel_.reset();
}

void RemoteLogger::finish(int timeoutMs) {
    draining_ = true;
    join(timeoutMs);
    stop();
}

void RemoteLogger::stop() {
    {
        std::lock_guard lock(pauseMutex_);
        running_ = false;
    }
    pause_.notify_all();
}

bool RemoteLogger::addAppender(ILogAppender* appender) {
    return inner_ && inner_->addAppender(appender);
}

bool RemoteLogger::optionalOperation() {
    return inner_ && inner_->optionalOperation();
}

bool RemoteLogger::log(const ILogEvent* event) {
    return inner_ && inner_->log(event);
}

bool RemoteLogger::logAndDispose(ILogEvent* event) {
    if (inner_)
        return inner_->logAndDispose(event);
    delete event;
    return false;
}

void RemoteLogger::run() {
    if (!channel_)
        return;
    // The first second in slices, so that an owner whose peer ended without connecting (a child
    // that could not start) does not wait for all of it. A connect that gives up at once is left
    // to the pauses of the loop below.
    using std::chrono::steady_clock;
    const auto firstUntil = steady_clock::now() + std::chrono::milliseconds(kFirstConnectMs);
    while (running_ && !draining_ && steady_clock::now() < firstUntil) {
        const auto start = steady_clock::now();
        if (channel_->connect(kFirstConnectSliceMs) ||
            steady_clock::now() - start < std::chrono::milliseconds(kFirstConnectSliceMs / 2))
            break;
    }
    // Once a peer has come and gone, the owner is about to finish: offer the channel in short
    // slices, so that finishing does not wait for a whole reconnect.
    bool peerSeen = false;
    while (running_) {
        if (!channel_->isConnected()) {
            // A peer still waiting to be accepted has sent before it ended: take it in too.
            if (draining_ && !channel_->connect(kDrainConnectMs))
                return;
            if (!draining_)
                waitForPeer(peerSeen ? kDrainConnectMs : kReconnectMs);
            continue;
        }
        peerSeen = true;
        // A message that finds no memory is lost; the reader goes on with the next.
        try {
            std::unique_ptr<sys::ipc::IMessage> message(channel_->receive(kReceiveMs));
            if (message)
                hand(*message);
        } catch (const std::bad_alloc&) {
        }
    }
}

// A connect that gives up at once (a channel that could not be created) is followed by a pause,
// so that the reader never turns into a busy loop.
void RemoteLogger::waitForPeer(int timeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    if (channel_->connect(timeoutMs))
        return;
    if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(timeoutMs / 2)) {
        std::unique_lock lock(pauseMutex_);
        pause_.wait_for(lock, std::chrono::milliseconds(kReconnectMs), [this] { return !running_; });
    }
}

void RemoteLogger::hand(const sys::ipc::IMessage& message) {
    if (!sys::equalsNoCase(message.type(), kRemoteLogMessageType))
        return;
    const RemoteMessage copy(message.data(), message.size());
    if (std::unique_ptr<LogRemoteEvent> event = LogRemoteEvent::decode(copy.data(), copy.size()))
        logAndDispose(event.release());
}

std::string remoteLogChannelName() {
    return "brSqlDrv_" + std::to_string(::getpid()) + "_" + std::to_string(krNextUniqueID());
}
