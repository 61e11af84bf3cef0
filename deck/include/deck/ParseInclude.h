// The INCLUDE action of the importer: ends the including deck's transaction, imports the named
// file with an importer of its own (general table, same database, registry and card filter) and
// begins a new transaction, so each deck file is written in a transaction of its own.
#pragma once

#include <deck/IAction.h>
#include <deck/InserterBindings.h>

#include <string>
#include <string_view>

class ILogger;

namespace plm::drv::abq {

class Database;
class IncludeChain;
class NameRegistry;

// The file an INPUT= value names: its backslashes become '/'; an absolute value stays as it is, any
// other is taken in the directory of the including deck, whose path is taken as it stands.
std::string includePath(const std::string& includingDeck, std::string_view input);

class ParseInclude : public IAction {
public:
    ParseInclude(ILogger* logger, Database& db, std::string inpPath, std::string sqlPath, std::string cards,
                 NameRegistry* registry, IncludeChain* chain);

    // The lists the nested importer uses; the importer's own when never set.
    void setInserters(const InserterLists& inserters) { inserters_ = &inserters; }

    const char* keyword() const override { return "INCLUDE"; }
    void begin(const IOption& option) override;
    void data(const IOption&) override {}
    void end() override {}

private:
    ILogger* logger_;
    Database& db_;
    std::string inpPath_;
    std::string sqlPath_;
    std::string cards_;
    NameRegistry* registry_;
    IncludeChain* chain_;
    const InserterLists* inserters_;
};

} // namespace plm::drv::abq
