// A driver on a native result file in a fresh directory, with a recording logger, and a receiver
// that records what loadResult delivers.
#pragma once

#include "BrioRtmDriver.h"
#include "Commands.h"
#include "NativeFileBuilder.h"
#include "RecordingLogger.h"

#include <testkit/Files.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <list>

namespace posttest {

// One add call flattened: stepId and frameTime are the two keys, in that order, and subPoint is
// the second of the two sub values.
struct ReceivedValue {
    bool nodal;
    double value;
    int32_t pointId;
    std::string resultName;
    size_t column;
    double stepId;
    double frameTime;
    double subPoint;
};

// One begin call with its names copied into strings, so the record does not depend on the caller's
// arrays after the call returns.
struct ReceivedBegin {
    bool nodal;
    std::string resultName;
    std::vector<std::string> columns;
    std::vector<int32_t> flags;
};

// Nodal and element calls share two helpers and differ there only in the nodal flag. Begins and
// values go to separate vectors, each in call order, so how the two kinds of call interleave is
// not recorded.
class RecordingSink final : public cae::post::IResultSink {
public:
    bool beginNodalResult(const char* name, size_t count, const char* const* columns,
                          const int32_t* flags) override {
        return begin(true, name, count, columns, flags);
    }
    bool addNodalValue(double value, int32_t id, const char* name, size_t column, size_t keyCount,
                       const double* keys, size_t subCount, const double* sub) override {
        return add(true, value, id, name, column, keyCount, keys, subCount, sub);
    }
    bool beginElementResult(const char* name, size_t count, const char* const* columns,
                            const int32_t* flags) override {
        return begin(false, name, count, columns, flags);
    }
    bool addElementValue(double value, int32_t id, const char* name, size_t column, size_t keyCount,
                         const double* keys, size_t subCount, const double* sub) override {
        return add(false, value, id, name, column, keyCount, keys, subCount, sub);
    }

    std::vector<ReceivedBegin> begins;
    std::vector<ReceivedValue> values;

private:
    bool begin(bool nodal, const char* name, size_t count, const char* const* columns, const int32_t* flags) {
        ReceivedBegin call{nodal, name, {}, {}};
        for (size_t c = 0; c < count; ++c) {
            call.columns.emplace_back(columns[c]);
            call.flags.push_back(flags[c]);
        }
        begins.push_back(call);
        return true;
    }
    // Expects two keys and two sub values, the first of them 0.0. That first one is checked here
    // and not stored.
    bool add(bool nodal, double value, int32_t id, const char* name, size_t column, size_t keyCount,
             const double* keys, size_t subCount, const double* sub) {
        EXPECT_EQ(keyCount, 2u);
        EXPECT_EQ(subCount, 2u);
        EXPECT_EQ(sub[0], 0.0);
        values.push_back({nodal, value, id, name, column, keys[0], keys[1], sub[1]});
        return true;
    }
};

class DriverFixture : public ::testing::Test {
protected:
    void write(const std::string& bytes) { testkit::writeFile(path, bytes); }

    // The descriptions of the file; the test fails when explore does not give the expected result.
    std::vector<CommandPtr> explore(bool expected = true) {
        std::list<ICommand*> out;
        EXPECT_EQ(driver.explore(out), expected) << testing::PrintToString(logger.errors());
        std::vector<CommandPtr> descriptions;
        // explore hands over raw pointers; each is wrapped here and freed with the returned
        // vector.
        for (ICommand* description : out)
            descriptions.emplace_back(description);
        return descriptions;
    }

    // The description of the only result of the file.
    CommandPtr onlyDescription() {
        // A wrong count fails the test without stopping it, and an empty list gives null, so
        // callers assert on the pointer before using it.
        auto descriptions = explore();
        EXPECT_EQ(descriptions.size(), 1u);
        return descriptions.empty() ? nullptr : std::move(descriptions[0]);
    }

    std::unique_ptr<cae::post::IImmTable> loadTable(ICommand* request) {
        return std::unique_ptr<cae::post::IImmTable>(driver.loadTable(request));
    }

    // Members are built in this order and destroyed in reverse: path needs dir, and driver takes
    // the logger's address and path. The driver therefore exists before a test has written the
    // file.
    testkit::TempDir dir;
    RecordingLogger logger;
    const std::string path = dir.file("model.bdk.rtm");
    cae::post::brtm::BrioRtmDriver driver{&logger, path};
};

} // namespace posttest
