// The common base of the ten property classes: a name and a data kind fixed at construction.
// The numeric and bool scalars and sets are templates over their value type; strings have classes
// of their own (StringProperties.h).
#pragma once

#include <krParser/IProperty.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

class Property : public virtual IProperty {
public:
    int32_t getType() const override { return kind_; }
    const char* name() const override { return name_.c_str(); }

protected:
    Property(const char* name, int32_t kind) : name_(name ? name : ""), kind_(kind) {}
    Property(const Property&) = default;

private:
    std::string name_;
    int32_t kind_;
};

namespace property_detail {

// A value given to setValue points to a value of the property's own type, not necessarily aligned;
// a bool is taken from its byte, so that only 0 or 1 is ever stored.
template <class T> T readValue(const void* value) {
    if constexpr (std::is_same_v<T, bool>) {
        return *static_cast<const unsigned char*>(value) != 0;
    } else {
        T result;
        std::memcpy(&result, value, sizeof(T));
        return result;
    }
}

// clone() of every property class: a copy, or null when memory runs out.
template <class T> IProperty* copyOf(const T& source) {
    try {
        return new T(source);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace property_detail

template <class Derived, class T, int32_t Kind> class ScalarProperty : public Property {
public:
    ScalarProperty(const char* name, T value) : Property(name, Kind), value_(value) {}

    IProperty* clone() const override { return property_detail::copyOf(static_cast<const Derived&>(*this)); }
    size_t count() const override { return 1; }
    const void* value(size_t index) const override { return index == 0 ? &value_ : nullptr; }
    bool setValue(const void* value, size_t index) override {
        if (index != 0 || !value)
            return false;
        value_ = property_detail::readValue<T>(value);
        return true;
    }

private:
    T value_;
};

template <class Derived, class T, int32_t Kind> class SetProperty : public Property {
public:
    // Without values every element is value-initialised (0, 0.0, false).
    SetProperty(const char* name, size_t count, const T* values)
        : Property(name, Kind), count_(count), elements_(std::make_unique<T[]>(count)) {
        if (values)
            for (size_t i = 0; i < count; ++i)
                elements_[i] = values[i];
    }
    // Takes over count elements that the caller allocated with new[].
    SetProperty(const char* name, size_t count, std::unique_ptr<T[]> elements)
        : Property(name, Kind), count_(count), elements_(std::move(elements)) {}
    SetProperty(const SetProperty& other) : SetProperty(other.name(), other.count_, other.elements_.get()) {}

    IProperty* clone() const override { return property_detail::copyOf(static_cast<const Derived&>(*this)); }
    size_t count() const override { return count_; }
    const void* value(size_t index) const override { return index < count_ ? &elements_[index] : nullptr; }
    bool setValue(const void* value, size_t index) override {
        if (index >= count_ || !value)
            return false;
        elements_[index] = property_detail::readValue<T>(value);
        return true;
    }

private:
    size_t count_;
    std::unique_ptr<T[]> elements_;
};

#define KR_PROPERTY_CLASS(Name, Base, Type, Kind)                                                            \
    class Name final : public Base<Name, Type, Kind> {                                                       \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
    }

KR_PROPERTY_CLASS(DoubleProperty, ScalarProperty, double, DATA_KIND_DOUBLE);
KR_PROPERTY_CLASS(Int32Property, ScalarProperty, int32_t, DATA_KIND_INT32);
KR_PROPERTY_CLASS(BoolProperty, ScalarProperty, bool, DATA_KIND_BOOL);
KR_PROPERTY_CLASS(Int64Property, ScalarProperty, int64_t, DATA_KIND_INT64);
KR_PROPERTY_CLASS(DoubleSetProperty, SetProperty, double, DATA_KIND_DOUBLE_SET);
KR_PROPERTY_CLASS(Int32SetProperty, SetProperty, int32_t, DATA_KIND_INT32_SET);
KR_PROPERTY_CLASS(BoolSetProperty, SetProperty, bool, DATA_KIND_BOOL_SET);
KR_PROPERTY_CLASS(Int64SetProperty, SetProperty, int64_t, DATA_KIND_INT64_SET);

#undef KR_PROPERTY_CLASS
