// Which action serves which keyword of the importer, one list per deck level in the order the
// importer creates them. An inserter is added by adding its factory to the list of its level
// (InserterBindings.cpp); an importer may be given other lists, which its includes inherit.
#pragma once

#include <deck/IAction.h>

#include <memory>
#include <span>

class ILogger;

namespace plm::drv::abq {

class AbaqusSqlParser;
class Database;
class NameRegistry;

// What an inserter may be built from: the parser's logger, its connection and name registry, and
// the parser itself (deck path, database path, cards, include chain) for the INCLUDE action.
struct InserterContext;

using InserterFactory = std::unique_ptr<IAction> (*)(const InserterContext& context);

// The factories of the main deck (BrioRtmSqlImporter) and of every included deck (AbaqusSqlImporter).
struct InserterLists {
    std::span<const InserterFactory> mainDeck;
    std::span<const InserterFactory> includedDeck;
};

struct InserterContext {
    ILogger* logger;
    Database& db;
    NameRegistry* registry;
    AbaqusSqlParser& parser;
    // For the INCLUDE action, whose nested importer uses the same lists.
    const InserterLists& inserters;
};

// The importer's own lists.
const InserterLists& defaultInserters();

// The INCLUDE action of a level, whose nested importer gets the context's lists.
std::unique_ptr<IAction> makeParseInclude(const InserterContext& context);

// Factories for the two constructor forms of the inserters.
template <class Inserter> std::unique_ptr<IAction> makeInserter(const InserterContext& context) {
    return std::make_unique<Inserter>(context.logger, context.db, context.registry);
}
template <class Inserter>
std::unique_ptr<IAction> makeInserterWithoutRegistry(const InserterContext& context) {
    return std::make_unique<Inserter>(context.logger, context.db);
}

} // namespace plm::drv::abq
