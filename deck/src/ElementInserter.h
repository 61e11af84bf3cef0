// ELEMENT: one row per data line in the table of the card's TYPE= (element type table: 96 names onto
// twelve tables), the element number and its n node numbers bound as their texts; with ELSET= one
// ELSET row at the end of the card. The type is looked up once per card; each line is one
// bind-step-reset, nothing prepared, looked up or allocated.
#pragma once

#include "Inserter.h"
#include <krSystem/NoCase.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace plm::drv::abq {

class ElementInserter : public Inserter {
public:
    ElementInserter(ILogger* logger, Database& db, NameRegistry* registry);

    const char* keyword() const override { return "ELEMENT"; }
    void begin(const IOption& option) override;
    void data(const IOption& option) override;
    void end() override;

    static constexpr size_t kTables = 12;

private:
    struct RowStep {
        Statement* insert;
        size_t nodes;
    };

    std::array<Statement, kTables> inserts_;
    std::map<std::string, RowStep, sys::NoCaseLess> elementTypeTable_;
    RowStep rowStep_{nullptr, 0};
    int32_t modelId_ = -1;
    int32_t setId_ = 0;
    bool collecting_ = false;
    std::vector<int32_t> members_;
};

} // namespace plm::drv::abq
