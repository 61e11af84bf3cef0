// Opening and closing the model database, and the row counts the readers size their arrays by.
#include "ModelDatabase.h"

#include <deck/Database.h>

#include <sqlite3.h>
#include <sys/stat.h>

namespace brtm::mesh::drv {

bool ModelDatabase::open(const std::string& path) {
    close();
    // FULLMUTEX: the serialized mode, whatever the library's compiled default.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK && db_) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
    return db_ != nullptr;
}

void ModelDatabase::close() {
    if (db_)
        sqlite3_close(db_);
    db_ = nullptr;
}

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
