// The importers: the parsers that write a deck into the model database. BrioRtmSqlImporter reads
// the main deck with the main-deck table, AbaqusSqlImporter every included deck with the general
// table; both share one name registry and the inserter lists, set by whoever makes them before
// the run.
#pragma once

#include "NameRegistry.h"
#include <deck/AbaqusSqlParser.h>
#include <deck/InserterBindings.h>

#include <memory>

namespace plm::drv::abq {

// What both importers add to their parser: the registry, the importer's line reader (blanks and
// tabs dropped everywhere), no use for other lines, and actions made from a list of factories.
template <class Parser> class SqlImporterLevel : public Parser {
public:
    using Parser::Parser;

    void setNameRegistry(NameRegistry* registry) { registry_ = registry; }
    NameRegistry* nameRegistry() const { return registry_; }
    // The lists stay the caller's; the importer's own lists when never set.
    void setInserters(const InserterLists& inserters) { inserters_ = &inserters; }

protected:
    void passLine(DeckStream&, const LineBuffer&) override {}
    bool readLine(DeckStream& in, LineBuffer& line) override;
    const InserterLists& inserters() const { return *inserters_; }
    void createInserters(Database& db, std::span<const InserterFactory> factories) {
        // An importer run on its own, without a registry from its maker, names things in its own.
        if (!registry_) {
            ownRegistry_ = std::make_unique<NameRegistry>();
            registry_ = ownRegistry_.get();
        }
        const InserterContext context{this->logger(), db, registry_, *this, *inserters_};
        for (const InserterFactory make : factories)
            this->addAction(make(context));
        this->attachActions();
    }

private:
    NameRegistry* registry_ = nullptr;
    std::unique_ptr<NameRegistry> ownRegistry_;
    const InserterLists* inserters_ = &defaultInserters();
};

class AbaqusSqlImporter : public SqlImporterLevel<AbaqusSqlParser> {
public:
    using SqlImporterLevel::SqlImporterLevel;

protected:
    void createActions(Database& db) override { createInserters(db, inserters().includedDeck); }
};

} // namespace plm::drv::abq

namespace plm::drv::rtm {

class BrioRtmSqlImporter : public abq::SqlImporterLevel<BrioRtmSqlParser> {
public:
    using SqlImporterLevel::SqlImporterLevel;

protected:
    void createActions(abq::Database& db) override { createInserters(db, inserters().mainDeck); }
};

} // namespace plm::drv::rtm
