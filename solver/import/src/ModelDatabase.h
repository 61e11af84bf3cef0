// What the readers of the model database share besides the connection (a plm::drv::abq::Database,
// opened shared, because the table readers use it from several threads): the row counts they size
// their arrays by, and the test for a file that must exist.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;

namespace brtm::mesh::drv {

// The single integer of a COUNT(*) query; none when the query cannot run (a missing table) or gives
// no row.
std::optional<int64_t> countRows(sqlite3* db, const char* sql);

// True when a file-status query on the path succeeds.
bool pathExists(const std::string& path);

} // namespace brtm::mesh::drv
