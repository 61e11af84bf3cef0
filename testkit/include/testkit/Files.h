// Small file helpers for tests.
#pragma once

#include <string>
#include <vector>

namespace testkit {

void writeFile(const std::string& path, const std::string& text);
std::string readFile(const std::string& path);
std::vector<std::string> readLines(const std::string& path);
bool fileExists(const std::string& path);
// Names of the entries of a directory, sorted, without "." and "..".
std::vector<std::string> listDirectory(const std::string& path);

} // namespace testkit
