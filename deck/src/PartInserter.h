// PART: one MODELS row per part name, keyed by its models id; a part named again keeps its id and
// its second row is refused by the key. The cards up to ENDPART take that id as their model.
#pragma once

#include "Inserter.h"

namespace plm::drv::abq {

class PartInserter : public Inserter {
public:
    PartInserter(ILogger* logger, Database& db, NameRegistry* registry);

    const char* keyword() const override { return "PART"; }
    void begin(const IOption& option) override;
    void data(const IOption&) override {}
    void end() override {}

private:
    Statement insert_;
};

} // namespace plm::drv::abq
