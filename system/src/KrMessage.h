// A received message: owns its data block, which carries a 0 byte after the data, and its type.
#pragma once

#include <krSystem/IMessage.h>

#include <memory>
#include <string>

class KrMessage : public virtual sys::ipc::IMessage {
public:
    // Takes over a block of size + 1 bytes and sets its last byte to 0; copies the type.
    KrMessage(std::unique_ptr<char[]> data, size_t size, std::string type);

    const char* type() const override { return type_.c_str(); }
    const char* data() const override { return data_.get(); }
    size_t size() const override { return size_; }

private:
    size_t size_;
    std::unique_ptr<char[]> data_;
    std::string type_;
};
