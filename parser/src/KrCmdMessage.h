// A command message: type "ICommand", data one packed command (an owned copy of its bytes, with one
// 0 byte after them as every channel message has).
#pragma once

#include <krSystem/IMessage.h>

#include <memory>
#include <string>

class KrCmdMessage : public virtual sys::ipc::IMessage {
public:
    explicit KrCmdMessage(const std::string& bytes);

    const char* type() const override { return "ICommand"; }
    const char* data() const override { return data_.get(); }
    size_t size() const override { return size_; }

private:
    size_t size_;
    std::unique_ptr<char[]> data_;
};
