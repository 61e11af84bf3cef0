// The read-only session of an update and the node index it keeps.
#include "ModelDatabase.h"

#include <sqlite3.h>

namespace plm::drv::abq {

namespace {
// NODES has no index: a lookup in it scans the table, once per node line. The lookups go to an
// indexed copy of its keys and coordinates in the temporary schema instead. The copy keeps the
// columns' affinities, so a node number matches as it would in NODES, and the table's order, so the
// first of two equal rows is found.
constexpr const char* kIndexedCopy =
    "CREATE TEMP TABLE NODE_LOOKUP AS SELECT USER_ID, MODEL, X, Y, Z FROM NODES ORDER BY ID;"
    "CREATE INDEX temp.NODE_LOOKUP_KEY ON NODE_LOOKUP (USER_ID, MODEL);";
constexpr const char* kLookupInCopy =
    "SELECT X, Y, Z FROM temp.NODE_LOOKUP WHERE USER_ID = @ID AND MODEL IS @MODEL";
constexpr const char* kLookup = "SELECT X, Y, Z FROM NODES WHERE USER_ID = @ID AND MODEL IS @MODEL";
} // namespace

ModelDatabase::~ModelDatabase() {
    close();
}

bool ModelDatabase::open(const std::string& path, ILogger* logger) {
    return openReadingSession(db_, path, logger);
}

void ModelDatabase::close() {
    castToReal_.finalize();
    if (db_.isOpen())
        db_.exec("COMMIT TRANSACTION");
    db_.close();
}

const char* ModelDatabase::nodeLookupSql() {
    if (!nodeCopy_)
        nodeCopy_ = db_.exec(kIndexedCopy);
    return *nodeCopy_ ? kLookupInCopy : kLookup;
}

bool ModelDatabase::storedAsReal(const char* text, double& value) {
    if (castToReal_.empty())
        castToReal_ = Statement(db_, "SELECT CAST(?1 AS REAL)");
    castToReal_.bindText(1, text);
    const bool read = castToReal_.step() == SQLITE_ROW;
    value = castToReal_.columnDouble(0);
    castToReal_.reset();
    castToReal_.clearBindings();
    return read;
}

} // namespace plm::drv::abq
