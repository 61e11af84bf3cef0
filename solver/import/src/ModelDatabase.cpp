// The row counts the readers size their arrays by, and the existence of a file.
#include "ModelDatabase.h"

#include <deck/Database.h>

#include <sqlite3.h>
#include <sys/stat.h>

namespace brtm::mesh::drv {

std::optional<int64_t> countRows(sqlite3* db, const char* sql) {
    plm::drv::abq::Statement count(db, sql);
    if (count.step() != SQLITE_ROW)
        return std::nullopt;
    return count.columnInt64(0);
}

bool pathExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace brtm::mesh::drv
