// Small builders of the commands the tests hand to tables, filters, aggregators and the driver.
#pragma once

#include <krParser/krParser.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace posttest {

using CommandPtr = std::unique_ptr<ICommand>;
using Value = std::variant<int32_t, double, std::string, bool>;

inline IProperty* newProperty(const char* name, const Value& value) {
    if (const auto* i = std::get_if<int32_t>(&value))
        return newInt32Property(name, *i);
    if (const auto* d = std::get_if<double>(&value))
        return newDoubleProperty(name, *d);
    if (const auto* b = std::get_if<bool>(&value))
        return newBoolProperty(name, *b);
    return newStringProperty(name, std::get<std::string>(value).c_str());
}

// A command of that kind and subkind with the properties in order.
inline CommandPtr command(const char* kind, const char* subkind,
                          std::initializer_list<std::pair<const char*, Value>> properties = {}) {
    CommandPtr result(newCommand(kind, subkind));
    for (const auto& [name, value] : properties)
        result->addProperty(newProperty(name, value));
    return result;
}

// A row: a command without kind whose properties hold the row's values.
inline CommandPtr row(std::initializer_list<std::pair<const char*, Value>> values) {
    return command(nullptr, nullptr, values);
}

// A table description: one text property per column, the text its type word.
inline CommandPtr tableDescription(std::initializer_list<std::pair<const char*, const char*>> columns) {
    CommandPtr result(newCommand("TABLE_CREATE", nullptr));
    for (const auto& [name, type] : columns)
        result->addProperty(newStringProperty(name, type));
    return result;
}

inline IProperty* textSet(const char* name, const std::vector<std::string>& texts) {
    std::vector<const char*> pointers;
    for (const std::string& text : texts)
        pointers.push_back(text.c_str());
    return newStringSetProperty(name, pointers.size(), pointers.data());
}

// Adds the child and hands it back for further building.
inline ICommand* addChild(ICommand& parent, CommandPtr child) {
    ICommand* raw = child.release();
    parent.addChild(raw);
    return raw;
}

} // namespace posttest
