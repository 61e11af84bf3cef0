// The model database schema: the 34 tables that the importer writes and the solver and the
// updater read.
#pragma once

#include <span>

namespace plm::drv::abq {

class Database;

// Creates the tables in their fixed order; true when every statement succeeded. A failure is not
// reported: on a file that holds the tables already, the import adds rows to them.
bool createSchema(Database& db);

// The CREATE TABLE texts, in order.
std::span<const char* const> schemaStatements();

} // namespace plm::drv::abq
