// The two text properties: one owned text, or an array of owned texts whose entries may be null.
#pragma once

#include "Property.h"

#include <optional>
#include <string>
#include <vector>

class StringProperty final : public Property {
public:
    // A null text gives an empty text.
    StringProperty(const char* name, const char* value);

    IProperty* clone() const override;
    size_t count() const override { return 1; }
    // The text itself (const char*).
    const void* value(size_t index) const override;
    bool setValue(const void* value, size_t index) override;

private:
    std::string text_;
};

class StringSetProperty final : public Property {
public:
    // Every entry starts null; each non-null text of values is copied.
    StringSetProperty(const char* name, size_t count, const char* const* values);

    IProperty* clone() const override;
    size_t count() const override { return elements_.size(); }
    // The element text itself (const char*), which may be null.
    const void* value(size_t index) const override;
    bool setValue(const void* value, size_t index) override;

private:
    std::vector<std::optional<std::string>> elements_;
};
