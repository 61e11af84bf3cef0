// The plug-in as a host meets it: loaded with dlopen, its exports looked up on its own handle.
#include "Commands.h"
#include "RecordingLogger.h"

#include <resultDriver/ResultDriver.h>
#include <testkit/Files.h>
#include <testkit/ProgramRun.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <list>
#include <regex>
#include <set>
#include <sstream>

namespace posttest {
namespace {

// Loads the built shared library once for the whole suite; the tests look up functions on that one
// static handle and call them through the pointer types of the driver header. The handle must stay
// open while library code can still run, so a driver has to be destroyed before the suite is torn
// down; the tests hold drivers in local unique_ptrs, which end with the test body. The logger
// belongs to the fixture object, and since googletest makes a new one for each test, recorded
// messages do not carry over from one test to the next.
class PluginExports : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // RTLD_NOW resolves undefined functions at load time, so a missing one fails here and not
        // in the middle of a test. RTLD_LOCAL keeps the library's names out of the global scope,
        // so they have to be looked up on this handle.
        handle_ = dlopen(testkit::buildPath("lib/libresultDriver.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    static void TearDownTestSuite() {
        // The handle is null when dlopen failed, and dlclose may only be given a handle that
        // dlopen returned.
        if (handle_)
            dlclose(handle_);
    }
    // The caller chooses the pointer type and nothing checks it against the real function, so it
    // must match the exported signature. An unknown name gives a null pointer, which must not be
    // called.
    template <typename Function> static Function symbol(const char* name) {
        return reinterpret_cast<Function>(dlsym(handle_, name));
    }

    // The driver belongs to the caller and is deleted through its interface. It is given the
    // address of the fixture's logger, where the messages of its later operations arrive too, so
    // the logger has to outlive it.
    std::unique_ptr<cae::post::ICaeDriver> newDriver(ICommand* request) {
        return std::unique_ptr<cae::post::ICaeDriver>(
            symbol<cae::post::NewCaeDriverFunction>("newCaeDriver")(request, &logger));
    }

    RecordingLogger logger;
    static void* handle_;
};

void* PluginExports::handle_ = nullptr;

TEST_F(PluginExports, OnlyTheDriverFunctionsAreExported) {
    for (const char* name : {"newCaeDriver", "listCaeVersions", "listCaeViewerTypes", "listCaeFileTypes",
                             "krBuildId", "krLibVersion"})
        EXPECT_NE(dlsym(handle_, name), nullptr) << name;
    // This is the mangled form of cae::post::makePredicate(ICommand*), a function for internal
    // use, so the lookup has to fail.
    EXPECT_EQ(dlsym(handle_, "_ZN3cae4post13makePredicateEP8ICommand"), nullptr);
    EXPECT_STREQ(symbol<cae::post::TextFunction>("krLibVersion")(), "3.02.0");
    // regex_match has to cover the whole text: exactly eight lower-case hexadecimal digits, so a
    // longer text or one with capitals fails.
    EXPECT_TRUE(std::regex_match(symbol<cae::post::TextFunction>("krBuildId")(), std::regex("[0-9a-f]{8}")));
}

// The dynamic symbol table of the plug-in holds its six functions and nothing else: no class that is
// compiled into it (the tagged decoder's destructor, vtable and type information among them).
TEST_F(PluginExports, TheDynamicSymbolTableHoldsOnlyTheExports) {
    const std::string nm = "/usr/bin/nm";
    if (!testkit::fileExists(nm))
        GTEST_SKIP() << "no " << nm;
    // -D reads the dynamic table, --defined-only leaves out what the library merely imports, and
    // just-symbols prints one bare name per line, which the loop below relies on.
    const auto run = testkit::runProgram(
        nm, {"-D", "--defined-only", "--format=just-symbols", testkit::buildPath("lib/libresultDriver.so")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A set makes the comparison independent of the order in which nm prints the names.
    std::set<std::string> symbols;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        symbols.insert(line);
    EXPECT_EQ(symbols, (std::set<std::string>{"krBuildId", "krLibVersion", "listCaeFileTypes",
                                              "listCaeVersions", "listCaeViewerTypes", "newCaeDriver"}));
}

TEST_F(PluginExports, ListFunctionsAppendOneEntry) {
    const std::pair<const char*, const char*> lists[] = {
        {"listCaeVersions", "1.00"}, {"listCaeViewerTypes", "rtm"}, {"listCaeFileTypes", "rtm"}};
    for (const auto& [name, entry] : lists) {
        // The entry already in the list shows that the function appends and does not clear or
        // replace what the host passes in.
        std::list<std::string> out{"kept"};
        symbol<cae::post::ListFunction>(name)(out);
        EXPECT_EQ(out, (std::list<std::string>{"kept", entry})) << name;
    }
}

TEST_F(PluginExports, NewCaeDriverWantsVersionOneAndRtmFiles) {
    struct Case {
        std::vector<std::pair<const char*, Value>> properties;
        bool made;
    };
    const std::string file = "/nonexistent/model.rtm";
    // Property names and the source type match without case, but the version must be exactly the
    // text "1.00": "1.0", "1.000" and the number 1.0 are all refused. A missing file name, or one
    // that is not text, is refused as well.
    const Case cases[] = {
        {{{"filename", file}, {"version", std::string("1.00")}, {"sourceType", std::string("rtm")}}, true},
        {{{"FILENAME", file}, {"Version", std::string("1.00")}, {"SOURCETYPE", std::string("RTM")}}, true},
        {{{"filename", file}, {"version", std::string("1.00")}, {"sourceType", std::string("Rtm")}}, true},
        {{{"filename", file}, {"version", std::string("1.0")}, {"sourceType", std::string("rtm")}}, false},
        {{{"filename", file}, {"version", std::string("1.000")}, {"sourceType", std::string("rtm")}}, false},
        {{{"filename", file}, {"version", std::string("1,00")}, {"sourceType", std::string("rtm")}}, false},
        {{{"filename", file}, {"version", 1.0}, {"sourceType", std::string("rtm")}}, false},
        {{{"filename", file}, {"sourceType", std::string("rtm")}}, false},
        {{{"filename", file}, {"version", std::string("1.00")}, {"sourceType", std::string("rtmx")}}, false},
        {{{"filename", file}, {"version", std::string("1.00")}}, false},
        {{{"version", std::string("1.00")}, {"sourceType", std::string("rtm")}}, false},
        {{{"filename", 3}, {"version", std::string("1.00")}, {"sourceType", std::string("rtm")}}, false},
    };
    for (const Case& c : cases) {
        // Without this, the errors of earlier refused cases would still be in the list compared
        // below.
        logger.clear();
        CommandPtr request(newCommand("REQUEST", nullptr));
        for (const auto& [name, value] : c.properties)
            request->addProperty(newProperty(name, value));
        const auto driver = newDriver(request.get());
        EXPECT_EQ(driver != nullptr, c.made) << testing::PrintToString(c.properties.size());
        const std::vector<std::string> refused = {
            "Unable to create BrioRtm driver. 'version' or 'sourceType' not supported"};
        // A made driver logs nothing although its file does not exist, so creation does not report
        // on the file. Each refusal logs this one text, even when the file name is what is wrong.
        EXPECT_EQ(logger.errors(), c.made ? std::vector<std::string>{} : refused);
    }
    // A null request gives no driver, with or without a logger; the second call also shows that a
    // refusal must not depend on having a logger to write to.
    EXPECT_EQ(newDriver(nullptr), nullptr);
    EXPECT_EQ(symbol<cae::post::NewCaeDriverFunction>("newCaeDriver")(nullptr, nullptr), nullptr);
}

TEST_F(PluginExports, ADriverOnAMissingFileFailsAtItsFirstOperation) {
    const std::string file = "/nonexistent/model.rtm";
    const auto request =
        command("REQUEST", nullptr,
                {{"filename", file}, {"version", std::string("1.00")}, {"sourceType", std::string("rtm")}});
    const auto driver = newDriver(request.get());
    ASSERT_NE(driver, nullptr);
    EXPECT_STREQ(driver->libVersion(), "3.02.0");
    EXPECT_FALSE(driver->queryFlag());
    // Called only to show that it returns; it adds no text to the list checked at the end.
    driver->reservedEntry();
    std::list<ICommand*> out;
    EXPECT_FALSE(driver->explore(out));
    EXPECT_EQ(driver->loadTable(request.get()), nullptr);
    EXPECT_FALSE(driver->loadResult(request.get(), nullptr));
    // The first two texts belong to explore and the last three to the two load calls together. The
    // failed attempt leaves the driver usable: the later calls report the missing file again.
    EXPECT_EQ(logger.errors(),
              (std::vector<std::string>{"Cannot find BrioRtm result file " + file + ".",
                                        "An error occurred exploring the result file " + file + ".",
                                        "Cannot find BrioRtm result file " + file + ".",
                                        "An error occurred loading the result file " + file + ".",
                                        "An error occurred loading the result file " + file + "."}));
}

} // namespace
} // namespace posttest
