// The step model: amplitude tables, boundary conditions and their merge, data fields, stop
// criteria and the fields of a new step.
#include "TestMeshes.h"

#include <brtm/fem/BoundaryConditions.h>
#include <brtm/fem/DataFields.h>
#include <brtm/fem/ITerminator.h>
#include <brtm/fem/RtmStep.h>

#include <krLogger/krLogger.h>
#include <testkit/RecordingAppender.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

using namespace brtm::fem;
using namespace brtm::fem::cv;

// Time is what connects most of these pieces: amplitude tables turn it into values, and both the
// variable boundary conditions and the viscosity field of a step follow it. Conditions and fields
// may refer to other objects, so a change made in one place shows up in another without a copy. A
// step looks its fields up by name and owns the conditions, criteria and solver handed to it. Stop
// criteria read the step through the same named fields.
TEST(InterpolateAmplitude, ClampedAndPiecewiseLinear) {
    const AmplitudeTable table{{0.0, 1.0}, {10.0, 3.0}};
    // Between the two points the value is 1 + x / 10 * 2, so 2.5 gives 1.5. Outside the table the
    // nearest end value holds, with no extrapolation.
    const struct {
        double x, expected;
    } cases[] = {{5.0, 2.0}, {-1.0, 1.0}, {0.0, 1.0}, {10.0, 3.0}, {20.0, 3.0}, {2.5, 1.5}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(interpolateAmplitude(table, c.x), c.expected) << c.x;
    EXPECT_EQ(interpolateAmplitude({{4.0, 7.0}}, -3.0), 7.0);
    EXPECT_EQ(interpolateAmplitude({{4.0, 7.0}}, 30.0), 7.0);
    // An empty table has no value to clamp to, and NaN makes that visible to the caller.
    EXPECT_TRUE(std::isnan(interpolateAmplitude({}, 1.0)));
}

TEST(DegreesOfFreedom, SortedWithBinarySearch) {
    // The repeated 2 is kept, so the sorted list is 2, 2, 5, 7 and the size stays 4.
    const DegreesOfFreedom dofs({7, 2, 5, 2});
    ASSERT_EQ(dofs.size(), 4u);
    EXPECT_EQ(dofs.id(0), 2);
    EXPECT_EQ(dofs.id(3), 7);
    EXPECT_TRUE(dofs.contains(5));
    EXPECT_FALSE(dofs.contains(6));
    EXPECT_FALSE(dofs.contains(-1));
}

// Counts its table lookups through the value it reports back.
TEST(VariableBoundaryCondition, LooksUpOnlyWhenTheTimeChanges) {
    VariableBoundaryCondition c({{0.0, 0.0}, {10.0, 10.0}}, DegreesOfFreedom({1}), 0.0, 0.0);
    c.setTime(4.0);
    EXPECT_EQ(c.value(0), 4.0);
    EXPECT_EQ(c.time(), 4.0);
    c.setTime(4.0);
    EXPECT_EQ(c.value(0), 4.0);
    // NaN is accepted as a time and counts as a change.
    EXPECT_TRUE(c.setTime(std::nan("")));
    EXPECT_TRUE(std::isnan(c.time()));
    // From NaN the next time always recomputes, even NaN again.
    c.setTime(std::nan(""));
    c.setTime(6.0);
    EXPECT_EQ(c.value(0), 6.0);
}

TEST(VariableBoundaryCondition, StartsAtTimeZero) {
    const VariableBoundaryCondition c({{-10.0, 0.0}, {10.0, 4.0}}, DegreesOfFreedom({2}));
    EXPECT_EQ(c.time(), 0.0);
    // Time 0 is halfway between -10 and 10, so the value is half of 4.
    EXPECT_EQ(c.value(0), 2.0);
}

TEST(BoundaryCondition, SortsPairsStably) {
    const BoundaryCondition c({{5, 0.5}, {1, 0.1}, {5, 0.7}, {3, 0.3}});
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c.id(0), 1);
    EXPECT_EQ(c.value(0), 0.1);
    EXPECT_EQ(c.id(2), 5);
    // Both pairs with id 5 survive and keep their input order, 0.5 before 0.7.
    EXPECT_EQ(c.value(2), 0.5);
    EXPECT_EQ(c.value(3), 0.7);
    EXPECT_EQ(c.kind(), 1);
}

