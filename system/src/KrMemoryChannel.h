// The channel behind krNewChannel: a SOCK_SEQPACKET socket pair end, with the server's listening
// socket and its lock file. Sends and receives each take their own lock, so two senders never
// interleave frames; a connection is replaced only under both.
#pragma once

#include <krSystem/IChannel.h>

#include "FileDescriptor.h"

#include <atomic>
#include <mutex>
#include <string>
#include <sys/types.h>

class KrMemoryChannel : public virtual sys::ipc::IChannel {
public:
    KrMemoryChannel(const char* name, bool isServer);
    ~KrMemoryChannel() override;

    bool isConnected() const override;
    bool send(sys::ipc::IMessage* message) override;
    sys::ipc::IMessage* receive(int32_t timeoutMs) override;
    bool connect(int32_t timeoutMs) override;
    const char* setupFailure() const override { return failure_.empty() ? nullptr : failure_.c_str(); }

private:
    void openServer(const std::string& name);
    void openClient(const std::string& name);
    bool takeServerLock();
    bool listenAt(const std::string& socketPath);
    bool replaceStaleSocket();
    // Ends the connection for both directions. The descriptor stays open until it is replaced or the
    // channel goes, so a thread still using it never reaches a reused descriptor number.
    void dropConnection();

    const bool isServer_;
    std::string failure_; // why a server side cannot be served; empty when it listens
    int filesSlot_ = -1;  // where a signal handler finds its files
    std::string socketPath_;
    std::string lockPath_;
    sys::FileDescriptor lock_;
    sys::FileDescriptor listener_;
    dev_t socketDevice_ = 0;
    ino_t socketInode_ = 0;
    sys::FileDescriptor connection_;
    std::atomic<bool> connected_{false};
    std::mutex sendMutex_;
    std::mutex receiveMutex_;
};
