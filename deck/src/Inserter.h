// What every inserter of the importer holds: the parser's logger, the connection of its deck file
// and the run's name registry (none of them owned), and the way it prepares its statements: once,
// when it is made, each reporting failed writes to the logger.
#pragma once

#include <deck/Database.h>
#include <deck/IAction.h>

#include <string>

class ILogger;

namespace plm::drv::abq {

class NameRegistry;

class Inserter : public IAction {
protected:
    // The registry may be null for the inserters that name nothing (the STEP cards).
    Inserter(ILogger* logger, Database& db, NameRegistry* registry = nullptr)
        : logger_(logger), db_(db), registry_(registry) {}

    Statement prepare(const char* sql) const { return Statement(db_, sql, logger_); }
    Statement prepare(const std::string& sql) const { return prepare(sql.c_str()); }
    NameRegistry& registry() const { return *registry_; }

    ILogger* logger_;
    Database& db_;

private:
    NameRegistry* registry_;
};

// A statement text with the option letter in place of its "%c".
std::string withLetter(const char* format, char letter);

} // namespace plm::drv::abq
