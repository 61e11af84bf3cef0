// Free functions on path texts shared by the solver, the deck importer and the deck updater: clean a
// path typed by a user, take its directory or file name, join a relative path to a base, quote a path
// for a command line and read the current directory. '/' is the separator; a backslash in a path that
// came from a deck or a command line becomes '/' when the path is cleaned, so decks written on
// Windows still work.
#pragma once

#include <string>
#include <string_view>

namespace brtm {

// Without double quotes, surrounding white space and one trailing separator (a lone "/" stays);
// backslashes turned into '/'.
std::string cleanPath(std::string_view text);

// A path that holds the cleanPath of the text it was made from.
class CleanPath {
public:
    explicit CleanPath(std::string_view text) : path_(cleanPath(text)) {}
    const std::string& str() const { return path_; }
    operator const std::string&() const { return path_; }

private:
    std::string path_;
};

// The text before the last '/'; "." without any '/'; empty when the only '/' is the first character.
std::string directoryOf(std::string_view path);

// Joins the cleaned relative text to base, in place, and returns base. Leading "../" segments each
// take one directory off the base; leading "./" segments and separators are skipped. Dots that do
// not form a whole segment ("..x.bdk", ".hidden.bdk") are part of the file name.
std::string& joinRelativePath(std::string& base, std::string_view relative);

// cleanPath of the base, then joinRelativePath with the relative text.
std::string cleanJoinPath(std::string_view base, std::string_view relative);

// The text after the last '/', or the whole text; the extension is kept.
std::string fileNamePart(std::string_view path);

// cleanPath of the path, wrapped in double quotes when it contains a blank (0x20).
std::string quoteIfBlank(std::string_view path);

// The process's current directory; empty when it cannot be read.
std::string currentDirectory();

} // namespace brtm
