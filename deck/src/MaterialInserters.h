// ELASTIC and DENSITY, the cards under a MATERIAL card. ELASTIC writes one ISOTROPIC row (TYPE= absent
// or ISOTROPIC: E, POISSON) or ORTHOTROPIC row (TYPE=LAMINA: E1, E2, POISSON, G12, G13, G23) keyed by
// the materials id of the MATERIAL's NAME=. DENSITY keeps the material's non-zero density in the name
// registry, which writes it into those rows after the import, whatever the order of the two cards.
#pragma once

#include "Inserter.h"

namespace plm::drv::abq {

class ElasticInserter : public Inserter {
public:
    ElasticInserter(ILogger* logger, Database& db, NameRegistry* registry);

    const char* keyword() const override { return "ELASTIC"; }
    void begin(const IOption&) override {}
    void data(const IOption& option) override;
    void end() override {}

private:
    Statement isotropic_, orthotropic_;
};

class DensityInserter : public Inserter {
public:
    DensityInserter(ILogger* logger, Database& db, NameRegistry* registry) : Inserter(logger, db, registry) {}

    const char* keyword() const override { return "DENSITY"; }
    void begin(const IOption&) override {}
    void data(const IOption& option) override;
    void end() override {}
};

} // namespace plm::drv::abq
