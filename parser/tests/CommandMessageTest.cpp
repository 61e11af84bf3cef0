// Command messages: type "ICommand" and one packed command as data, with a 0 byte after it.
#include "TestBytes.h"

#include <krParser/krParser.h>
#include <krSystem/IMessage.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using parsertest::CommandPtr;

namespace {

using MessagePtr = std::unique_ptr<sys::ipc::IMessage>;

// A message as a channel would deliver it, with any type text.
class ReceivedMessage : public sys::ipc::IMessage {
public:
    // The type pointer is stored as it comes, so the text must outlive the message. It may be
    // null, which a later test uses. The data goes into a string of its own and may hold 0 bytes.
    ReceivedMessage(const char* type, std::string data) : type_(type), data_(std::move(data)) {}
    const char* type() const override { return type_; }
    // c_str() puts a 0 byte behind the data that size() doesn't count, the same layout the first
    // test checks on a real message.
    const char* data() const override { return data_.c_str(); }
    size_t size() const override { return data_.size(); }

private:
    const char* type_;
    std::string data_;
};

std::string packed(ICommand* command) {
    std::ostringstream out;
    packCommand(&out, command);
    return out.str();
}

TEST(CommandMessage, HoldsThePackedCommand) {
    CommandPtr command(newCommand("REQUEST", "load"));
    command->addProperty(newStringProperty("result", "Pore Pressure"));
    MessagePtr message(commandToMessage(command.get()));
    ASSERT_TRUE(message);
    EXPECT_STREQ(message->type(), "ICommand");
    // Packs the same command a second time and compares by length, because a comparison as C text
    // would end at the first 0 byte in the packed data.
    const std::string expected = packed(command.get());
    ASSERT_EQ(message->size(), expected.size());
    EXPECT_EQ(std::string(message->data(), message->size()), expected);
    // Reads one byte past size() on purpose: the closing 0 byte belongs to the buffer but not to
    // the counted size.
    EXPECT_EQ(message->data()[message->size()], 0);

    CommandPtr back(commandFromMessage(message.get()));
    ASSERT_TRUE(back);
    EXPECT_STREQ(back->subkind(), "load");
    EXPECT_STREQ(static_cast<const char*>(back->property("result", 0, true)->value(0)), "Pore Pressure");
}

TEST(CommandMessage, TypeIsComparedWithoutRegardToCase) {
    CommandPtr command(newCommand("K", nullptr));
    ReceivedMessage lowerCase("icommand", packed(command.get()));
    CommandPtr read(commandFromMessage(&lowerCase));
    ASSERT_TRUE(read);
    EXPECT_STREQ(read->kind(), "K");
}

TEST(CommandMessage, RefusesWhatIsNoCommand) {
    CommandPtr command(newCommand("K", nullptr));
    // Here the data is a valid command, so only the type text can be the reason for the refusal.
    ReceivedMessage otherType("ILogEvent", packed(command.get()));
    ReceivedMessage noType(nullptr, packed(command.get()));
    // The type is right and only the first 10 bytes are kept, so the refusal has to come from
    // reading the data.
    ReceivedMessage damaged("ICommand", packed(command.get()).substr(0, 10));
    EXPECT_EQ(commandFromMessage(&otherType), nullptr);
    EXPECT_EQ(commandFromMessage(&noType), nullptr);
    EXPECT_EQ(commandFromMessage(&damaged), nullptr);
    EXPECT_EQ(commandFromMessage(nullptr), nullptr);
    EXPECT_EQ(commandToMessage(nullptr), nullptr);
}

} // namespace
