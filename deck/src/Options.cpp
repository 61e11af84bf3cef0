// The option kinds: parameters of every card, and the data each kind keeps.
#include "NumberText.h"
#include "OptionKinds.h"

#include <limits>

namespace plm::drv::abq {

IOption::~IOption() = default;

const char* BaseOption::parameter(std::string_view name) const {
    const auto found = parameters_.find(name);
    // The text belongs to the map, so the pointer holds until reset() or a new value for that
    // name; null means the card lacks the parameter.
    return found == parameters_.end() ? nullptr : found->second.c_str();
}

void BaseOption::copyParameters(std::map<std::string, std::string>& parameters) const {
    // emplace leaves a name already in the target untouched, so the caller's earlier entries win
    // over these.
    for (const auto& [name, value] : parameters_)
        parameters.emplace(name, value);
}

void BaseOption::reset() {
    parameters_.clear();
    clearData();
}

void BaseOption::setParameter(std::string_view name, std::string_view value) {
    // A name given twice on a card keeps its last value.
    const auto found = parameters_.find(name);
    if (found != parameters_.end())
        found->second.assign(value);
    else
        parameters_.emplace(std::string(name), std::string(value));
}

void BaseOption::copyBaseInto(BaseOption& clone) const {
    clone.parent_ = parent_;
    clone.parameters_ = parameters_;
}

std::unique_ptr<IMutableOption> NoLineOption::clone() const {
    auto copy = std::make_unique<NoLineOption>(name());
    copyBaseInto(*copy);
    return copy;
}

std::unique_ptr<IMutableOption> OneLineOption::clone() const {
    auto copy = std::make_unique<OneLineOption>(name());
    copyBaseInto(*copy);
    copy->items_ = items_;
    return copy;
}

std::unique_ptr<IMutableOption> MultipleLinesOption::clone() const {
    auto copy = std::make_unique<MultipleLinesOption>(name());
    copyBaseInto(*copy);
    copy->lines_ = lines_;
    return copy;
}

std::unique_ptr<IMutableOption> SetOption::clone() const {
    auto copy = std::make_unique<SetOption>(name());
    copyBaseInto(*copy);
    copy->ids_ = ids_;
    return copy;
}

void SetOption::setItem(size_t, size_t, std::string_view text) {
    // Line and index play no part: ids append in reading order and an empty text adds none, so
    // "1", "", "3" leaves two ids.
    if (!text.empty())
        ids_.push_back(readInt32(text));
}

} // namespace plm::drv::abq

namespace plm::drv::rtm {

std::unique_ptr<abq::IMutableOption> IncrementalNoLineOption::clone() const {
    auto copy = std::make_unique<IncrementalNoLineOption>(name());
    // The copy goes on counting from here: cloned at 3, its next reset() makes it 4.
    copy->setCounter(counter_);
    return copy;
}

const char* IncrementalNoLineOption::parameter(std::string_view name) const {
    // Answers before the stored parameters, so an INNER_ID written on the card is hidden.
    if (sys::equalsNoCase(name, "INNER_ID"))
        return counterText_.c_str();
    return NoLineOption::parameter(name);
}

void IncrementalNoLineOption::reset() {
    // The parser resets once per card, ahead of the actions, so the first card is 1; at the 32-bit
    // maximum the number stays put instead of overflowing.
    if (counter_ < std::numeric_limits<int32_t>::max())
        setCounter(counter_ + 1);
    NoLineOption::reset();
}

void IncrementalNoLineOption::setCounter(int32_t counter) {
    counter_ = counter;
    counterText_ = std::to_string(counter);
}

} // namespace plm::drv::rtm
