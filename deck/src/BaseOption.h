// What every option kind shares: the keyword, the parent link, the data flags and the parameters,
// kept in an ordered map whose keys compare without regard to case.
#pragma once

#include <deck/IOption.h>
#include <krSystem/NoCase.h>

namespace plm::drv::abq {

class BaseOption : public IMutableOption {
public:
    BaseOption(std::string name, bool hasData, bool blockMode)
        : name_(std::move(name)), hasData_(hasData), blockMode_(blockMode) {}

    const char* name() const override { return name_.c_str(); }
    const IOption* parent() const override { return parent_; }
    const char* parameter(std::string_view name) const override;
    void copyParameters(std::map<std::string, std::string>& parameters) const override;
    std::span<const int32_t> ids() const override { return {}; }

    void setParent(const IOption* parent) override { parent_ = parent; }
    void reset() override;
    void setParameter(std::string_view name, std::string_view value) override;
    bool hasData() const override { return hasData_; }
    bool isLineByLine() const override { return !blockMode_; }

protected:
    // Copies name, parent and parameters into a clone.
    void copyBaseInto(BaseOption& clone) const;

private:
    std::string name_;
    const IOption* parent_ = nullptr;
    bool hasData_;
    bool blockMode_;
    std::map<std::string, std::string, sys::NoCaseLess> parameters_;
};

} // namespace plm::drv::abq