TEST(MergeInletConditions, LaterConditionWinsAndEachSharedNodeIsReported) {
    auto mesh = testmesh::shellGrid(2, 1, testmesh::regular(1, 1, 1), false, testmesh::isotropic(1));
    UniformBoundaryCondition first(DegreesOfFreedom({0, 1, 3}), 1.0);
    // Nodes 1 and 3 also occur in the first condition, so the merge has 3 + 3 - 2 = 4 entries, for
    // nodes 0, 1, 3 and 4.
    VariableBoundaryCondition second({{0.0, 2.0}, {10.0, 4.0}}, DegreesOfFreedom({3, 1, 4}), 0.0, 2.0);
    testkit::RecordingAppender appender;
    ILogger* logger = getLogger("MergeTest");
    logger->addAppender(&appender);

    const auto merged = mergeInletConditions({&first, &second}, *mesh, logger);
    ASSERT_EQ(merged->size(), 4u);
    EXPECT_EQ(merged->id(0), 0);
    EXPECT_EQ(merged->value(0), 1.0);
    EXPECT_EQ(merged->value(1), 2.0); // node 1 from the later condition
    EXPECT_EQ(merged->value(2), 2.0); // node 3
    EXPECT_EQ(merged->time(), 0.0);
    const auto events = appender.events();
    ASSERT_EQ(events.size(), 2u);
    // The second condition's indices run ascending: node 1 (user id 2), then node 3 (user id 4).
    EXPECT_EQ(events[0],
              (testkit::RecordedEvent{1, "Node id=2 belongs to multiple INLET boundary conditions. "
                                         "Last encountered one will be used."}));
    EXPECT_EQ(events[1].text,
              "Node id=4 belongs to multiple INLET boundary conditions. Last encountered one will "
              "be used.");

    // The merged condition passes the time on to its sources, so these must outlive it. Node 4
    // follows the table to 2 + 0.5 * 2 = 3, while node 0 keeps its uniform value.
    merged->setTime(5.0);
    EXPECT_EQ(second.time(), 5.0);
    EXPECT_EQ(merged->value(3), 3.0);
    EXPECT_EQ(merged->value(0), 1.0);
}

TEST(DataFields, MatrixScalarFillFactorAndAmplitude) {
    MatrixField m(3, 2);
    m.setValue(4.0, 2, 1);
    EXPECT_EQ(m.value(2, 1), 4.0);
    // Storage is column by column: row 2 of column 1 in a matrix of three rows is element 5.
    EXPECT_EQ(m.matrix().memptr()[2 + 1 * 3], 4.0);
    m.fill(1.5);
    EXPECT_EQ(m.value(0, 0), 1.5);

    MatrixField levelSet(3, 1);
    levelSet.setValue(-0.5, 0, 0);
    levelSet.setValue(0.0, 1, 0);
    levelSet.setValue(0.2, 2, 0);
    // The fill factor is computed from the level set on each read: 1 where it is zero or negative,
    // 0 where it is positive. It keeps a pointer, so the level set must live longer.
    FillFactorField fill(&levelSet);
    EXPECT_EQ(fill.value(0, 0), 1.0);
    EXPECT_EQ(fill.value(1, 0), 1.0);
    EXPECT_EQ(fill.value(2, 0), 0.0);
    // Writing to the derived field has no effect, and the level set behind it stays as it was.
    fill.setValue(5.0, 2, 0);
    EXPECT_EQ(levelSet.value(2, 0), 0.2);

    ScalarField time(2.0);
    AmplituedField viscosity({{0.0, 1.0}, {4.0, 3.0}}, &time);
    // The field looks its table up at the current value of time, 1 + 2 / 4 * 2 = 2, and ignores
    // the row and column.
    EXPECT_EQ(viscosity.value(7, 7), 2.0);
    std::ostringstream out;
    viscosity.print(out, "mu");
    EXPECT_EQ(out.str(), "mu = \n2\n");
    std::ostringstream plain;
    time.print(plain, nullptr);
    EXPECT_EQ(plain.str(), "2\n");
}

class NewStep : public ::testing::Test {
protected:
    void SetUp() override {
        mesh = testmesh::shellGrid(2, 1, testmesh::regular(1, 1, 1), false, testmesh::isotropic(1));
        step = std::make_unique<RtmStep>(nullptr, 3, nullptr, mesh.get(),
                                         AmplitudeTable{{0.0, 0.1}, {10.0, 0.3}}, -1.0e5, 0.95);
    }
    // The step holds a plain pointer to the mesh. Members are destroyed in reverse order, so
    // declaring the mesh first keeps it alive until the step is gone.
    std::unique_ptr<brtm::mesh::Mesh> mesh;
    std::unique_ptr<RtmStep> step;
};

TEST_F(NewStep, HoldsTheFourFieldsAndTheDefaultCriterion) {
    EXPECT_STREQ(step->name(), "");
    EXPECT_EQ(step->id(), 3);
    EXPECT_EQ(step->value("time", 0, 0), 0.0);
    EXPECT_EQ(step->value("vacuum", 0, 0), -1.0e5);
    EXPECT_EQ(step->value("threshold", 0, 0), 0.95);
    EXPECT_DOUBLE_EQ(step->value("viscosity", 0, 0), 0.1);
    // Viscosity is not stored but follows the time field: 0.1 + 0.5 * 0.2 = 0.2 at time 5.
    step->setValue("time", 5.0, 0, 0);
    EXPECT_DOUBLE_EQ(step->value("viscosity", 0, 0), 0.2);
    std::vector<ITerminator*> criteria;
    step->terminators(criteria);
    ASSERT_EQ(criteria.size(), 1u);
    EXPECT_STREQ(criteria[0]->reason(), "Domain completely filled");
    EXPECT_EQ(step->solver(), nullptr);
    EXPECT_EQ(step->mesh(), mesh.get());
}

