// The model database as the deck readers use it: a connection that owns its handle and a statement
// that owns its prepared form. URI file names are never interpreted, values are always bound, and
// every call on a statement whose prepare failed is a no-op.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;
class ILogger;

namespace plm::drv::abq {

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens the file read-write, creating it when missing. False, with the reason in error() and no
    // handle kept, when it cannot be opened; an empty path and ":memory:" name no file.
    bool open(const std::string& path);
    // Opens the file for reading only: nothing is written to it, a missing file is not created.
    bool openReadOnly(const std::string& path);
    // Opens the file read-write, creating it when missing, in SQLite's serialized mode: several
    // threads may share the connection.
    bool openShared(const std::string& path);
    // True when the file is a database that this connection can write.
    bool checkWritable();
    void close();
    bool isOpen() const { return db_ != nullptr; }
    sqlite3* handle() const { return db_; }

    // Executes SQL text without bound values (pragmas, schema, transaction brackets).
    bool exec(const char* sql);
    // Transaction brackets; a failed end marks the connection as failed.
    bool beginTransaction();
    bool endTransaction();
    // A write of this connection was lost (a transaction could not be committed).
    bool failed() const { return failed_; }

    const std::string& error() const { return error_; }

private:
    bool openWithFlags(const std::string& path, int flags);
    void takeError();

    sqlite3* db_ = nullptr;
    bool failed_ = false;
    std::string error_;
};

// The database session of one deck file: open, check, "PRAGMA synchronous = OFF",
// "PRAGMA journal_mode = OFF" and "BEGIN TRANSACTION". False (nothing left open) when the file is
// not a writable database; the reason is logged at level 2 when a logger is given.
bool openDatabase(Database& db, const std::string& path, ILogger* logger);
// "END TRANSACTION" and close; false when a write of the session was lost.
bool closeDatabase(Database& db);
// Open and the two pragmas, without a transaction (schema creation, the NAMES rows).
bool openWithoutTransaction(Database& db, const std::string& path);
// A session that only reads: opened read-only, checked, inside one read transaction, so that every
// read sees the same rows. Nothing is written to the file and no pragma changes it (a WAL database
// keeps its journal mode). False (nothing left open) when the file is no database that can be read;
// the reason is logged at level 2 when a logger is given. "COMMIT TRANSACTION" ends it.
bool openReadingSession(Database& db, const std::string& path, ILogger* logger);

class Statement {
public:
    Statement() = default;
    // An empty statement when the prepare fails. Failed row writes are reported to the logger.
    Statement(const Database& db, const char* sql, ILogger* logger = nullptr);
    Statement(sqlite3* db, const char* sql, ILogger* logger = nullptr);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool empty() const { return stmt_ == nullptr; }
    void finalize();

    // Positions count from 1. Texts and blobs are copied at bind time.
    void bindInt(int position, int32_t value);
    void bindInt64(int position, int64_t value);
    void bindDouble(int position, double value);
    void bindText(int position, std::string_view text);
    // A null text binds NULL.
    void bindText(int position, const char* text);
    // A zero-length blob, not NULL, when size is 0.
    void bindBlob(int position, const void* data, size_t size);
    void bindNull(int position);

    // SQLITE_ROW, SQLITE_DONE or an error code; SQLITE_DONE for an empty statement.
    int step();
    void reset();
    void clearBindings();

    // One row of an insert: step and reset. A refusal by a constraint of the schema is silent; any
    // other failure is logged at level 2 (the first of each statement). True when the row was stored.
    bool insertRow();

    int columnCount() const;
    bool columnIsNull(int column) const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL (also for an empty statement).
    int columnType(int column) const;
    int32_t columnInt(int column) const;
    int64_t columnInt64(int column) const;
    double columnDouble(int column) const;
    // Null for NULL.
    const char* columnText(int column) const;
    // The bytes of a BLOB value and their count; null and 0 for NULL or a zero-length blob.
    const void* columnBlob(int column, size_t& size) const;

private:
    sqlite3_stmt* stmt_ = nullptr;
    ILogger* logger_ = nullptr;
    bool failureReported_ = false;
};

} // namespace plm::drv::abq
