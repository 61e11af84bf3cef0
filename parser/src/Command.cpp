// The command record. Keys of the maps are the texts that the property's name and the child's kind
// return; both stay valid and unchanged while the command holds the object.
#include "Command.h"

#include <krParser/IProperty.h>

#include <algorithm>
#include <memory>
#include <new>

ICommand::~ICommand() = default;
IProperty::~IProperty() = default;

namespace {

std::optional<std::string> copyOf(const char* text) {
    if (!text)
        return std::nullopt;
    return std::string(text);
}

template <class Map, class T> T* nthEqual(const Map& map, const char* key, size_t index) {
    auto [first, last] = map.equal_range(key);
    for (; first != last; ++first, --index)
        if (index == 0)
            return first->second;
    return nullptr;
}

template <class Map, class T> void eraseEntry(Map& map, const char* key, const T* value) {
    auto [first, last] = map.equal_range(key);
    for (; first != last; ++first)
        if (first->second == value) {
            map.erase(first);
            return;
        }
}

// Room for one more entry, so that the append after the map insertions cannot fail. The list grows
// by doubling: n appends then cost O(n), not O(n^2).
template <class T> void reserveOneMore(std::vector<T*>& list) {
    if (list.size() < list.capacity())
        return;
    if (list.size() == list.max_size())
        throw std::bad_alloc();
    list.reserve(list.size() < list.max_size() / 2 ? std::max<size_t>(2 * list.size(), 8) : list.max_size());
}

template <class T> bool eraseFrom(std::vector<T*>& list, const T* value) {
    auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

// Both maps or neither.
template <class NoCaseMap, class ExactMap, class T>
void insertInBoth(NoCaseMap& noCase, ExactMap& exact, const char* key, T* value) {
    auto entry = noCase.emplace(key, value);
    try {
        exact.emplace(key, value);
    } catch (...) {
        noCase.erase(entry);
        throw;
    }
}

// Whether command is root or lies below it. Walks down (through owned children) rather than up
// through parent links, which a removed child keeps even after its former parent is gone.
bool holds(const ICommand* root, const ICommand* command) {
    std::vector<const ICommand*> pending{root};
    while (!pending.empty()) {
        const ICommand* next = pending.back();
        pending.pop_back();
        if (next == command)
            return true;
        for (size_t i = 0; i < next->childCount(); ++i)
            pending.push_back(next->childAt(i));
    }
    return false;
}

} // namespace

Command::Command(const char* kind, const char* subkind) : kind_(copyOf(kind)), subkind_(copyOf(subkind)) {}

Command::~Command() {
    for (IProperty* property : properties_)
        delete property;
    // The whole subtree is taken apart here, in a loop: a destructor per level calling the next would
    // exhaust the stack on a deep chain. Commands of this class wait on a stack linked through
    // nextToDestroy_ (no allocation in a destructor) and are deleted with their children taken away;
    // any other kind of command is deleted as it is.
    Command* pending = nullptr;
    auto takeChildren = [&pending](Command& command) {
        for (ICommand* child : command.children_) {
            if (auto* own = dynamic_cast<Command*>(child)) {
                own->nextToDestroy_ = pending;
                pending = own;
            } else {
                delete child;
            }
        }
        command.children_.clear();
    };
    takeChildren(*this);
    while (pending) {
        Command* next = pending;
        pending = next->nextToDestroy_;
        takeChildren(*next);
        delete next;
    }
}

// Level by level rather than by recursion, as the destructor: a deep chain would exhaust the stack.
// A child of another kind of command is copied by its own clone.
ICommand* Command::clone() const {
    try {
        auto copy = std::make_unique<Command>(kind(), subkind());
        std::vector<std::pair<const Command*, Command*>> pending{{this, copy.get()}};
        while (!pending.empty()) {
            const auto [source, target] = pending.back();
            pending.pop_back();
            for (IProperty* property : source->properties_) {
                std::unique_ptr<IProperty> propertyCopy(property->clone());
                if (!propertyCopy || !target->addProperty(propertyCopy.get()))
                    return nullptr;
                propertyCopy.release();
            }
            for (ICommand* child : source->children_) {
                if (const auto* own = dynamic_cast<const Command*>(child)) {
                    auto childCopy = std::make_unique<Command>(own->kind(), own->subkind());
                    if (!target->addChild(childCopy.get()))
                        return nullptr;
                    pending.emplace_back(own, childCopy.release());
                } else {
                    std::unique_ptr<ICommand> childCopy(child->clone());
                    if (!childCopy || !target->addChild(childCopy.get()))
                        return nullptr;
                    childCopy.release();
                }
            }
        }
        return copy.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool Command::setParent(ICommand* parent) {
    if (parent_)
        return false;
    parent_ = parent;
    return true;
}

ICommand* Command::childAt(size_t index) const {
    return index < children_.size() ? children_[index] : nullptr;
}

IProperty* Command::propertyAt(size_t index) const {
    return index < properties_.size() ? properties_[index] : nullptr;
}

ICommand* Command::child(const char* kind, size_t index, bool caseSensitive) const {
    return caseSensitive ? nthEqual<ExactMap<ICommand>, ICommand>(childrenByExactKind_, kind, index)
                         : nthEqual<NoCaseMap<ICommand>, ICommand>(childrenByKind_, kind, index);
}

IProperty* Command::property(const char* name, size_t index, bool caseSensitive) const {
    return caseSensitive ? nthEqual<ExactMap<IProperty>, IProperty>(propertiesByExactName_, name, index)
                         : nthEqual<NoCaseMap<IProperty>, IProperty>(propertiesByName_, name, index);
}

bool Command::addProperty(IProperty* property) {
    if (!property)
        return false;
    try {
        reserveOneMore(properties_);
        insertInBoth(propertiesByName_, propertiesByExactName_, property->name(), property);
    } catch (const std::bad_alloc&) {
        return false;
    }
    properties_.push_back(property);
    return true;
}

bool Command::addChild(ICommand* child) {
    // A command that holds this one (or is this one) would own itself: refused.
    if (!child || child->parent())
        return false;
    try {
        if (holds(child, this))
            return false;
        reserveOneMore(children_);
        insertInBoth(childrenByKind_, childrenByExactKind_, child->kind(), child);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!child->setParent(this)) {
        eraseEntry(childrenByKind_, child->kind(), child);
        eraseEntry(childrenByExactKind_, child->kind(), child);
        return false;
    }
    children_.push_back(child);
    return true;
}

bool Command::removeProperty(IProperty* property) {
    if (!property || !eraseFrom(properties_, property))
        return false;
    eraseEntry(propertiesByExactName_, property->name(), property);
    eraseEntry(propertiesByName_, property->name(), property);
    return true;
}

bool Command::removeChild(ICommand* child) {
    if (!child || !eraseFrom(children_, child))
        return false;
    eraseEntry(childrenByExactKind_, child->kind(), child);
    eraseEntry(childrenByKind_, child->kind(), child);
    return true;
}
