// The message type that channels hand out.
#include "KrMessage.h"

sys::ipc::IMessage::~IMessage() = default;

KrMessage::KrMessage(std::unique_ptr<char[]> data, size_t size, std::string type)
    : size_(size), data_(std::move(data)), type_(std::move(type)) {
    data_[size_] = 0;
}
