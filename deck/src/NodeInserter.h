// NODE: one NODES row per data line of at least four items (number, X, Y, Z, bound as their texts),
// and with NSET= one NSET row at the end of the card listing the numbers of the rows written. The
// importer's hot loop: one bind-step-reset per line, nothing prepared, looked up or allocated.
#pragma once

#include "Inserter.h"

#include <cstdint>
#include <vector>

namespace plm::drv::abq {

class NodeInserter : public Inserter {
public:
    NodeInserter(ILogger* logger, Database& db, NameRegistry* registry);

    const char* keyword() const override { return "NODE"; }
    void begin(const IOption& option) override;
    void data(const IOption& option) override;
    void end() override;

private:
    Statement insert_;
    int32_t modelId_ = -1;
    int32_t setId_ = 0;
    bool collecting_ = false;
    std::vector<int32_t> members_;
};

} // namespace plm::drv::abq
