// The four column classes over one template: a named vector of values with optional user data.
// They differ only in the stored type and in how texts are owned (StringTabColumn).
#pragma once

#include "ITabColumn.h"

#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace cae::post {

using OwnedText = std::unique_ptr<char[]>;

// A copy of the text, or null for a null text.
inline OwnedText copyText(const char* text) {
    // Null stays null instead of becoming an empty text, so a column can keep the two apart.
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    // The extra byte holds the terminator, which the copy below takes along: "abc" needs four.
    OwnedText copy(new char[length + 1]);
    std::memcpy(copy.get(), text, length + 1);
    return copy;
}

// A row number is a position in values_. The append, set and insert calls for the four value types
// refuse by default, and a derived column overrides the three for its own type, so a write of the
// wrong type returns false and changes nothing.
template <typename T> class TmplTabColumn : public virtual IDynTabColumn {
public:
    IUserData* userData() const override { return userData_.get(); }
    // The column takes ownership: the object kept before is deleted, and null just drops it.
    bool setUserData(IUserData* data) override {
        // Handing back the object already kept must not delete it under its owner.
        if (data != userData_.get())
            userData_.reset(data);
        return true;
    }
    // For a text this is the characters themselves, so null means either a null text or a row past
    // the end. For the other types it points into values_, and a later append, insert or erase can
    // leave it dangling. A reader must use the stored type, which is int16_t for a bool column.
    const void* valueAt(size_t row) const override {
        if (row >= values_.size())
            return nullptr;
        if constexpr (std::is_same_v<T, OwnedText>)
            return values_[row].get();
        else
            return &values_[row];
    }
    size_t size() const override { return values_.size(); }
    int32_t kind() const override { return kind_; }
    const char* name() const override { return name_.get(); }
    // A row past the end prints "(null)" in a text column and nothing in the others.
    std::ostream& print(std::ostream& out, size_t row) const override {
        if constexpr (std::is_same_v<T, OwnedText>) {
            const char* text = row < values_.size() ? values_[row].get() : nullptr;
            out << (text ? text : "(null)");
        } else if (row < values_.size()) {
            out << values_[row];
        }
        return out;
    }

    bool appendString(const char*) override { return false; }
    bool appendDouble(double) override { return false; }
    bool appendInt(int32_t) override { return false; }
    bool appendBool(bool) override { return false; }
    bool setString(size_t, const char*) override { return false; }
    bool setDouble(size_t, double) override { return false; }
    bool setInt(size_t, int32_t) override { return false; }
    bool setBool(size_t, bool) override { return false; }
    bool insertString(size_t, const char*) override { return false; }
    bool insertDouble(size_t, double) override { return false; }
    bool insertInt(size_t, int32_t) override { return false; }
    bool insertBool(size_t, bool) override { return false; }

    // Later rows move forward by one, so a table must erase the same row in each of its columns to
    // keep them aligned.
    bool erase(size_t row) override {
        if (row >= values_.size())
            return false;
        values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(row));
        return true;
    }
    bool clear() override {
        values_.clear();
        return true;
    }

