// The exported factories of commands and properties, and the library's identification.
#include "Command.h"
#include "Property.h"
#include "StringProperties.h"

#include <krParser/krParser.h>

#include <exception>

namespace {

// Nothing may throw out of an exported function: running out of memory gives null.
template <class T, class... Args> T* make(Args... args) {
    try {
        // The arguments reach T's constructor unchanged, so null pointers are dealt with there. If
        // the constructor throws, the new expression frees the storage itself before the handler
        // runs.
        return new T(args...);
    } catch (const std::exception&) {
        // Catching std::exception covers more than bad_alloc: a count beyond what a vector can
        // hold makes StringSetProperty throw std::length_error, which also ends as null.
        return nullptr;
    }
}

} // namespace

extern "C" {

ICommand* newCommand(const char* kind, const char* subkind) {
    return make<Command>(kind, subkind);
}

IProperty* newDoubleProperty(const char* name, double value) {
    return make<DoubleProperty>(name, value);
}
IProperty* newInt32Property(const char* name, int32_t value) {
    return make<Int32Property>(name, value);
}
IProperty* newStringProperty(const char* name, const char* value) {
    return make<StringProperty>(name, value);
}
IProperty* newBoolProperty(const char* name, bool value) {
    return make<BoolProperty>(name, value);
}
IProperty* newInt64Property(const char* name, int64_t value) {
    return make<Int64Property>(name, value);
}

// The values are copied, so the caller keeps its array. A null array gives zeros: count 3 without
// values makes 0.0, 0.0, 0.0.
IProperty* newDoubleSetProperty(const char* name, size_t count, const double* values) {
    return make<DoubleSetProperty>(name, count, values);
}
IProperty* newInt32SetProperty(const char* name, size_t count, const int32_t* values) {
    return make<Int32SetProperty>(name, count, values);
}
IProperty* newBoolSetProperty(const char* name, size_t count, const bool* values) {
    return make<BoolSetProperty>(name, count, values);
}
IProperty* newInt64SetProperty(const char* name, size_t count, const int64_t* values) {
    return make<Int64SetProperty>(name, count, values);
}
// Unlike in the numeric sets, a missing value gets no default: a null array leaves all elements
// null, and a null entry leaves its own element null, not an empty text.
IProperty* newStringSetProperty(const char* name, size_t count, const char* const* values) {
    return make<StringSetProperty>(name, count, values);
}

const char* krBuildId() {
    return "5e0c2a71";
}
const char* krLibVersion() {
    return "3.02.0";
}
void krExplore() {}
}
