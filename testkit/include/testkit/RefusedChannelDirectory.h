// A channel directory that krSystem refuses, for the tests of what a run says when it cannot hear
// the deck importer over its log channel.
#pragma once

#include <string>

namespace testkit {

// Makes "<runtime>/krsystem" (runtime standing for XDG_RUNTIME_DIR) a directory that is not this
// user's private one: another user's when the tests run as root, else open to others (mode 0755).
// Returns the reason a refusal gives, as "the channel directory '...' belongs to another user (uid
// 4321)" or "the channel directory '...' has mode 0755, not 0700"; empty when it cannot be made so.
std::string makeRefusedChannelDirectory(const std::string& runtime);

} // namespace testkit
