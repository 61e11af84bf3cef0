// SHELLPREFORM and SOLIDPREFORM of the main deck: one POROUS row per data line of the right item
// count (shell 5: thickness, VF, KXX, KYY, KXY; solid 7: VF, KXX, KYY, KXY, KZZ, KXZ, KYZ), keyed by
// the sections id of the card's ELSET= and pointing at the systems id of its ORIENTATION=.
#pragma once

#include "Inserter.h"

namespace plm::drv::rtm {

using abq::Database;
using abq::IOption;
using abq::NameRegistry;
using abq::Statement;

class PreformInserter : public abq::Inserter {
public:
    void begin(const IOption& option) override;
    void data(const IOption& option) override;
    void end() override;

protected:
    // The statement binds @UID first, then the items in order, then @SYSTEM.
    PreformInserter(ILogger* logger, Database& db, NameRegistry* registry, const char* sql, size_t items);

private:
    Statement insert_;
    size_t items_;
    bool active_ = false;
};

class ShellPreformInserter : public PreformInserter {
public:
    ShellPreformInserter(ILogger* logger, Database& db, NameRegistry* registry);
    const char* keyword() const override { return "SHELLPREFORM"; }
};

class SolidPreformInserter : public PreformInserter {
public:
    SolidPreformInserter(ILogger* logger, Database& db, NameRegistry* registry);
    const char* keyword() const override { return "SOLIDPREFORM"; }
};

} // namespace plm::drv::rtm
