// Building large and deep commands: how often a growing command reallocates its lists (counted with
// a replaced global operator new), that a failed allocation leaves a command as it was, and that
// deep chains of nested commands are copied and destroyed without exhausting the stack.
#include "TestBytes.h"

#include <krParser/krParser.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Allocations of the calling thread while counting is on: how many were at least a given size, and
// which one of them fails (0: none).
struct AllocationProbe {
    bool counting = false;
    size_t largeFrom = 0;
    size_t large = 0;
    size_t calls = 0;
    size_t failAt = 0;
};
thread_local AllocationProbe probe;

void* allocate(std::size_t size) {
    if (probe.counting) {
        if (++probe.calls == probe.failAt)
            throw std::bad_alloc();
        if (size >= probe.largeFrom)
            ++probe.large;
    }
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void* allocateOrNull(std::size_t size) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

using parsertest::CommandPtr;

namespace {

// Counts the allocations of at least largeFrom bytes made by the calls.
template <class Calls> size_t largeAllocations(size_t largeFrom, Calls calls) {
    probe = AllocationProbe{true, largeFrom, 0, 0, 0};
    calls();
    probe.counting = false;
    return probe.large;
}

// A list of n pointers that grew one element at a time would have been allocated n times; growing
// by a factor keeps it to a few dozen. Map nodes and the properties themselves are smaller than
// the threshold.
constexpr size_t ENTRIES = 20000;
constexpr size_t LIST_SIZE = 512 * sizeof(void*);

TEST(CommandGrowth, ManyPropertiesReallocateTheListRarely) {
    CommandPtr command(newCommand("K", nullptr));
    std::vector<IProperty*> properties;
    for (size_t i = 0; i < ENTRIES; ++i)
        properties.push_back(newInt32Property("p", static_cast<int32_t>(i)));
    const size_t reallocations = largeAllocations(LIST_SIZE, [&] {
        for (IProperty* property : properties)
            ASSERT_TRUE(command->addProperty(property));
    });
    EXPECT_LT(reallocations, 40u);
    ASSERT_EQ(command->propertyCount(), ENTRIES);
    EXPECT_EQ(command->propertyAt(ENTRIES - 1), properties.back());
    EXPECT_EQ(command->property("P", ENTRIES - 1, false), properties.back());
}

TEST(CommandGrowth, ManyChildrenReallocateTheListRarely) {
    CommandPtr command(newCommand("K", nullptr));
    std::vector<ICommand*> children;
    for (size_t i = 0; i < ENTRIES; ++i)
        children.push_back(newCommand("c", nullptr));
    const size_t reallocations = largeAllocations(LIST_SIZE, [&] {
        for (ICommand* child : children)
            ASSERT_TRUE(command->addChild(child));
    });
    EXPECT_LT(reallocations, 40u);
    ASSERT_EQ(command->childCount(), ENTRIES);
    EXPECT_EQ(command->child("C", ENTRIES - 1, false), children.back());
}

// Runs the call with its n-th allocation failing, for n = 1, 2, ... until the call needs fewer;
// after each failure the check must find the command as it was. The last run adds for real.
template <class Call, class Check> void failEachAllocation(Call call, Check check) {
    for (size_t failAt = 1;; ++failAt) {
        probe = AllocationProbe{true, 0, 0, 0, failAt};
        const bool added = call();
        const bool failed = probe.calls >= failAt;
        probe.counting = false;
        if (!failed) {
            EXPECT_TRUE(added);
            return;
        }
        EXPECT_FALSE(added);
        check();
    }
}

TEST(CommandGrowth, AFailedAllocationLeavesTheCommandAsItWas) {
    CommandPtr command(newCommand("K", nullptr));
    // Enough entries that some additions grow the lists and some do not.
    for (int32_t i = 0; i < 40; ++i) {
        const size_t count = static_cast<size_t>(i);
        parsertest::PropertyPtr property(newInt32Property("p", i));
        failEachAllocation([&] { return command->addProperty(property.get()); },
                           [&] {
                               EXPECT_EQ(command->propertyCount(), count);
                               EXPECT_EQ(command->property("p", count, true), nullptr);
                               EXPECT_EQ(command->property("P", count, false), nullptr);
                           });
        property.release();
        CommandPtr child(newCommand("c", nullptr));
        failEachAllocation([&] { return command->addChild(child.get()); },
                           [&] {
                               EXPECT_EQ(command->childCount(), count);
                               EXPECT_EQ(command->child("c", count, true), nullptr);
                               EXPECT_EQ(command->child("C", count, false), nullptr);
                               EXPECT_EQ(child->parent(), nullptr);
                           });
        child.release();
    }
    ASSERT_EQ(command->propertyCount(), 40u);
    EXPECT_EQ(*static_cast<const int32_t*>(command->property("p", 39, true)->value(0)), 39);
    EXPECT_EQ(command->childAt(39), command->child("c", 39, true));
}

// A chain built through the interface is not bounded by the readers' nesting limit.
ICommand* chain(size_t depth) {
    ICommand* root = newCommand("level", nullptr);
    ICommand* last = root;
    for (size_t i = 1; i < depth; ++i) {
        ICommand* next = newCommand("level", nullptr);
        last->addChild(next);
        last = next;
    }
    return root;
}

TEST(CommandGrowth, AChainOfAMillionCommandsIsDestroyed) {
    CommandPtr root(chain(1000000));
    const ICommand* deepest = root.get();
    size_t depth = 1;
    while (deepest->childCount() == 1) {
        deepest = deepest->childAt(0);
        ++depth;
    }
    EXPECT_EQ(depth, 1000000u);
    root.reset();

    // A subtree that was removed from the chain stays whole when the rest goes.
    CommandPtr other(chain(1000));
    ICommand* middle = other->childAt(0)->childAt(0);
    ASSERT_TRUE(other->childAt(0)->removeChild(middle));
    CommandPtr kept(middle);
    other.reset();
    EXPECT_EQ(kept->childAt(0)->childAt(0)->childCount(), 1u);
}

TEST(CommandGrowth, ADeepChainIsCopied) {
    CommandPtr source(chain(300000));
    source->childAt(0)->addProperty(newInt32Property("n", 7));
    CommandPtr copy(source->clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(*static_cast<const int32_t*>(copy->childAt(0)->property("n", 0, true)->value(0)), 7);
    const ICommand* original = source.get();
    const ICommand* copied = copy.get();
    size_t depth = 1;
    while (copied->childCount() == 1) {
        original = original->childAt(0);
        copied = copied->childAt(0);
        ASSERT_NE(copied, original);
        ASSERT_EQ(copied->parent()->childAt(0), copied);
        ++depth;
    }
    EXPECT_EQ(depth, 300000u);
    EXPECT_EQ(original->childCount(), 0u);
}

} // namespace