protected:
    // Takes ownership of userData but copies the name. The capacity reserves room and adds no
    // rows: size() is still 0.
    TmplTabColumn(int32_t kind, const char* name, size_t capacity, IUserData* userData)
        : name_(copyText(name)), userData_(userData), kind_(kind) {
        values_.reserve(capacity);
    }
    // The user data is cloned, not shared, because each column deletes its own. Texts are copied
    // one by one since their owning pointers cannot be copied.
    TmplTabColumn(const TmplTabColumn& source)
        : name_(copyText(source.name_.get())),
          userData_(source.userData_ ? source.userData_->clone() : nullptr), kind_(source.kind_) {
        values_.reserve(source.values_.size());
        for (const T& value : source.values_) {
            if constexpr (std::is_same_v<T, OwnedText>)
                values_.push_back(copyText(value.get()));
            else
                values_.push_back(value);
        }
    }
    TmplTabColumn& operator=(const TmplTabColumn&) = delete;

    bool append(T value) {
        values_.push_back(std::move(value));
        return true;
    }
    // The row just past the end appends: with three values, set(3, v) adds a fourth, while set(4,
    // v) returns false and leaves no gap.
    bool set(size_t row, T value) {
        if (row == values_.size())
            return append(std::move(value));
        if (row > values_.size())
            return false;
        values_[row] = std::move(value);
        return true;
    }
    // Unlike set, this accepts a row far past the end and appends there: with three values,
    // insert(7, v) lands at 3. insert(1, v) moves the old rows 1 and 2 to 2 and 3.
    bool insert(size_t row, T value) {
        if (row >= values_.size())
            return append(std::move(value));
        values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(row), std::move(value));
        return true;
    }

    OwnedText name_;
    std::unique_ptr<IUserData> userData_;
    // Chosen by the derived class and fixed for life, since it tells readers how to interpret
    // valueAt.
    const int32_t kind_;
    std::vector<T> values_;
};

class IntTabColumn : public TmplTabColumn<int32_t> {
public:
    explicit IntTabColumn(const char* name, size_t capacity = 0, IUserData* userData = nullptr)
        : TmplTabColumn(IntColumn, name, capacity, userData) {}
    ITabColumn* clone() const override { return cloneColumn(); }
    // Returns the concrete type, which clone() passes on as the plain interface. A class derived
    // from this one has to override it, or its clones lose the derived part.
    virtual IntTabColumn* cloneColumn() const { return new IntTabColumn(*this); }
    bool appendInt(int32_t value) override { return append(value); }
    bool setInt(size_t row, int32_t value) override { return set(row, value); }
    bool insertInt(size_t row, int32_t value) override { return insert(row, value); }
};

// Stores 1 for true and 0 for false as a 16-bit integer.
class BoolTabColumn : public TmplTabColumn<int16_t> {
public:
    explicit BoolTabColumn(const char* name, size_t capacity = 0, IUserData* userData = nullptr)
        : TmplTabColumn(BoolColumn, name, capacity, userData) {}
    ITabColumn* clone() const override { return cloneColumn(); }
    virtual BoolTabColumn* cloneColumn() const { return new BoolTabColumn(*this); }
    bool appendBool(bool value) override { return append(value ? 1 : 0); }
    bool setBool(size_t row, bool value) override { return set(row, value ? 1 : 0); }
    bool insertBool(size_t row, bool value) override { return insert(row, value ? 1 : 0); }
};

class DoubleTabColumn : public TmplTabColumn<double> {
public:
    explicit DoubleTabColumn(const char* name, size_t capacity = 0, IUserData* userData = nullptr)
        : TmplTabColumn(DoubleColumn, name, capacity, userData) {}
    ITabColumn* clone() const override { return cloneColumn(); }
    virtual DoubleTabColumn* cloneColumn() const { return new DoubleTabColumn(*this); }
    bool appendDouble(double value) override { return append(value); }
    bool setDouble(size_t row, double value) override { return set(row, value); }
    bool insertDouble(size_t row, double value) override { return insert(row, value); }
};

// Owns a copy of every text; a stored text may be null. Appending a null text stores "(null)".
class StringTabColumn : public TmplTabColumn<OwnedText> {
public:
    explicit StringTabColumn(const char* name, size_t capacity = 0, IUserData* userData = nullptr)
        : TmplTabColumn(StringColumn, name, capacity, userData) {}
    ITabColumn* clone() const override { return cloneColumn(); }
    virtual StringTabColumn* cloneColumn() const { return new StringTabColumn(*this); }
    // The replacement is a real text, so valueAt returns non-null for a row appended from null.
    bool appendString(const char* text) override { return append(copyText(text ? text : "(null)")); }
    // Null is stored as null in an existing row, but at the row just past the end it goes through
    // appendString and becomes "(null)".
    bool setString(size_t row, const char* text) override;
    bool insertString(size_t row, const char* text) override;
};

} // namespace cae::post
