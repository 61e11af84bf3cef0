// The model database as one update reads it: one read-only connection for every deck the update
// writes, inside one read transaction, so that all decks see the same rows. Nothing is written to
// the file, no pragma changes it (a WAL database keeps its journal mode), and a database on a
// read-only file system can be read. The indexed copy of the node coordinates that the node
// lookups use is made once per update, in the connection's temporary schema (memory or a
// temporary file, never beside the database).
#pragma once

#include <deck/Database.h>

#include <optional>
#include <string>

class ILogger;

namespace plm::drv::abq {

class ModelDatabase {
public:
    ModelDatabase() = default;
    ~ModelDatabase();
    ModelDatabase(const ModelDatabase&) = delete;
    ModelDatabase& operator=(const ModelDatabase&) = delete;

    // False, with a level-2 message, when the file is no database that can be read.
    bool open(const std::string& path, ILogger* logger);
    void close();

    Database& db() { return db_; }

    // The text of the node lookup (@ID, @MODEL; columns X, Y, Z): in the indexed copy, made at the
    // first call, or in NODES itself when the copy cannot be made.
    const char* nodeLookupSql();

    // The number SQLite reads from the text, as it converts a numeric text stored in a column of
    // REAL affinity; false when it cannot be asked.
    bool storedAsReal(const char* text, double& value);

private:
    Database db_;
    std::optional<bool> nodeCopy_;
    Statement castToReal_;
};

} // namespace plm::drv::abq
