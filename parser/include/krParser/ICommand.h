// A command record: a kind, a subkind, ordered named properties and ordered child commands, found by
// name or kind with or without regard to case. A command owns its properties and children.
#pragma once

#include <krParser/Export.h>

#include <cstddef>

class IProperty;

class KR_PARSER_API ICommand {
public:
    virtual ~ICommand();
    // Deep copy without a parent, owned by the caller.
    virtual ICommand* clone() const = 0;
    // Either may be null.
    virtual const char* kind() const = 0;
    virtual const char* subkind() const = 0;
    virtual ICommand* parent() const = 0;
    // Sets the parent only when none is set.
    virtual bool setParent(ICommand* parent) = 0;
    virtual ICommand* childAt(size_t index) const = 0;
    virtual IProperty* propertyAt(size_t index) const = 0;
    // The index-th child of that kind (a null kind finds children without a kind), or null.
    virtual ICommand* child(const char* kind, size_t index, bool caseSensitive) const = 0;
    // The index-th property of that name, or null.
    virtual IProperty* property(const char* name, size_t index, bool caseSensitive) const = 0;
    // Takes ownership; false for null.
    virtual bool addProperty(IProperty* property) = 0;
    // Takes ownership and becomes the child's parent; false for null or for a child that has a parent.
    virtual bool addChild(ICommand* child) = 0;
    // Unlinks the child without deleting it; the caller owns it again. The child KEEPS its parent
    // link, so addChild refuses it afterwards on every command, and parent() of it points to this
    // command, which no longer owns it and may be destroyed before it: do not follow that link.
    virtual bool removeChild(ICommand* child) = 0;
    // Unlinks the property without deleting it; the caller owns it again.
    virtual bool removeProperty(IProperty* property) = 0;
    virtual size_t childCount() const = 0;
    virtual size_t propertyCount() const = 0;
};
