// The text properties.
#include "StringProperties.h"

#include <new>

StringProperty::StringProperty(const char* name, const char* value)
    : Property(name, DATA_KIND_STRING), text_(value ? value : "") {}

IProperty* StringProperty::clone() const {
    return property_detail::copyOf(*this);
}

const void* StringProperty::value(size_t index) const {
    // The pointer leads into the property's own text, so it holds only until the next successful
    // setValue or the property's destruction.
    return index == 0 ? text_.c_str() : nullptr;
}

bool StringProperty::setValue(const void* value, size_t index) {
    if (index != 0 || !value)
        return false;
    try {
        // The value is the zero-terminated text itself, not a pointer to a char pointer. If the
        // assignment throws, the old text stays.
        text_ = static_cast<const char*>(value);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

StringSetProperty::StringSetProperty(const char* name, size_t count, const char* const* values)
    : Property(name, DATA_KIND_STRING_SET), elements_(count) {
    // The values {"a", null, "b"} with count 3 leave element 1 null, while count() still gives 3.
    if (values)
        for (size_t i = 0; i < count; ++i)
            if (values[i])
                elements_[i] = values[i];
}

IProperty* StringSetProperty::clone() const {
    return property_detail::copyOf(*this);
}

const void* StringSetProperty::value(size_t index) const {
    // Null can mean an index past the end or a null element; comparing with count() tells them
    // apart.
    if (index >= elements_.size() || !elements_[index])
        return nullptr;
    return elements_[index]->c_str();
}

bool StringSetProperty::setValue(const void* value, size_t index) {
    // As null is refused, an element that has a text cannot be made null again.
    if (index >= elements_.size() || !value)
        return false;
    try {
        elements_[index] = static_cast<const char*>(value);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
