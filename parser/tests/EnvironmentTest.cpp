// The environment: applying commands, groups by kind and subkind, the overwrite lock, printing,
// environments from files, and concurrent use from several threads.
#include "TestBytes.h"

#include <krParser/krParser.h>
#include <testkit/Files.h>
#include <testkit/TempDir.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using parsertest::CommandPtr;
using parsertest::PropertyPtr;

namespace {

using EnvironmentPtr = std::unique_ptr<sys::IEnvironment>;

// A null command is a valid source and gives an environment without variables.
EnvironmentPtr emptyEnvironment() {
    return EnvironmentPtr(newEnvironmentFromCmd(nullptr));
}

std::string textOf(const IProperty* property) {
    return property ? static_cast<const char*>(property->value(0)) : "<none>";
}

// The property must exist and hold a 32-bit integer. Nothing is checked here, so tests use it
// where the variable is known to be set.
int32_t intOf(const IProperty* property) {
    return *static_cast<const int32_t*>(property->value(0));
}

// The properties pass to the command, which releases them, so callers can create them directly in
// the braces. The command itself stays with the caller, as apply() only reads from it.
CommandPtr commandWith(const char* kind, const char* subkind, std::vector<IProperty*> properties) {
    CommandPtr command(newCommand(kind, subkind));
    for (IProperty* p : properties)
        command->addProperty(p);
    return command;
}

std::string printed(sys::IEnvironment& environment) {
    std::ostringstream out;
    environment.print(&out);
    return out.str();
}

// Comes before the variables in the printed text, so the expected output of a print starts with
// it.
const std::string BANNER = "***\n***\n*** KERNO LOCAL ENVIRONMENT: \n***\n***\n";

TEST(Environment, SetCommandPutsVariablesAtRootLevel) {
    EnvironmentPtr env = emptyEnvironment();
    ASSERT_TRUE(env);
    CommandPtr set =
        commandWith("ENVIRONMENT_SET", nullptr, {newStringProperty("a", "1"), newInt32Property("b", 2)});
    EXPECT_TRUE(env->apply(set.get()));
    EXPECT_EQ(textOf(env->getValue("a", nullptr, nullptr)), "1");
    EXPECT_EQ(textOf(env->getValue("A", nullptr, nullptr)), "1");
    EXPECT_EQ(intOf(env->getValue("b", nullptr, nullptr)), 2);
    // SET names an action and not a group: its variables go to the root level, which is addressed
    // by a null kind, and no group called "SET" appears.
    EXPECT_EQ(env->getValue("a", "SET", nullptr), nullptr);
}

TEST(Environment, OnlyTheCharactersAfterTheTwelfthCount) {
    EnvironmentPtr env = emptyEnvironment();
    // The kind is exactly 12 characters long, so nothing is left after the prefix to say what to
    // do, and the command is refused without storing "a".
    CommandPtr twelve = commandWith("ENVIRONMENT_", nullptr, {newInt32Property("a", 1)});
    EXPECT_FALSE(env->apply(twelve.get()));
    EXPECT_EQ(env->getValue("a", nullptr, nullptr), nullptr);
    // The first 12 characters are skipped without being compared. What remains is "set", which is
    // matched without regard to case and works like ENVIRONMENT_SET.
    CommandPtr anyPrefix = commandWith("xxxxxxxxxxxxset", nullptr, {newInt32Property("a", 1)});
    EXPECT_TRUE(env->apply(anyPrefix.get()));
    EXPECT_EQ(intOf(env->getValue("a", nullptr, nullptr)), 1);
    CommandPtr noKind = commandWith(nullptr, nullptr, {newInt32Property("c", 1)});
    EXPECT_FALSE(env->apply(noKind.get()));
    EXPECT_FALSE(env->apply(nullptr));
}

TEST(Environment, GroupsByKindAndSubkind) {
    EnvironmentPtr env = emptyEnvironment();
    // Both commands use the kind PATHS and the same variable name "p", so only the subkind keeps
    // the two values apart.
    CommandPtr x = commandWith("ENVIRONMENT_PATHS", "x", {newStringProperty("p", "in x")});
    CommandPtr y =
        commandWith("ENVIRONMENT_PATHS", "y", {newStringProperty("p", "in y"), newStringProperty("q", "q")});
    EXPECT_TRUE(env->apply(x.get()));
    EXPECT_TRUE(env->apply(y.get()));
    EXPECT_EQ(textOf(env->getValue("p", "paths", "X")), "in x");
    EXPECT_EQ(textOf(env->getValue("p", "PATHS", "y")), "in y");
    // A null subkind takes the first PATHS group that was added, here x. The search doesn't go on
    // to y, which is why "q" is not found below.
    EXPECT_EQ(textOf(env->getValue("p", "PATHS", nullptr)), "in x");
    EXPECT_EQ(env->getValue("q", "PATHS", nullptr), nullptr) << "only the first group is searched";
    EXPECT_EQ(env->getValue("p", "PATHS", "z"), nullptr);
    // A null kind means the root level and not any group, so a variable that exists only in groups
    // is not found.
    EXPECT_EQ(env->getValue("p", nullptr, nullptr), nullptr);
}

TEST(Environment, OnlyScalarsAndNonEmptyTextsAreStored) {
    EnvironmentPtr env = emptyEnvironment();
    const int32_t values[] = {1};
    PropertyPtr emptyText(newStringProperty("e", ""));
    // A set is refused even with a single element: the kind of the property decides, not the
    // number of values.
    PropertyPtr set(newInt32SetProperty("s", 1, values));
    PropertyPtr value(newDoubleProperty("d", 0.5));
    EXPECT_FALSE(env->setValue(emptyText.get(), nullptr, nullptr));
    EXPECT_FALSE(env->setValue(set.get(), nullptr, nullptr));
    EXPECT_FALSE(env->setValue(nullptr, nullptr, nullptr));
    EXPECT_TRUE(env->setValue(value.get(), nullptr, nullptr));
    // The caller still owns the property it passed in, so the environment must hold another object
    // or both would release the same one.
    EXPECT_NE(env->getValue("d", nullptr, nullptr), value.get()) << "the environment keeps a copy";
}

TEST(Environment, OverwriteLockKeepsExistingValues) {
    EnvironmentPtr env = emptyEnvironment();
    PropertyPtr first(newInt32Property("n", 1));
    PropertyPtr second(newInt32Property("n", 2));
    PropertyPtr other(newInt32Property("m", 3));
    ASSERT_TRUE(env->setValue(first.get(), nullptr, nullptr));
    // The lock protects only variables that already exist. "n" stays 1 when 2 is offered, while
    // the new variable "m" is still accepted.
    env->setOverwriteLocked(true);
    EXPECT_TRUE(env->isOverwriteLocked());
    EXPECT_FALSE(env->setValue(second.get(), nullptr, nullptr));
    EXPECT_EQ(intOf(env->getValue("n", nullptr, nullptr)), 1);
    EXPECT_TRUE(env->setValue(other.get(), nullptr, nullptr));
    env->setOverwriteLocked(false);
    // The same call that was refused under the lock now succeeds, so the refusal left nothing
    // behind that blocks later changes.
    EXPECT_TRUE(env->setValue(second.get(), nullptr, nullptr));
    EXPECT_EQ(intOf(env->getValue("n", nullptr, nullptr)), 2);
}

TEST(Environment, AValueOfAnotherKindIsRefused) {
    EnvironmentPtr env = emptyEnvironment();
    PropertyPtr number(newInt32Property("n", 7));
    PropertyPtr text(newStringProperty("n", "seven"));
    // The kind must be the same and not merely convertible: 8 would fit into 32 bits, yet a 64-bit
    // property can't replace a 32-bit one. The variable keeps its first kind and the value 7.
    PropertyPtr wide(newInt64Property("n", 8));
    ASSERT_TRUE(env->setValue(number.get(), nullptr, nullptr));
    EXPECT_FALSE(env->setValue(text.get(), nullptr, nullptr));
    EXPECT_FALSE(env->setValue(wide.get(), nullptr, nullptr));
    EXPECT_EQ(intOf(env->getValue("n", nullptr, nullptr)), 7);
}

TEST(Environment, ReplacedVariableKeepsItsPlaceInPrint) {
    EnvironmentPtr env = emptyEnvironment();
    CommandPtr set =
        commandWith("ENVIRONMENT_SET", nullptr,
                    {newInt32Property("n", 1), newStringProperty("s", "text"), newBoolProperty("b", true)});
    env->apply(set.get());
    // "N" meets the existing "n" without regard to case. The variable keeps its first spelling and
    // its first place, and only the value changes from 1 to 5.
    PropertyPtr again(newInt32Property("N", 5));
    EXPECT_TRUE(env->setValue(again.get(), nullptr, nullptr));
    // This group has no subkind and prints as "(none)". The next one has the same kind with
    // subkind x and forms a group of its own.
    CommandPtr group = commandWith("ENVIRONMENT_PATHS", nullptr, {newDoubleProperty("d", 2.5)});
    env->apply(group.get());
    CommandPtr named = commandWith("ENVIRONMENT_PATHS", "x", {newInt64Property("l", -4)});
    env->apply(named.get());
    // Compared as one text, so order, tabs and number format all count. Root variables come first
    // with three tabs before the value, and group lines carry kind, subkind and name before a
    // single tab. A bool prints as 1.
    EXPECT_EQ(printed(*env), BANNER + "\tn\t\t\t5\n"
                                      "\ts\t\t\ttext\n"
                                      "\tb\t\t\t1\n"
                                      "\tPATHS (none) d\t2.5\n"
                                      "\tPATHS x l\t-4\n");
}

TEST(Environment, BuiltFromTheChildrenOfACommand) {
    CommandPtr source(newCommand("root", nullptr));
    // Only the children are applied as commands. Properties of the outer command itself don't
    // become variables.
    source->addProperty(newInt32Property("ignored", 1));
    ICommand* set = newCommand("ENVIRONMENT_SET", nullptr);
    set->addProperty(newStringProperty("installPath", "/opt/rtm/"));
    source->addChild(set);
    // "SHORT" has 5 characters, fewer than the 12 that are skipped, so this child can't be
    // applied. Its variable is lost, but the environment is still built from the other child.
    ICommand* tooShort = newCommand("SHORT", nullptr);
    tooShort->addProperty(newInt32Property("lost", 1));
    source->addChild(tooShort);
    EnvironmentPtr env(newEnvironmentFromCmd(source.get()));
    ASSERT_TRUE(env);
    EXPECT_EQ(textOf(env->getValue("installPath", nullptr, nullptr)), "/opt/rtm/");
    EXPECT_EQ(env->getValue("ignored", nullptr, nullptr), nullptr);
    EXPECT_EQ(env->getValue("lost", nullptr, nullptr), nullptr);
}

// What the solver does at start-up: an empty environment, then its own ENVIRONMENT_SET command.
TEST(Environment, SolverStartUpVariables) {
    EnvironmentPtr env(newEnvironmentFromCmd(nullptr));
    CommandPtr set(newCommand("ENVIRONMENT_SET", nullptr));
    set->addProperty(newStringProperty("installPath", "/opt/brio/"));
    set->addProperty(newStringProperty("projectDir", "/home/user/job/"));
    set->addProperty(newStringProperty("scratchDir", "/home/user/job/"));
    ASSERT_TRUE(env->apply(set.get()));
    // The command is destroyed before the values are read, which shows that the environment keeps
    // its own copies and doesn't point into the command.
    set.reset();
    EXPECT_EQ(textOf(env->getValue("installPath", nullptr, nullptr)), "/opt/brio/");
    EXPECT_EQ(textOf(env->getValue("projectDir", nullptr, nullptr)), "/home/user/job/");
    EXPECT_EQ(textOf(env->getValue("SCRATCHDIR", nullptr, nullptr)), "/home/user/job/");
}

TEST(Environment, FromFiles) {
    testkit::TempDir dir;
    const std::string path = dir.file("env.txt");
    // The file holds a comment line, a SET command for the root level and a group command with a
    // subkind, in the same notation as the flat ASCII command text.
    testkit::writeFile(path,
                       "' the job's environment\n"
                       ".ENVIRONMENT_SET()  {\n\tscratchDir,string,\"/tmp/scratch/\"\n\tthreads,int,4\n}\n\n"
                       ".ENVIRONMENT_PATHS(\"x\")  {\n\tp,string,\"in x\"\n}\n");
    EnvironmentPtr env(newEnvironmentFromFile(path.c_str()));
    ASSERT_TRUE(env);
    EXPECT_EQ(textOf(env->getValue("scratchDir", nullptr, nullptr)), "/tmp/scratch/");
    EXPECT_EQ(intOf(env->getValue("threads", nullptr, nullptr)), 4);
    EXPECT_EQ(textOf(env->getValue("p", "PATHS", "x")), "in x");

    // The second way in: the commands of the file are applied to an environment that already
    // exists and belongs to the caller.
    EnvironmentPtr other = emptyEnvironment();
    EXPECT_TRUE(addEnvironmentFromFile(path.c_str(), other.get()));
    EXPECT_EQ(intOf(other->getValue("threads", nullptr, nullptr)), 4);

    const std::string shortKind = dir.file("short.txt");
    // The first command has a kind that is too short and fails, the second is valid. The result is
    // false because one of them failed, yet b is 2, so false doesn't mean that nothing was
    // changed.
    testkit::writeFile(shortKind, ".SHORT()  {\n\ta,int,1\n}\n\n.ENVIRONMENT_SET()  {\n\tb,int,2\n}\n");
    EXPECT_FALSE(addEnvironmentFromFile(shortKind.c_str(), other.get()));
    EXPECT_EQ(intOf(other->getValue("b", nullptr, nullptr)), 2)
        << "a failing command does not stop the others";

    // A directory opens for reading on Linux, but holds no environment.
    EXPECT_EQ(newEnvironmentFromFile(dir.path().c_str()), nullptr);
    EXPECT_FALSE(addEnvironmentFromFile(dir.path().c_str(), other.get()));

    // A path without a file and a null path are both reported through the result, null or false.
    const std::string missing = dir.file("missing.txt");
    EXPECT_EQ(newEnvironmentFromFile(missing.c_str()), nullptr);
    EXPECT_EQ(newEnvironmentFromFile(nullptr), nullptr);
    EXPECT_FALSE(addEnvironmentFromFile(missing.c_str(), other.get()));
    EXPECT_FALSE(addEnvironmentFromFile(path.c_str(), nullptr));
}

TEST(Environment, ConcurrentGetAndSet) {
    EnvironmentPtr env = emptyEnvironment();
    constexpr int THREADS = 6;
    constexpr int ROUNDS = 300;
    // The threads only count failures here. The test looks at the sum once all of them have ended.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // The thread number is captured by value, because the loop variable changes while the threads
    // start. Everything else is shared by reference, which works because all threads are joined
    // before these variables go out of scope.
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            // Each thread has a variable that no other thread writes, so its last value can be
            // predicted. The variable "shared" is written by all of them and brings the conflicts.
            const std::string own = "var" + std::to_string(t);
            for (int i = 0; i < ROUNDS; ++i) {
                PropertyPtr mine(newInt32Property(own.c_str(), i));
                PropertyPtr shared(newInt32Property("shared", i));
                // All threads use the same group with one variable each, so the group is created
                // and extended under competition.
                CommandPtr group = commandWith("ENVIRONMENT_GROUP", "g", {newInt32Property(own.c_str(), i)});
                if (!env->setValue(mine.get(), nullptr, nullptr) ||
                    !env->setValue(shared.get(), nullptr, nullptr) || !env->apply(group.get()))
                    ++failures;
                // Only the presence of the variables is checked. The group is asked for as "G"
                // although it was set as "g", since case doesn't matter.
                if (!env->getValue(own.c_str(), nullptr, nullptr) ||
                    !env->getValue(own.c_str(), "GROUP", "G"))
                    ++failures;
                // The lock is already off, so this changes no result, but it writes the flag while
                // other threads use it. Setting it to true would make their setValue calls fail.
                env->setOverwriteLocked(false);
                // Prints in rounds 0, 50, 100, 150, 200 and 250, so each thread walks over the
                // whole environment six times while others change it.
                if (i % 50 == 0) {
                    std::ostringstream out;
                    env->print(&out);
                }
            }
        });
    // All threads must have ended before the final values are read; from here on nothing changes
    // them.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // The last round of each thread stores 299, so any other value means that an update was lost.
    for (int t = 0; t < THREADS; ++t)
        EXPECT_EQ(intOf(env->getValue(("var" + std::to_string(t)).c_str(), nullptr, nullptr)), ROUNDS - 1);
    EXPECT_EQ(intOf(env->getValue("shared", nullptr, nullptr)) >= 0, true);
}

} // namespace
