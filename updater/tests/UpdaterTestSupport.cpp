// Helpers of the updater tests.
#include "UpdaterTestSupport.h"

#include <deck/Database.h>
#include <deck/Schema.h>

#include <testkit/Files.h>

#include <sqlite3.h>

#include <cctype>
#include <stdexcept>

namespace updatertest {

// Throws on any failure, so a test case can't go on with a database that lacks its tables or rows.
void makeDatabase(const std::string& path, const std::string& rowsSql) {
    plm::drv::abq::Database db;
    if (!db.open(path) || !plm::drv::abq::createSchema(db))
        throw std::runtime_error("cannot create the schema in " + path);
    if (!rowsSql.empty() && !db.exec(rowsSql.c_str()))
        throw std::runtime_error("cannot insert the rows: " + db.error());
}

namespace {
// The program is looked up through buildPath, apart from the directory, which becomes the child's
// working directory: relative file names among the words resolve there.
testkit::RunResult runIn(const std::string& program, const std::vector<std::string>& words,
                         const std::string& directory) {
    testkit::RunOptions options;
    options.workingDirectory = directory;
    options.timeoutSeconds = 60;
    return testkit::runProgram(testkit::buildPath(program), words, options);
}
} // namespace

testkit::RunResult runUpdater(const std::vector<std::string>& words, const std::string& directory) {
    return runIn("bin/deckUpdater", words, directory);
}

testkit::RunResult runImporter(const std::vector<std::string>& words, const std::string& directory) {
    return runIn("libs/linux64/deckImporter", words, directory);
}

// Expects text with bare LF line ends: "a\nb" becomes "a\r\nb", but an existing CR is kept, so
// "a\r\n" would become "a\r\r\n".
std::string crlf(const std::string& text) {
    std::string converted;
    for (const char c : text) {
        if (c == '\n')
            converted += '\r';
        converted += c;
    }
    return converted;
}

std::vector<std::string> logMessages(const std::string& logPath) {
    // "YYYY-MM-DD HH:MM:SS  LEVEL    text": the level tag at column 21, the text at column 30.
    std::vector<std::string> messages;
    // A missing log gives the same empty list as a log without messages; a test that must tell
    // them apart checks fileExists itself.
    if (!testkit::fileExists(logPath))
        return messages;
    for (const std::string& line : testkit::readLines(logPath)) {
        // Shorter lines have no text column, and substr would throw on a line that ends before its
        // start position.
        if (line.size() < 30)
            continue;
        // Seven characters hold the longest tag tested, WARNING, in columns 21 to 27.
        const std::string tag = line.substr(21, 7);
        // Any tag other than INFO or WARNING counts as level 2.
        const char level = tag.starts_with("INFO") ? '0' : tag.starts_with("WARNING") ? '1' : '2';
        messages.push_back(std::string(1, level) + " " + line.substr(30));
    }
    return messages;
}

// Rows keep the order SQLite returns them in, so a query that yields several needs ORDER BY for a
// stable comparison.
std::vector<std::string> query(const std::string& databasePath, const std::string& sql) {
    plm::drv::abq::Database db;
    if (!db.open(databasePath))
        throw std::runtime_error("cannot open " + databasePath);
    plm::drv::abq::Statement statement(db, sql.c_str());
    if (statement.empty())
        throw std::runtime_error("cannot prepare " + sql);
    std::vector<std::string> rows;
    while (statement.step() == SQLITE_ROW) {
        std::string row;
        for (int column = 0; column < statement.columnCount(); ++column) {
            const char* text = statement.columnText(column);
            // The separator precedes each column but the first: 1, NULL and "a" give "1|NULL|a".
            row += std::string(column ? "|" : "") + (text ? text : "NULL");
        }
        rows.push_back(row);
    }
    return rows;
}

std::string testName(const char* what) {
    std::string name;
    // The cast matters because isalnum is undefined for negative char values. "2 parts, no set"
    // becomes "2_parts__no_set"; descriptions that differ only in punctuation can get the same
    // name.
    for (const char* p = what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

} // namespace updatertest
