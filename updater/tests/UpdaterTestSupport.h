// Helpers of the updater tests: model databases made as the importer makes them (the schema, then
// rows inserted with SQL), runs of the real deckUpdater and deckImporter, and the files they write,
// with the file helpers every test uses.
#pragma once

#include <testkit/Files.h>
#include <testkit/ProgramRun.h>
#include <testkit/TempDir.h>

#include <string>
#include <vector>

namespace updatertest {

using testkit::fileExists;
using testkit::readFile;
using testkit::TempDir;
using testkit::writeFile;

// The schema of the model database, then the SQL text (the rows of a case).
void makeDatabase(const std::string& path, const std::string& rowsSql = "");

// Runs bin/deckUpdater with the words in the directory.
testkit::RunResult runUpdater(const std::vector<std::string>& words, const std::string& directory);
// Runs libs/linux64/deckImporter with the words in the directory.
testkit::RunResult runImporter(const std::vector<std::string>& words, const std::string& directory);

// The text with every LF turned into CR LF: how the updater writes the lines of a deck.
std::string crlf(const std::string& text);

// The messages of a log file, each as its level digit, a blank and its text ("1 Cannot find ...").
std::vector<std::string> logMessages(const std::string& logPath);

// Every row of the query, each as its columns' texts joined by "|" (NULL as "NULL").
std::vector<std::string> query(const std::string& databasePath, const std::string& sql);

// A test case's description as a test name: every character but letters and digits becomes '_'.
std::string testName(const char* what);

} // namespace updatertest
