// A channel message that owns a copy of its bytes; its type is always "RemoteLogMessage".
#pragma once

#include "RemoteLogPayload.h"

#include <krSystem/IChannel.h>

#include <vector>

class RemoteMessage : public virtual sys::ipc::IMessage {
public:
    RemoteMessage(const char* data, size_t size) : bytes_(data, data + size) {}
    explicit RemoteMessage(const std::string& bytes) : bytes_(bytes.begin(), bytes.end()) {}

    const char* type() const override { return kRemoteLogMessageType; }
    const char* data() const override { return bytes_.data(); }
    size_t size() const override { return bytes_.size(); }

private:
    std::vector<char> bytes_;
};