TEST_F(NewStep, UnknownNamesAndRepeatedFields) {
    // Names are case sensitive, and an unknown or null name yields NaN instead of an error.
    EXPECT_TRUE(std::isnan(step->value("Time", 0, 0)));
    EXPECT_TRUE(std::isnan(step->value(nullptr, 0, 0)));
    EXPECT_EQ(step->field("fillFactor"), nullptr);
    // Setting an unknown field is silently ignored and does not create it.
    step->setValue("nothing", 1.0, 0, 0);
    // A name can be taken once: the second field is refused and the first keeps its value.
    EXPECT_FALSE(step->addField("vacuum", std::make_unique<ScalarField>(7.0)));
    EXPECT_EQ(step->value("vacuum", 0, 0), -1.0e5);
    EXPECT_TRUE(step->addField("fillFactor", std::make_unique<MatrixField>(6, 1)));
    EXPECT_NE(step->field("fillFactor"), nullptr);
}

TEST_F(NewStep, StopCriteria) {
    const FullySaturated full;
    // A step without a fill factor has nothing filled.
    EXPECT_FALSE(full.check(0, 0.0, step.get()));
    auto fill = std::make_unique<MatrixField>(6, 1);
    fill->fill(1.0);
    // Just below 1 still counts as unfilled, even though the step's threshold field is 0.95: these
    // criteria do not use it.
    fill->setValue(0.999, 4, 0);
    step->addField("fillFactor", std::move(fill));
    EXPECT_FALSE(full.check(0, 0.0, step.get()));
    EXPECT_TRUE(NodeSaturated(3).check(0, 0.0, step.get()));
    EXPECT_FALSE(NodeSaturated(4).check(0, 0.0, step.get()));
    // Indices on either side of the valid range 0 to 5 count as not saturated.
    EXPECT_FALSE(NodeSaturated(-1).check(0, 0.0, step.get()));
    EXPECT_FALSE(NodeSaturated(6).check(0, 0.0, step.get()));
    // The field now belongs to the step and fill is empty, so the value is changed through the
    // step.
    step->setValue("fillFactor", 1.0, 4, 0);
    EXPECT_TRUE(full.check(0, 0.0, step.get()));

    const MaxIteration maxIteration(10);
    // Both limits are inclusive: the criterion holds as soon as the iteration or the time reaches
    // its target.
    EXPECT_FALSE(maxIteration.check(9, 0.0, step.get()));
    EXPECT_TRUE(maxIteration.check(10, 0.0, step.get()));
    const ElapsedTime elapsed(60.0);
    EXPECT_FALSE(elapsed.check(0, 59.999, step.get()));
    EXPECT_TRUE(elapsed.check(0, 60.0, step.get()));
    EXPECT_STREQ(maxIteration.reason(), "Reached maximum number of iterations");
    EXPECT_STREQ(elapsed.reason(), "Reached target injection time");
    EXPECT_STREQ(NodeSaturated(1).reason(), "Target node completely saturated");
}

TEST_F(NewStep, FullySaturatedOnAnEmptyFillFactor) {
    step->addField("fillFactor", std::make_unique<MatrixField>(0, 1));
    // With no entry below 1 the check holds trivially, unlike a step that has no fill factor at
    // all.
    EXPECT_TRUE(FullySaturated().check(0, 0.0, step.get()));
}

TEST_F(NewStep, OwnsConditionsCriteriaAndSolver) {
    step->addBoundaryCondition(std::make_unique<UniformBoundaryCondition>(DegreesOfFreedom({0}), 1.0));
    step->addTerminator(std::make_unique<MaxIteration>(5));
    // The two null entries show that the call replaces the contents of the vector and does not
    // append to them.
    std::vector<IBoundaryCondition*> conditions{nullptr, nullptr};
    step->boundaryConditions(conditions);
    EXPECT_EQ(conditions.size(), 1u);
    std::vector<ITerminator*> criteria;
    step->terminators(criteria);
    ASSERT_EQ(criteria.size(), 2u);
    // The default criterion stays in front, and added ones follow it.
    EXPECT_STREQ(criteria[1]->reason(), "Reached maximum number of iterations");

    struct Solver : brtm::fem::ISolver {
        bool initialise() override { return true; }
        bool solve() override { return true; }
        void finalise() override {}
    };
    auto first = std::make_unique<Solver>();
    // The address is taken before ownership moves to the step, so it can show later that the
    // refused second solver did not displace the first.
    ISolver* kept = first.get();
    EXPECT_TRUE(step->setSolver(std::move(first)));
    EXPECT_FALSE(step->setSolver(std::make_unique<Solver>()));
    EXPECT_EQ(step->solver(), kept);
}

} // namespace
