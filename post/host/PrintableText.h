// Texts that come from a result file (step, result and column names, and the driver's messages that
// quote them) made safe for a terminal before resultHost prints them.
#pragma once

#include <string>
#include <string_view>

namespace resultHost {

// The text with every byte that a terminal would not show as a character written as \xHH: control
// bytes (below 0x20 and 0x7F), and bytes of 0x80 and above that are not part of a well-formed UTF-8
// character or that encode a C1 control (U+0080 to U+009F). Other UTF-8 characters stay as they are.
std::string printable(std::string_view text);
// The same for a text that may be null (printed as nothing).
std::string printable(const char* text);

} // namespace resultHost
