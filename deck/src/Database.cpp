// SQLite connection and statement wrappers of the deck readers.
#include <deck/Database.h>
#include <krSystem/NoCase.h>

#include <krLogger/krLogger.h>

#include <sqlite3.h>

namespace plm::drv::abq {

namespace {
// SQLite is built to read "file:" names as URIs; "./file:x" names the same file and is no URI.
std::string withoutUri(const std::string& path) {
    // Only a relative name can begin this way, so the prefix leaves it in the same directory.
    if (path.size() >= 5 && sys::equalsNoCase(std::string_view(path).substr(0, 5), "file:"))
        return "./" + path;
    return path;
}
} // namespace

Database::~Database() {
    close();
}

bool Database::open(const std::string& path) {
    return openWithFlags(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

bool Database::openReadOnly(const std::string& path) {
    return openWithFlags(path, SQLITE_OPEN_READONLY);
}

bool Database::openShared(const std::string& path) {
    // FULLMUTEX: the serialized mode, whatever the library's compiled default.
    return openWithFlags(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX);
}

// Drops the former connection together with its error state, so one object can be opened
// repeatedly.
bool Database::openWithFlags(const std::string& path, int flags) {
    close();
    failed_ = false;
    error_.clear();
    // SQLite would accept both names and open a temporary or in-memory database, whose rows vanish
    // with the connection.
    if (path.empty() || path == ":memory:") {
        error_ = "not a file name";
        return false;
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(withoutUri(path).c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle. It holds the message, which is copied
        // before the handle is closed; without a handle the text comes from the code alone.
        error_ = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return false;
    }
    db_ = db;
    return true;
}

bool Database::checkWritable() {
    if (!db_)
        return false;
    // Reading the schema is what finds out whether the file is a database at all.
    if (!exec("SELECT count(*) FROM sqlite_master"))
        return false;
    // SQLite may fall back to reading alone when a file cannot be opened for writing, so a
    // successful open does not prove that rows can be stored.
    if (sqlite3_db_readonly(db_, "main") != 0) {
        error_ = "the file is read-only";
        return false;
    }
    return true;
}

// With sqlite3_close_v2 a connection that still has unfinalized statements lives on until the last
// of them is finalized. error_ and failed_ are kept for the caller to read.
void Database::close() {
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool Database::exec(const char* sql) {
    if (!db_)
        return false;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    takeError();
    return false;
}

bool Database::beginTransaction() {
    return exec("BEGIN TRANSACTION");
}

bool Database::endTransaction() {
    if (exec("END TRANSACTION"))
        return true;
    // Stays set until the next open, so closeDatabase can report a commit that failed.
    failed_ = true;
    return false;
}

void Database::takeError() {
    error_ = db_ ? sqlite3_errmsg(db_) : "no connection";
}

bool openWithoutTransaction(Database& db, const std::string& path) {
    if (!db.open(path))
        return false;
    db.exec("PRAGMA synchronous = OFF");
    db.exec("PRAGMA journal_mode = OFF");
    return true;
}

namespace {
bool refuse(Database& db, const std::string& path, ILogger* logger) {
    if (logger)
        logger->logAndDispose(newEventFrm(2, "The file '%s' cannot be used as a model database: %s.",
                                          path.c_str(), db.error().c_str()));
    db.close();
    return false;
}
} // namespace

bool openDatabase(Database& db, const std::string& path, ILogger* logger) {
    // The order matters: the file is proved to be a writable database before BEGIN, and the first
    // step that fails leaves its reason for refuse to log.
    if (!openWithoutTransaction(db, path) || !db.checkWritable() || !db.beginTransaction())
        return refuse(db, path, logger);
    return true;
}

bool openReadingSession(Database& db, const std::string& path, ILogger* logger) {
    // Reading the schema is what finds out whether the file is a database at all. The read
    // transaction holds its snapshot from its first read on; it writes nothing.
    if (!db.openReadOnly(path) || !db.exec("SELECT count(*) FROM sqlite_master") ||
        !db.exec("BEGIN DEFERRED TRANSACTION; SELECT count(*) FROM sqlite_master;"))
        return refuse(db, path, logger);
    return true;
}

// True for a connection that was not open, unless an earlier commit on it failed.
bool closeDatabase(Database& db) {
    if (db.isOpen())
        db.endTransaction();
    const bool intact = !db.failed();
    db.close();
    return intact;
}

Statement::Statement(const Database& db, const char* sql, ILogger* logger)
    : Statement(db.handle(), sql, logger) {}

// A text that does not compile leaves stmt_ null and logs nothing. The object then stays usable
// but inert: binds do nothing, insertRow returns false, step reports the end and columns read as
// NULL or zero.
Statement::Statement(sqlite3* db, const char* sql, ILogger* logger) : logger_(logger) {
    if (db && sql && sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement::~Statement() {
    finalize();
}

Statement::Statement(Statement&& other) noexcept
    : stmt_(other.stmt_), logger_(other.logger_), failureReported_(other.failureReported_) {
    // Leaves a single owner; otherwise both destructors would finalize the same statement.
    other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    // Without this test, assigning an object to itself would finalize the statement it is about to
    // keep.
    if (this != &other) {
        finalize();
        stmt_ = other.stmt_;
        logger_ = other.logger_;
        failureReported_ = other.failureReported_;
        other.stmt_ = nullptr;
    }
    return *this;
}

void Statement::finalize() {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
}

void Statement::bindInt(int position, int32_t value) {
    if (stmt_)
        sqlite3_bind_int(stmt_, position, value);
}

void Statement::bindInt64(int position, int64_t value) {
    if (stmt_)
        sqlite3_bind_int64(stmt_, position, value);
}

void Statement::bindDouble(int position, double value) {
    if (stmt_)
        sqlite3_bind_double(stmt_, position, value);
}

void Statement::bindText(int position, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's buffer may change or go
    // before the step. Positions count from 1.
    if (stmt_)
        sqlite3_bind_text64(stmt_, position, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// A null pointer is stored as NULL, an empty string as text of length 0.
void Statement::bindText(int position, const char* text) {
    if (!text)
        bindNull(position);
    else
        bindText(position, std::string_view(text));
}

void Statement::bindBlob(int position, const void* data, size_t size) {
    if (!stmt_)
        return;
    // Binding a null data pointer would store NULL; the zeroblob keeps an empty value a blob of
    // zero bytes.
    if (size == 0)
        sqlite3_bind_zeroblob(stmt_, position, 0);
    else
        sqlite3_bind_blob64(stmt_, position, data, size, SQLITE_TRANSIENT);
}

void Statement::bindNull(int position) {
    if (stmt_)
        sqlite3_bind_null(stmt_, position);
}

int Statement::step() {
    // Without a statement the answer is SQLITE_DONE, so a loop that runs while rows come ends at
    // once.
    return stmt_ ? sqlite3_step(stmt_) : SQLITE_DONE;
}

// Ends the current execution but keeps the bound values; clearBindings sets them to NULL.
void Statement::reset() {
    if (stmt_)
        sqlite3_reset(stmt_);
}

void Statement::clearBindings() {
    if (stmt_)
        sqlite3_clear_bindings(stmt_);
}

bool Statement::insertRow() {
    if (!stmt_)
        return false;
    const int rc = sqlite3_step(stmt_);
    const bool stored = rc == SQLITE_DONE || rc == SQLITE_ROW;
    // The low byte is the primary result code, so extended codes count as constraints too: 2067
    // (unique) & 0xff is 19, SQLITE_CONSTRAINT. Such a row is refused without a message; other
    // failures are logged once for each statement, not for each row.
    if (!stored && (rc & 0xff) != SQLITE_CONSTRAINT && logger_ && !failureReported_) {
        failureReported_ = true;
        sqlite3* db = sqlite3_db_handle(stmt_);
        logger_->logAndDispose(
            newEventFrm(2, "Writing a row with '%s' failed: %s.", sqlite3_sql(stmt_), sqlite3_errmsg(db)));
    }
    // Done after a failure as well, since SQLite refuses new bindings on a statement that has been
    // stepped and not reset. The message above is taken before it.
    sqlite3_reset(stmt_);
    return stored;
}

int Statement::columnCount() const {
    return stmt_ ? sqlite3_column_count(stmt_) : 0;
}

bool Statement::columnIsNull(int column) const {
    return !stmt_ || sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

int Statement::columnType(int column) const {
    return stmt_ ? sqlite3_column_type(stmt_, column) : SQLITE_NULL;
}

// SQLite converts the stored value: NULL and text that is no number read as 0. Use columnIsNull
// where the difference matters.
int32_t Statement::columnInt(int column) const {
    return stmt_ ? sqlite3_column_int(stmt_, column) : 0;
}

int64_t Statement::columnInt64(int column) const {
    return stmt_ ? sqlite3_column_int64(stmt_, column) : 0;
}

double Statement::columnDouble(int column) const {
    return stmt_ ? sqlite3_column_double(stmt_, column) : 0.0;
}

// The pointer belongs to SQLite and ends with the next step, reset or finalize, or with a
// conversion of the same column. It is null for NULL.
const char* Statement::columnText(int column) const {
    return stmt_ ? reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column)) : nullptr;
}

// A NULL and a blob of zero bytes both give a null pointer and size 0; columnType distinguishes
// them.
const void* Statement::columnBlob(int column, size_t& size) const {
    size = 0;
    if (!stmt_)
        return nullptr;
    // The pointer first: it may convert the value, which changes its byte count.
    const void* bytes = sqlite3_column_blob(stmt_, column);
    size = bytes ? static_cast<size_t>(sqlite3_column_bytes(stmt_, column)) : 0;
    return bytes;
}

} // namespace plm::drv::abq
