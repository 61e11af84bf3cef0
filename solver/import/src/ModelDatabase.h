// The solver's connection to the model database: opened read-write on a file that must exist, in
// SQLite's serialized mode, because the table readers share it from several threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;

namespace brtm::mesh::drv {

class ModelDatabase {
public:
    ModelDatabase() = default;
    ~ModelDatabase() { close(); }
    ModelDatabase(const ModelDatabase&) = delete;
    ModelDatabase& operator=(const ModelDatabase&) = delete;

    // True when SQLite returned a connection; the file's existence is the caller's check.
    bool open(const std::string& path);
    void close();
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// The single integer of a COUNT(*) query; none when the query cannot run (a missing table) or gives
// no row.
std::optional<int64_t> countRows(sqlite3* db, const char* sql);

// True when a file-status query on the path succeeds.
bool pathExists(const std::string& path);

} // namespace brtm::mesh::drv
