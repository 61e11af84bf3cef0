// Command messages and the exported functions that make and read them.
#include "KrCmdMessage.h"

#include <krSystem/NoCase.h>

#include <krParser/krParser.h>

#include <cstring>
#include <sstream>

// Carries a command through a message as packed bytes: commandToMessage packs into a string stream
// and copies the result, and commandFromMessage unpacks it after checking the type.
KrCmdMessage::KrCmdMessage(const std::string& bytes)
    : size_(bytes.size()), data_(std::make_unique<char[]>(bytes.size() + 1)) {
    // make_unique zeroed the buffer, so the byte after the copy stays 0.
    std::memcpy(data_.get(), bytes.data(), bytes.size());
}

extern "C" sys::ipc::IMessage* commandToMessage(ICommand* command) {
    if (!command)
        return nullptr;
    try {
        std::ostringstream out;
        if (!packCommand(&out, command))
            return nullptr;
        return new KrCmdMessage(out.str());
    } catch (...) {
        return nullptr;
    }
}

extern "C" ICommand* commandFromMessage(sys::ipc::IMessage* message) {
    if (!message || !message->type() || !sys::equalsNoCase(message->type(), "ICommand"))
        return nullptr;
    try {
        // Null data becomes an empty stream, since std::string must not be built from null.
        std::istringstream in(
            std::string(message->data() ? message->data() : "", message->data() ? message->size() : 0));
        return unpackCommand(&in);
    } catch (...) {
        return nullptr;
    }
}
