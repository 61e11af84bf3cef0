// Path helpers: each case of the table is one call and its expected text.
#include <brtm/PathHelpers.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>

namespace {

// One row of the table. The function is kept as text so that a failing row can print its call; the
// one-argument functions leave second empty, and apply never reads it for them.
struct PathCase {
    const char* function;
    std::string first;
    std::string second;
    std::string expected;
};

// Turns a row's function name into the real call. The name is copied into a std::string first,
// because == on two const char* would compare addresses, not text.
std::string apply(const PathCase& c) {
    const std::string f = c.function;
    if (f == "cleanPath")
        return brtm::cleanPath(c.first);
    if (f == "directoryOf")
        return brtm::directoryOf(c.first);
    if (f == "joinRelativePath") {
        // joinRelativePath changes its first argument, so it works on a copy: the row stays as
        // written for the failure message.
        std::string base = c.first;
        std::string& joined = brtm::joinRelativePath(base, c.second);
        EXPECT_EQ(&joined, &base) << "joins in place";
        return base;
    }
    if (f == "cleanJoinPath")
        return brtm::cleanJoinPath(c.first, c.second);
    if (f == "fileNamePart")
        return brtm::fileNamePart(c.first);
    if (f == "quoteIfBlank")
        return brtm::quoteIfBlank(c.first);
    // Without this failure a misspelt name would pass unnoticed in a row that expects empty text,
    // since the empty string is returned next.
    ADD_FAILURE() << "unknown function " << f;
    return {};
}

// The texts are C++ literals: the first row is a quote, the path, a backslash, a blank and a
// quote. Climbing past the root stops there (four steps up from /work/deck give /a.bdk), while a
// relative base keeps the surplus: deck with ../../a.bdk gives ../a.bdk.
const PathCase cases[] = {
    {"cleanPath", "\"/data/my models\\ \"", "", "/data/my models"},
    {"cleanPath", "  /data/model.bdk\t", "", "/data/model.bdk"},
    {"cleanPath", "\\", "", "/"},
    {"cleanPath", "/", "", "/"},
    {"cleanPath", "..\\inc\\a.inp", "", "../inc/a.inp"},
    {"cleanPath", "/a/b//", "", "/a/b/"},
    {"cleanPath", "\"\"", "", ""},
    {"directoryOf", "a/b/c.inp", "", "a/b"},
    {"directoryOf", "c.inp", "", "."},
    {"directoryOf", "/c.inp", "", ""},
    {"joinRelativePath", "/work/deck", "../inc/a.bdk", "/work/inc/a.bdk"},
    {"joinRelativePath", "/work/deck", "..\\inc\\a.bdk", "/work/inc/a.bdk"},
    {"joinRelativePath", "/work/deck", "./a.bdk", "/work/deck/a.bdk"},
    {"joinRelativePath", "/work/deck", "../../a.bdk", "/a.bdk"},
    {"joinRelativePath", "/work/deck", "../../../../a.bdk", "/a.bdk"},
    {"joinRelativePath", "/work/deck", "a.bdk", "/work/deck/a.bdk"},
    {"joinRelativePath", "/work/deck", "..x.bdk", "/work/deck/..x.bdk"},
    {"joinRelativePath", "/work/deck", ".hidden.bdk", "/work/deck/.hidden.bdk"},
    {"joinRelativePath", "/work/deck", "./../inc/./a.bdk", "/work/inc/./a.bdk"},
    {"joinRelativePath", "", "a.bdk", "/a.bdk"},
    {"joinRelativePath", ".", "a.bdk", "./a.bdk"},
    {"joinRelativePath", ".", "../inc/a.bdk", "../inc/a.bdk"},
    {"joinRelativePath", "deck", "../../a.bdk", "../a.bdk"},
    {"joinRelativePath", "..", "../a.bdk", "../../a.bdk"},
    {"cleanJoinPath", "\"/work/deck/\"", "../inc/a.bdk", "/work/inc/a.bdk"},
    {"fileNamePart", "/models/model.bdk", "", "model.bdk"},
    {"fileNamePart", "model.bdk", "", "model.bdk"},
    {"fileNamePart", "C:\\models\\model.bdk", "", "C:\\models\\model.bdk"},
    {"quoteIfBlank", "/my models/model.bdk", "", "\"/my models/model.bdk\""},
    {"quoteIfBlank", "\"/models/model.bdk\"", "", "/models/model.bdk"},
    {"quoteIfBlank", "/models/tab\tname.bdk", "", "/models/tab\tname.bdk"},
};

TEST(PathHelpers, TableOfCases) {
    for (const auto& c : cases)
        EXPECT_EQ(apply(c), c.expected) << c.function << "(\"" << c.first << "\", \"" << c.second << "\")";
}

TEST(PathHelpers, CleanPathValueType) {
    const brtm::CleanPath path(" \"/a/b/\" ");
    EXPECT_EQ(path.str(), "/a/b");
    // Binding to a string reference goes through the implicit conversion, which must give the same
    // cleaned text as str().
    const std::string& text = path;
    EXPECT_EQ(text, "/a/b");
}

TEST(PathHelpers, CurrentDirectoryIsTheProcessDirectory) {
    char buffer[4096];
    // Fatal, because the buffer's contents can't be compared when getcwd fails, for instance on a
    // path that doesn't fit in 4096 bytes.
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    EXPECT_EQ(brtm::currentDirectory(), buffer);
}

} // namespace
