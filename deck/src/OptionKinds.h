// The option kinds of the keyword tables: cards without data, cards seen one data line at a time,
// block cards that keep all their lines, set cards that keep member ids, and the numbered STEP card.
#pragma once

#include "BaseOption.h"
#include "ItemStore.h"

#include <vector>

namespace plm::drv::abq {

class NoLineOption : public BaseOption {
public:
    explicit NoLineOption(std::string name) : BaseOption(std::move(name), false, false) {}

    std::unique_ptr<IMutableOption> clone() const override;
    size_t lineCount() const override { return 0; }
    size_t itemCount(size_t) const override { return 0; }
    const char* item(size_t, size_t) const override { return nullptr; }
    void clearData() override {}
    void setItem(size_t, size_t, std::string_view) override {}
};

// Holds the items of the current data line; the line argument is ignored.
class OneLineOption : public BaseOption {
public:
    explicit OneLineOption(std::string name) : BaseOption(std::move(name), true, false) {}

    std::unique_ptr<IMutableOption> clone() const override;
    size_t lineCount() const override { return 1; }
    size_t itemCount(size_t) const override { return items_.itemCount(0); }
    const char* item(size_t, size_t index) const override { return items_.item(0, index); }
    void clearData() override { items_.clear(); }
    void setItem(size_t, size_t index, std::string_view text) override { items_.set(0, index, text); }

private:
    ItemStore items_;
};

// Holds every data line of the card until the next card of the keyword.
class MultipleLinesOption : public BaseOption {
public:
    explicit MultipleLinesOption(std::string name) : BaseOption(std::move(name), true, true) {}

    std::unique_ptr<IMutableOption> clone() const override;
    size_t lineCount() const override { return lines_.lineCount(); }
    size_t itemCount(size_t line) const override { return lines_.itemCount(line); }
    const char* item(size_t line, size_t index) const override { return lines_.item(line, index); }
    void clearData() override { lines_.clear(); }
    void setItem(size_t line, size_t index, std::string_view text) override { lines_.set(line, index, text); }

private:
    ItemStore lines_;
};

// Holds the members of the whole card as 32-bit ids; a non-empty item text becomes its integer
// value read as strtol reads it (0 without digits), clamped to the 32-bit range.
class SetOption : public BaseOption {
public:
    explicit SetOption(std::string name) : BaseOption(std::move(name), true, true) {}

    std::unique_ptr<IMutableOption> clone() const override;
    size_t lineCount() const override { return 1; }
    size_t itemCount(size_t) const override { return ids_.size(); }
    const char* item(size_t, size_t) const override { return nullptr; }
    std::span<const int32_t> ids() const override { return ids_; }
    void clearData() override { ids_.clear(); }
    void setItem(size_t line, size_t index, std::string_view text) override;

private:
    std::vector<int32_t> ids_;
};

} // namespace plm::drv::abq

namespace plm::drv::rtm {

// Numbers its cards 1, 2, ... for the whole run and answers the parameter "INNER_ID" with the
// number of the current card.
class IncrementalNoLineOption : public abq::NoLineOption {
public:
    explicit IncrementalNoLineOption(std::string name) : NoLineOption(std::move(name)) {}

    std::unique_ptr<abq::IMutableOption> clone() const override;
    const char* parameter(std::string_view name) const override;
    void reset() override;
    int32_t counter() const { return counter_; }

private:
    void setCounter(int32_t counter);

    int32_t counter_ = 0;
    std::string counterText_ = "0";
};

} // namespace plm::drv::rtm
