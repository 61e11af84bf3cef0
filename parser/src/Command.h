// The command record: kind, subkind, a parent link and the owned properties and children, each kept
// in insertion order and in two maps (by name or kind, exact and without regard to case).
#pragma once

#include <krSystem/NoCase.h>

#include <krParser/ICommand.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The exact order of the maps; an absent text orders before every other.
struct ExactLessNullFirst {
    bool operator()(const char* a, const char* b) const {
        if (!a || !b)
            return !a && b;
        return std::strcmp(a, b) < 0;
    }
};

class Command : public virtual ICommand {
public:
    // Both texts are copied; either may be null.
    Command(const char* kind, const char* subkind);
    ~Command() override;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    ICommand* clone() const override;
    const char* kind() const override { return kind_ ? kind_->c_str() : nullptr; }
    const char* subkind() const override { return subkind_ ? subkind_->c_str() : nullptr; }
    ICommand* parent() const override { return parent_; }
    bool setParent(ICommand* parent) override;
    ICommand* childAt(size_t index) const override;
    IProperty* propertyAt(size_t index) const override;
    ICommand* child(const char* kind, size_t index, bool caseSensitive) const override;
    IProperty* property(const char* name, size_t index, bool caseSensitive) const override;
    bool addProperty(IProperty* property) override;
    bool addChild(ICommand* child) override;
    bool removeChild(ICommand* child) override;
    bool removeProperty(IProperty* property) override;
    size_t childCount() const override { return children_.size(); }
    size_t propertyCount() const override { return properties_.size(); }

private:
    template <class T> using NoCaseMap = std::multimap<const char*, T*, sys::NoCaseLessNullFirst>;
    template <class T> using ExactMap = std::multimap<const char*, T*, ExactLessNullFirst>;

    std::optional<std::string> kind_;
    std::optional<std::string> subkind_;
    ICommand* parent_ = nullptr;
    NoCaseMap<IProperty> propertiesByName_;
    NoCaseMap<ICommand> childrenByKind_;
    ExactMap<IProperty> propertiesByExactName_;
    ExactMap<ICommand> childrenByExactKind_;
    std::vector<IProperty*> properties_;
    std::vector<ICommand*> children_;
    // Used only while the tree that holds this command is destroyed.
    Command* nextToDestroy_ = nullptr;
};
