// Splitting a command-line text into argv the way a Windows program's runtime reads it back.
#pragma once

#include <string>
#include <vector>

namespace sys {

// Blanks (space, tab) separate words; double quotes group blanks into a word and are removed; an
// empty pair of quotes is an empty word. The first word is the program name: quotes only toggle
// there. In the other words 2n backslashes before a quote give n backslashes and the quote acts,
// 2n+1 give n backslashes and a literal quote, a doubled quote inside quotes is a literal quote, and
// backslashes before anything else stay as they are.
std::vector<std::string> splitCommandLine(const std::string& text);

} // namespace sys
