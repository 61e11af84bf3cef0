// One card of a deck as its actions see it (IOption) and as its parser fills it (IMutableOption):
// the keyword, the enclosing card, the parameters and the data lines with their items. One option
// object per keyword is reset and refilled for every card of that keyword.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace plm::drv::abq {

class IMutableOption;

class IOption {
public:
    virtual ~IOption();
    // A new option of the same kind holding what the kind copies.
    virtual std::unique_ptr<IMutableOption> clone() const = 0;
    virtual const char* name() const = 0;
    // The option of the enclosing card, or null.
    virtual const IOption* parent() const = 0;
    virtual size_t lineCount() const = 0;
    // Items of a line; 0 for a line that is not held.
    virtual size_t itemCount(size_t line) const = 0;
    // The value of the parameter of that name (matched without regard to case), or null. Valid
    // until the option is next reset.
    virtual const char* parameter(std::string_view name) const = 0;
    // Adds every (name, value) pair; a key already in the map keeps its value.
    virtual void copyParameters(std::map<std::string, std::string>& parameters) const = 0;
    // The text of an item, or null when the line or index is out of range (always null for a set
    // option, whose members are ids()).
    virtual const char* item(size_t line, size_t index) const = 0;
    // The member ids of a set option, in deck order; empty for every other kind.
    virtual std::span<const int32_t> ids() const = 0;
};

class IMutableOption : public IOption {
public:
    // Not owned.
    virtual void setParent(const IOption* parent) = 0;
    // Removes all parameters, then clears the data.
    virtual void reset() = 0;
    virtual void clearData() = 0;
    // A name already present (without regard to case) gets the new value and keeps its spelling.
    virtual void setParameter(std::string_view name, std::string_view value) = 0;
    virtual void setItem(size_t line, size_t index, std::string_view text) = 0;
    virtual bool hasData() const = 0;
    // True when the actions see every data line separately; false for block cards.
    virtual bool isLineByLine() const = 0;
};

} // namespace plm::drv::abq
