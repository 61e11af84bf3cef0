// Tests of the command record: lookups with and without regard to case, duplicates, ownership of
// children and properties, and deep copies.
#include "TestBytes.h"

#include <krParser/krParser.h>

#include <gtest/gtest.h>

using parsertest::CommandPtr;
using parsertest::PropertyPtr;

namespace {

TEST(Command, FindsPropertiesWithOrWithoutRegardToCase) {
    CommandPtr command(newCommand("K", nullptr));
    // The raw pointer stays usable after addProperty, because the command holds this very object
    // and not a copy. The lookups below therefore compare addresses.
    IProperty* name = newInt32Property("Name", 1);
    ASSERT_TRUE(command->addProperty(name));
    EXPECT_EQ(command->property("NAME", 0, false), name);
    EXPECT_EQ(command->property("name", 0, false), name);
    // True as the third argument asks for the exact case, so "NAME" no longer matches "Name".
    EXPECT_EQ(command->property("NAME", 0, true), nullptr);
    EXPECT_EQ(command->property("Name", 0, true), name);
}

TEST(Command, DuplicateNamesCountInInsertionOrder) {
    CommandPtr command(newCommand("K", nullptr));
    IProperty* first = newInt32Property("p", 1);
    IProperty* other = newInt32Property("q", 9);
    // The index counts matches, not positions. Without regard to case "P" is match 1 for "p"
    // although it stands at position 2, behind "q".
    IProperty* second = newInt32Property("P", 2);
    command->addProperty(first);
    command->addProperty(other);
    command->addProperty(second);
    EXPECT_EQ(command->property("p", 0, false), first);
    EXPECT_EQ(command->property("p", 1, false), second);
    EXPECT_EQ(command->property("p", 2, false), nullptr);
    // With exact case only the first property matches "p", so there is no match 1.
    EXPECT_EQ(command->property("p", 1, true), nullptr);
    EXPECT_EQ(command->propertyAt(1), other);
    EXPECT_EQ(command->propertyAt(3), nullptr);
}

TEST(Command, ChildrenByKindAndPosition) {
    CommandPtr root(newCommand("root", nullptr));
    // The child without a kind sits between the two others, so that position and match number
    // differ: a2 is at position 2 but is match 1 for "a".
    ICommand* unnamed = newCommand(nullptr, nullptr);
    ICommand* a1 = newCommand("A", "x");
    ICommand* a2 = newCommand("a", "y");
    ASSERT_TRUE(root->addChild(a1));
    ASSERT_TRUE(root->addChild(unnamed));
    ASSERT_TRUE(root->addChild(a2));
    EXPECT_EQ(root->childCount(), 3u);
    EXPECT_EQ(root->childAt(1), unnamed);
    EXPECT_EQ(root->childAt(3), nullptr);
    EXPECT_EQ(root->child("a", 0, false), a1);
    EXPECT_EQ(root->child("a", 1, false), a2);
    // Exact case passes over a1, whose kind is "A", which makes a2 match 0.
    EXPECT_EQ(root->child("a", 0, true), a2);
    // A null kind is a search term of its own: it finds the child that has no kind and doesn't
    // stand for any kind.
    EXPECT_EQ(root->child(nullptr, 0, false), unnamed);
    EXPECT_EQ(root->child(nullptr, 0, true), unnamed);
    EXPECT_EQ(root->child(nullptr, 1, true), nullptr);
    EXPECT_EQ(a1->parent(), root.get());
    EXPECT_EQ(unnamed->kind(), nullptr);
    EXPECT_EQ(unnamed->subkind(), nullptr);
}

TEST(Command, AChildWithAParentIsRefusedEverywhere) {
    CommandPtr root(newCommand("root", nullptr));
    CommandPtr other(newCommand("other", nullptr));
    ICommand* child = newCommand("c", nullptr);
    ASSERT_TRUE(root->addChild(child));
    // The child already has a parent, so even the same parent refuses it. A second entry would
    // give one object two owners. The counts below show that a refused call changes nothing.
    EXPECT_FALSE(root->addChild(child));
    EXPECT_FALSE(other->addChild(child));
    EXPECT_EQ(root->childCount(), 1u);
    EXPECT_EQ(other->childCount(), 0u);
    EXPECT_FALSE(root->addChild(nullptr));
    EXPECT_FALSE(root->addProperty(nullptr));
}

TEST(Command, ACommandCannotBecomeItsOwnDescendant) {
    CommandPtr root(newCommand("root", nullptr));
    ICommand* child = newCommand("c", nullptr);
    ASSERT_TRUE(root->addChild(child));
    // The root has no parent, so the rule about children with a parent can't explain these two
    // refusals. They come from the check that a command is not added to itself or below itself,
    // which would close a loop of owners.
    EXPECT_FALSE(root->addChild(root.get()));
    EXPECT_FALSE(child->addChild(root.get()));
    EXPECT_EQ(child->childCount(), 0u);
}

TEST(Command, RemovedChildGoesBackToTheCallerAndKeepsItsParentLink) {
    CommandPtr root(newCommand("root", nullptr));
    CommandPtr other(newCommand("other", nullptr));
    ICommand* first = newCommand("c", nullptr);
    ICommand* second = newCommand("C", nullptr);
    root->addChild(first);
    root->addChild(second);
    ASSERT_TRUE(root->removeChild(first));
    // Removal ends the ownership by root, so the test must release the child itself. Being
    // declared after root, this pointer is destroyed first, while the kept parent link still
    // points to a living command.
    CommandPtr removed(first);
    EXPECT_FALSE(root->removeChild(first));
    EXPECT_EQ(root->childCount(), 1u);
    // Only "C" is left. It becomes match 0 without regard to case, while the exact search for "c"
    // finds nothing.
    EXPECT_EQ(root->child("c", 0, false), second);
    EXPECT_EQ(root->child("c", 0, true), nullptr);
    EXPECT_EQ(removed->parent(), root.get());
    // The parent link that is still set blocks both ways to a new parent, addChild and setParent.
    EXPECT_FALSE(other->addChild(removed.get()));
    EXPECT_FALSE(removed->setParent(other.get()));
}

TEST(Command, RemovedPropertyGoesBackToTheCaller) {
    CommandPtr command(newCommand("K", nullptr));
    IProperty* first = newInt32Property("p", 1);
    IProperty* second = newInt32Property("p", 2);
    command->addProperty(first);
    command->addProperty(second);
    ASSERT_TRUE(command->removeProperty(first));
    // After removal the property belongs to the caller again, so it is put under a pointer that
    // releases it.
    PropertyPtr removed(first);
    EXPECT_FALSE(command->removeProperty(first));
    EXPECT_FALSE(command->removeProperty(nullptr));
    EXPECT_EQ(command->propertyCount(), 1u);
    // The second "p" moves up to match 0 and to position 0, so indexes kept from before a removal
    // are no longer valid.
    EXPECT_EQ(command->property("p", 0, true), second);
    EXPECT_EQ(command->property("P", 0, false), second);
    EXPECT_EQ(command->propertyAt(0), second);
}

TEST(Command, CloneIsAnIndependentTree) {
    CommandPtr source(newCommand("root", "sub"));
    source->addProperty(newStringProperty("s", "text"));
    ICommand* child = newCommand("child", nullptr);
    child->addProperty(newInt32Property("n", 5));
    // Three levels are built so that a copy of only the direct children would be noticed.
    ICommand* grandchild = newCommand("grandchild", "g");
    child->addChild(grandchild);
    source->addChild(child);

    CommandPtr copy(source->clone());
    ASSERT_TRUE(copy);
    // The copy is a root of its own, while the children inside it point to their copied parent and
    // not to the source.
    EXPECT_EQ(copy->parent(), nullptr);
    EXPECT_STREQ(copy->kind(), "root");
    EXPECT_STREQ(copy->subkind(), "sub");
    ICommand* copiedChild = copy->child("CHILD", 0, false);
    ASSERT_NE(copiedChild, nullptr);
    EXPECT_NE(copiedChild, child);
    EXPECT_EQ(copiedChild->parent(), copy.get());
    EXPECT_EQ(*static_cast<const int32_t*>(copiedChild->property("n", 0, true)->value(0)), 5);
    EXPECT_STREQ(copiedChild->childAt(0)->subkind(), "g");

    // Destroys the whole copy before the source is read again. If the two shared a text or a
    // child, the source would now point to released memory.
    copy.reset();
    EXPECT_STREQ(static_cast<const char*>(source->property("s", 0, true)->value(0)), "text");
    EXPECT_EQ(source->childAt(0)->childAt(0), grandchild);
}

TEST(Command, LibraryIdentification) {
    EXPECT_STREQ(krLibVersion(), "3.02.0");
    // The build id is checked by form only, eight hexadecimal digits, since its value may differ
    // from build to build.
    const std::string id = krBuildId();
    EXPECT_EQ(id.size(), 8u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdefABCDEF"), std::string::npos);
    // Nothing is expected of this call except that it returns.
    krExplore();
}

} // namespace
