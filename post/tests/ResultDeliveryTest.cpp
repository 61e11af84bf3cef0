// The second pass: the values of a result delivered to a receiver and loaded into tables through
// the request's filters and aggregator, as the host asks for them.
#include "DriverFixture.h"

#include <cmath>
#include <sstream>
#include <thread>

namespace posttest {
namespace {

// Writes small native result files, has the driver load them and compares the outcome exactly: the
// calls that loadResult makes on a recording sink, or the text of the table that loadTable
// returns. A request names its result by solverStepId, step and result, and loadTable also needs
// the row columns. Requests are either the description obtained for the written file, which is why
// the file comes first, or built by hand, and FILTER and AGGREGATOR children narrow or condense
// the rows. Failures are read from the fixture's logger, whose exact texts and order are part of
// the checks.
std::string printed(const cae::post::IImmTable& table) {
    std::ostringstream out;
    table.printAll(out, ',', '\n');
    return out.str();
}

// Each point needs three values, one per component; the magnitude is not among them and has to
// come from the driver. In the tests below, location 1 leads to the nodal operations of the
// receiver and location 4 to the element ones.
FieldContent velocityAt(int32_t location, std::vector<FieldPoint> points) {
    FieldContent content;
    content.dataKind = 16;
    content.location = location;
    content.name = "Darcean Velocity";
    content.components = {"U", "V", "W"};
    content.points = std::move(points);
    return content;
}

// The file has one step with id 3, one frame and one result, and the result and its field share a
// name. The default time of 0.5 is exact in single precision, so it can be compared and printed
// without rounding.
std::string oneFieldFile(const FieldContent& content, float time = 0.5f) {
    return NativeFileBuilder()
        .header()
        .step(3, "STEP 3")
        .frame(time)
        .result(content.name)
        .field(content)
        .end()
        .end()
        .end()
        .endRecord()
        .bytes();
}

using LoadResult = DriverFixture;

TEST_F(LoadResult, AVectorFieldDeliversItsComponentsAndTheMagnitude) {
    write(oneFieldFile(velocityAt(1, {{11, {3, 4, 12}}, {12, {1, 0, 0}}})));
    RecordingSink sink;
    ASSERT_TRUE(driver.loadResult(onlyDescription().get(), &sink)) << testing::PrintToString(logger.errors());
    ASSERT_EQ(sink.begins.size(), 1u);
    EXPECT_TRUE(sink.begins[0].nodal);
    EXPECT_EQ(sink.begins[0].resultName, "Darcean Velocity");
    // The driver adds MAGNITUDE as a fourth column behind the three components of the file.
    EXPECT_EQ(sink.begins[0].columns, (std::vector<std::string>{"U", "V", "W", "MAGNITUDE"}));
    EXPECT_EQ(sink.begins[0].flags, (std::vector<int32_t>{0, 0, 0, 0}));
    ASSERT_EQ(sink.values.size(), 8u);
    // Values arrive point by point, the components first and then the length of the vector: the
    // square root of 9 + 16 + 144 is 13 for point 11, and point 12 gives 1.
    const double expected[] = {3, 4, 12, 13, 1, 0, 0, 1};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(sink.values[i].value, expected[i]) << i;
        EXPECT_EQ(sink.values[i].column, i % 4);
        EXPECT_EQ(sink.values[i].pointId, i < 4 ? 11 : 12);
        EXPECT_EQ(sink.values[i].stepId, 3.0);
        EXPECT_EQ(sink.values[i].frameTime, 0.5);
        // Sub-points are counted from 1, also when a point has just one.
        EXPECT_EQ(sink.values[i].subPoint, 1.0);
        EXPECT_EQ(sink.values[i].resultName, "Darcean Velocity");
    }
}

TEST_F(LoadResult, CentroidFieldsGoToTheElementOperations) {
    write(oneFieldFile(velocityAt(4, {{5, {1, 2, 2}}})));
    RecordingSink sink;
    ASSERT_TRUE(driver.loadResult(onlyDescription().get(), &sink));
    ASSERT_EQ(sink.begins.size(), 1u);
    EXPECT_FALSE(sink.begins[0].nodal);
    ASSERT_EQ(sink.values.size(), 4u);
    for (const auto& value : sink.values)
        EXPECT_FALSE(value.nodal);
    // The fourth value is the magnitude: the square root of 1 + 4 + 4.
    EXPECT_EQ(sink.values[3].value, 3.0);
}

TEST_F(LoadResult, SinglePrecisionValuesAreWidened) {
    FieldContent content;
    content.precision = 1;
    content.points = {{1, {0.1}}, {2, {-2.5}}};
    write(oneFieldFile(content, 0.1f));
    RecordingSink sink;
    ASSERT_TRUE(driver.loadResult(onlyDescription().get(), &sink));
    ASSERT_EQ(sink.values.size(), 2u);
    // 0.1 has no exact binary form, and its single precision value widened to double differs from
    // the double 0.1. The expected value has to take the same way through float; -2.5 is exact in
    // both.
    EXPECT_EQ(sink.values[0].value, double(0.1f));
    EXPECT_EQ(sink.values[1].value, -2.5);
    EXPECT_EQ(sink.values[0].frameTime, double(0.1f));
}

TEST_F(LoadResult, EachFrameIsOneBeginCallWithItsTime) {
    // The times are deliberately out of order and one is negative: frames are delivered in file
    // order, not sorted by time. Three frames of two points give six values, so index 2 is the
    // first value of the second frame and index 5 the last of the third.
    write(pressureFile({0.0f, 0.25f, -0.75f}, {{1, {1.0}}, {2, {2.0}}}));
    RecordingSink sink;
    ASSERT_TRUE(driver.loadResult(onlyDescription().get(), &sink));
    EXPECT_EQ(sink.begins.size(), 3u);
    ASSERT_EQ(sink.values.size(), 6u);
    EXPECT_EQ(sink.values[2].frameTime, 0.25);
    EXPECT_EQ(sink.values[5].frameTime, -0.75);
    EXPECT_EQ(sink.values[5].value, 2.0);
}

TEST_F(LoadResult, ARequestWithoutItsKeysFailsWithTheLoadMessage) {
    write(pressureFile({0.0f}, {{1, {1.0}}}));
    RecordingSink sink;
    // The step id is given as the double 1.0; it must be an integer, and a whole number of another
    // type is not converted.
    const auto request = command(
        "CAE_RESULT", nullptr,
        {{"solverStepId", 1.0}, {"step", std::string("STEP 1")}, {"result", std::string("Pore Pressure")}});
    EXPECT_FALSE(driver.loadResult(request.get(), &sink));
    EXPECT_EQ(logger.errors(),
              (std::vector<std::string>{"An error occurred loading the result file " + path + "."}));
    // The request is refused before the receiver hears anything, so it never sees a begin call
    // without values.
    EXPECT_TRUE(sink.begins.empty());
}

TEST_F(LoadResult, NamesMatchWithoutCase) {
    write(pressureFile({0.0f}, {{1, {1.0}}}));
    RecordingSink sink;
    // The command itself has no name here, and the load works all the same: only the properties
    // select the result.
    const auto request = command(
        nullptr, nullptr,
        {{"SOLVERSTEPID", 1}, {"Step", std::string("step 1")}, {"result", std::string("PORE pressure")}});
    EXPECT_TRUE(driver.loadResult(request.get(), &sink));
    EXPECT_EQ(sink.values.size(), 1u);
    const auto otherStep = command(
        nullptr, nullptr,
        {{"solverStepId", 2}, {"step", std::string("STEP 1")}, {"result", std::string("Pore Pressure")}});
    // A step id that the file does not contain is not an error. The call succeeds and delivers
    // nothing, so the count stays at 1, and a caller cannot take success as proof that values
    // came.
    EXPECT_TRUE(driver.loadResult(otherStep.get(), &sink));
    EXPECT_EQ(sink.values.size(), 1u);
}

TEST_F(LoadResult, AFileThatChangedUnderTheLoadDeliversNoUnreadValue) {
    write(pressureFile({0.0f}, {{1, {1.0}}, {2, {2.0}}}));
    const CommandPtr description = onlyDescription();
    // The index of the load is read anew, so a file cut short before the load is refused whole.
    const std::string bytes = testkit::readFile(path);
    // The path stays the same, so the description still names this file while its last twenty
    // bytes are gone.
    write(bytes.substr(0, bytes.size() - 20));
    RecordingSink sink;
    EXPECT_FALSE(driver.loadResult(description.get(), &sink));
    EXPECT_TRUE(sink.values.empty());
}

using LoadTable = DriverFixture;

TEST_F(LoadTable, ADescriptionHandedBackLoadsItsResult) {
    write(pressureFile({0.0f, 0.5f}, {{1, {1.5}}, {2, {2.5}}}));
    const auto table = loadTable(onlyDescription().get());
    ASSERT_NE(table, nullptr) << testing::PrintToString(logger.errors());
    // The rows run through all points of a frame before the next frame begins, and the file's two
    // frames end up in one table, told apart by the FRAME column.
    EXPECT_EQ(printed(*table), "ID,FRAME,P\n1,0,1.5\n2,0,2.5\n1,0.5,1.5\n2,0.5,2.5\n");
    EXPECT_EQ(table->columnKind(0), cae::post::IntColumn);
    EXPECT_TRUE(logger.errors().empty());
}

TEST_F(LoadTable, VectorRowsEndWithTheMagnitude) {
    write(oneFieldFile(velocityAt(4, {{7, {3, 0, 4}}})));
    const auto table = loadTable(onlyDescription().get());
    ASSERT_NE(table, nullptr);
    // The last column is computed: the square root of 9 + 0 + 16 is 5.
    EXPECT_EQ(printed(*table), "ID,FRAME,U,V,W,MAGNITUDE\n7,0.5,3,0,4,5\n");
}

// A request of the host's own for the pressure of a step, with these row columns ("name" and
// "kind" in either case).
CommandPtr pressureRequest(int32_t stepId, const std::string& step,
                           const std::vector<std::pair<std::string, std::string>>& columns) {
    CommandPtr request =
        command("CAE_RESULT", nullptr,
                {{"solverStepId", stepId}, {"step", step}, {"result", std::string("Pore Pressure")}});
    // The columns are added in the order given, and that order matters, since the driver fills
    // them by position. Even entries use small property names and odd ones capitals.
    for (size_t i = 0; i < columns.size(); ++i)
        addChild(*request, command("COLUMN", nullptr,
                                   {{i % 2 ? "NAME" : "name", columns[i].first},
                                    {i % 2 ? "KIND" : "kind", columns[i].second}}));
    return request;
}

// The row template is the host's: its columns decide the positions that the values take.
TEST_F(LoadTable, TheHostsColumnsPlaceTheValues) {
    // One point with id 4 carries two values, one per sub-point, and so becomes two rows.
    FieldContent twoSubPoints;
    twoSubPoints.subPoints = 2;
    twoSubPoints.points = {{4, {1.0, 2.0}}};
    struct Case {
        const char* what;
        std::string file;
        int32_t stepId;
        std::string step;
        std::vector<std::pair<std::string, std::string>> columns;
        std::string table;
    };
    // Values are placed by position and not by name: id, frame, then the sub-point number if there
    // are several, then the field values. The kind has to fit as well: an integer id finds no
    // place in a DOUBLE column, which is padded with 0, and a frame time leaves a STRING column
    // empty. The BOOL column is dropped from the table, so the columns after it move up by one.
    // Values beyond the last column are left out.
    const Case cases[] = {
        {"the sub-point number comes third with two sub-points",
         oneFieldFile(twoSubPoints),
         3,
         "STEP 3",
         {{"ID", "INTEGER"}, {"FRAME", "DOUBLE"}, {"SUB", "INTEGER"}, {"P", "DOUBLE"}},
         "ID,FRAME,SUB,P\n4,0.5,1,1\n4,0.5,2,2\n"},
        {"a BOOL column takes no position",
         pressureFile({0.0f}, {{3, {1.5}}}),
         1,
         "STEP 1",
         {{"ID", "INTEGER"}, {"FLAG", "BOOL"}, {"FRAME", "DOUBLE"}, {"P", "DOUBLE"}},
         "ID,FRAME,P\n3,0,1.5\n"},
        {"positions of other kinds take no value",
         pressureFile({0.0f}, {{3, {1.5}}}),
         1,
         "STEP 1",
         {{"ID", "DOUBLE"}, {"FRAME", "STRING"}},
         "ID,FRAME\n0,\n"},
        {"a short template takes what it has room for",
         pressureFile({0.0f}, {{3, {1.5}}}),
         1,
         "STEP 1",
         {{"ID", "INTEGER"}},
         "ID\n3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case replaces the file under the same path, and the same driver has to read the new
        // content and not something kept from the case before.
        write(c.file);
        const auto table = loadTable(pressureRequest(c.stepId, c.step, c.columns).get());
        ASSERT_NE(table, nullptr) << testing::PrintToString(logger.errors());
        EXPECT_EQ(printed(*table), c.table);
    }
}

TEST_F(LoadTable, FiltersThatRejectEveryRowGiveNoTableAndNoMessage) {
    write(pressureFile({0.0f}, {{1, {1.0}}, {2, {2.0}}}));
    CommandPtr request = onlyDescription();
    ICommand* filter = addChild(*request, command("FILTER", nullptr));
    // Both pressures, 1.0 and 2.0, lie below the minimum of 5.0.
    addChild(*filter, command("PREDICATE", "RANGE", {{"column", std::string("P")}, {"min", 5.0}}));
    // A null table does not always mean failure: when no row is left the log stays empty, and that
    // is how a caller can tell the two apart.
    EXPECT_EQ(loadTable(request.get()), nullptr);
    EXPECT_TRUE(logger.errors().empty());
}

TEST_F(LoadTable, FiltersAndAnAggregatorShapeTheTable) {
    write(pressureFile({0.0f, 1.0f, 2.0f}, {{1, {1.0}}, {2, {-4.0}}, {3, {9.0}}}));
    CommandPtr request = onlyDescription();
    // (ID = 1) or (P <= 0): nodes 1 and 2 of every frame.
    ICommand* first = addChild(*request, command("FILTER", nullptr));
    addChild(*first, command("PREDICATE", "IDENTITY", {{"column", std::string("ID")}, {"value", 1}}));
    ICommand* second = addChild(*request, command("FILTER", nullptr));
    // The limit is an integer although P is a DOUBLE column; a single bound of either type works.
    // Node 2 with -4 passes, while node 3 with 9 meets neither filter.
    addChild(*second, command("PREDICATE", "RANGE", {{"column", std::string("P")}, {"max", 0}}));
    // The operator name is accepted in small letters.
    ICommand* aggregator =
        addChild(*request, command("AGGREGATOR", nullptr, {{"operator", std::string("maximum")}}));
    aggregator->addProperty(textSet("keyword", {"ID"}));
    aggregator->addProperty(textSet("columns", {"P"}));
    const auto table = loadTable(request.get());
    ASSERT_NE(table, nullptr);
    // The request's columns never count: every row column stays, and FRAME is a value column too.
    EXPECT_EQ(printed(*table), "ID,FRAME,P\n1,2,1\n2,2,-4\n");
}

TEST_F(LoadTable, AnUnknownOperatorLoadsWithTheDummyAggregator) {
    write(pressureFile({0.0f}, {{1, {1.0}}, {2, {2.0}}}));
    CommandPtr request = onlyDescription();
    ICommand* aggregator =
        addChild(*request, command("AGGREGATOR", nullptr, {{"operator", std::string("MEDIAN")}}));
    aggregator->addProperty(textSet("keyword", {"ID"}));
    const auto table = loadTable(request.get());
    ASSERT_NE(table, nullptr);
    // The unknown operator neither refuses the request nor removes rows: both nodes come through.
    EXPECT_EQ(table->rowCount(), 2u);
}

TEST_F(LoadTable, RequestsWithoutColumnsOrKeysAreRefused) {
    write(pressureFile({0.0f}, {{1, {1.0}}}));
    const std::string loading = "An error occurred loading the result file " + path + ".";
    // The three keys are right here, and only the COLUMN children are absent, so the refusal is
    // due to the missing row template alone.
    const auto noColumns = command(
        "CAE_RESULT", nullptr,
        {{"solverStepId", 1}, {"step", std::string("STEP 1")}, {"result", std::string("Pore Pressure")}});
    EXPECT_EQ(loadTable(noColumns.get()), nullptr);
    EXPECT_EQ(logger.errors(),
              (std::vector<std::string>{"Invalid command request for loading results.", loading}));

    struct Case {
        std::vector<std::pair<const char*, Value>> keys;
        const char* message;
    };
    // A key of the wrong type counts as missing: the second case gives the step as the integer 1
    // and gets the same kind of message as an absent one.
    const Case cases[] = {
        {{{"step", std::string("STEP 1")}, {"result", std::string("Pore Pressure")}},
         "Cannot load result. Property 'solverStepId' is missing or wrongly formatted."},
        {{{"solverStepId", 1}, {"step", 1}, {"result", std::string("Pore Pressure")}},
         "Cannot load result. Property 'step' is missing or wrongly formatted."},
        {{{"solverStepId", 1}, {"step", std::string("STEP 1")}},
         "Cannot load result. Property 'result' is missing or wrongly formatted."},
    };
    for (const Case& c : cases) {
        logger.clear();
        CommandPtr request(newCommand("CAE_RESULT", nullptr));
        for (const auto& [name, value] : c.keys)
            request->addProperty(newProperty(name, value));
        // One column is needed to get past the check for a row template; without it the request
        // would be refused with the other message before its keys are looked at.
        addChild(*request,
                 command("COLUMN", nullptr, {{"name", std::string("ID")}, {"kind", std::string("INTEGER")}}));
        EXPECT_EQ(loadTable(request.get()), nullptr);
        // The specific message comes first and the general one follows twice, whereas the request
        // without columns above logs the general one once.
        EXPECT_EQ(logger.errors(), (std::vector<std::string>{c.message, loading, loading}));
    }
}

TEST_F(LoadTable, AFirstFilterThatCannotBeMadeRefusesTheRequest) {
    write(pressureFile({0.0f}, {{1, {1.0}}, {2, {2.0}}}));
    CommandPtr request = onlyDescription();
    ICommand* broken = addChild(*request, command("FILTER", nullptr));
    // The two bounds are of different types, the integer 1 and the double 2.0, and no range can be
    // made from such a pair.
    addChild(*broken,
             command("PREDICATE", "RANGE", {{"column", std::string("P")}, {"min", 1}, {"max", 2.0}}));
    EXPECT_EQ(loadTable(request.get()), nullptr);
    EXPECT_EQ(logger.errors(),
              (std::vector<std::string>{"Invalid command request for loading results.",
                                        "An error occurred loading the result file " + path + "."}));
    // A later filter that cannot be made only cuts the list short.
    CommandPtr later = onlyDescription();
    ICommand* good = addChild(*later, command("FILTER", nullptr));
    addChild(*good, command("PREDICATE", "IDENTITY", {{"column", std::string("ID")}, {"value", 2}}));
    // The filter holds a predicate of a kind that cannot be made. release hands the predicate over
    // to its new parent, which from then on has to delete it. The good filter stands before it and
    // stays in force, so only node 2 is left.
    addChild(*later, command("FILTER", nullptr, {}))->addChild(command("PREDICATE", "NONE").release());
    const auto table = loadTable(later.get());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(printed(*table), "ID,FRAME,P\n2,0,2\n");
}

// The driver keeps no state between operations: several threads load from one driver at once, each
// building its own index, tables and table mutexes.
TEST_F(LoadTable, OneDriverServesSeveralThreadsAtOnce) {
    std::vector<FieldPoint> points;
    for (int32_t id = 1; id <= 50; ++id)
        points.push_back({id, {0.5 * id}});
    write(pressureFile({0.0f, 1.0f}, points));
    const CommandPtr description = onlyDescription();
    // Each thread writes to its own element, and the vector is not resized while they run, so no
    // lock is needed.
    std::vector<std::string> tables(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < tables.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                // The driver and the request are shared by all threads, while the table and the
                // sink belong to one round of one thread.
                const std::unique_ptr<cae::post::IImmTable> table(driver.loadTable(description.get()));
                RecordingSink sink;
                driver.loadResult(description.get(), &sink);
                // Each round overwrites the text of the one before, so the comparison below sees
                // the last round of each thread. Failed loads of earlier rounds would still show
                // up in the log.
                tables[t] = table ? printed(*table) + std::to_string(sink.values.size()) : "none";
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (const std::string& table : tables) {
        EXPECT_EQ(table, tables[0]);
        // The printed table ends with a line break and the number of delivered values follows it:
        // 50 points in two frames make 100.
        EXPECT_TRUE(table.ends_with("\n100")) << table.substr(table.size() - 20);
    }
    EXPECT_TRUE(logger.errors().empty());
}

} // namespace
} // namespace posttest
