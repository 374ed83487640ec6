/*
 * Creates a fresh configuration database. It removes the old file and its SQLite side files, opens
 * a new file, keys it when a key is given, creates MONEY_DICT and inserts the single
 * SYS/LAST_ACCOUNT_BOOK row. The handle and the prepared statement sit in unique_ptrs, so a throw
 * from Check at any step still finalizes the statement and closes the database. Every SQLite step
 * that reports a result code goes through Check, which turns a failure into std::runtime_error.
 */
#include "storage/tools/config_writer.h"

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

constexpr const char* kSchema =
    "CREATE TABLE MONEY_DICT ("
    " TABLE_NAME VARCHAR(30) NOT NULL,"
    " COL_NAME VARCHAR(30) NOT NULL,"
    " COL_DESC VARCHAR(100),"
    " VAL1 VARCHAR(260),"
    " VAL1_DESC VARCHAR(260),"
    " VAL2 VARCHAR(260),"
    " VAL2_DESC VARCHAR(260),"
    " VAL3 VARCHAR(100),"
    " VAL3_DESC VARCHAR(100),"
    " VAL4 VARCHAR(100),"
    " VAL4_DESC VARCHAR(100),"
    " COMMON_TYPE VARCHAR(30),"
    " IS_HIDE INTEGER DEFAULT 0,"
    " ISSYSTEM VARCHAR(1),"
    " STATE VARCHAR(3),"
    " STATE_DATE VARCHAR(19),"
    " UPDATE_CHECK VARCHAR(40));";

constexpr const char* kInsertLastBook =
    "INSERT INTO MONEY_DICT (TABLE_NAME, COL_NAME, COL_DESC, VAL1, VAL2, IS_HIDE, ISSYSTEM, STATE)"
    " VALUES ('SYS', 'LAST_ACCOUNT_BOOK', 'last account book', ?1, ?2, 0, 'Y', '10A');";

// SQLITE_DONE counts as success so that the result of sqlite3_step on the INSERT passes through
// the same check. With a null handle the message comes from the code alone.
void Check(sqlite3* db, int rc, const std::string& what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        throw std::runtime_error(what + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

// Failures of std::remove are ignored, since a missing file is the usual case. Removing the -wal,
// -shm and -journal files too leaves no side file of an earlier database beside the new one.
void RemoveFile(const std::string& path)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::remove((path + suffix).c_str());
}

}  // namespace

void WriteConfigDatabase(const std::string& path, const std::string& key, const std::string& lastBook,
                         const std::string& lastBookPassword)
{
    RemoveFile(path);
    sqlite3* raw = nullptr;
    // SQLITE_OPEN_CREATE is what lets this create the file, unlike Vexdb's Open, which refuses a
    // missing file.
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Wrapped before the check because sqlite3_open_v2 can hand back a handle even when it fails,
    // and that handle must still be closed.
    Database db(raw);
    Check(db.get(), rc, "Cannot create " + path);
    if (!key.empty()) {
        // Each single quote in the key is doubled so the key stays one SQL string literal; for
        // example, a'b becomes 'a''b'.
        std::string pragma = "PRAGMA key = '";
        for (char c : key)
            pragma += c == '\'' ? std::string("''") : std::string(1, c);
        pragma += "';";
        Check(db.get(), sqlite3_exec(db.get(), pragma.c_str(), nullptr, nullptr, nullptr), "Cannot key " + path);
    }
    Check(db.get(), sqlite3_exec(db.get(), kSchema, nullptr, nullptr, nullptr), "Cannot write " + path);

    sqlite3_stmt* insert = nullptr;
    Check(db.get(), sqlite3_prepare_v2(db.get(), kInsertLastBook, -1, &insert, nullptr), "Cannot write " + path);
    // Declared after db, so it is destroyed first and the statement is finalized before the
    // database closes.
    Statement statement(insert);
    // SQLITE_TRANSIENT makes SQLite copy the text, so the string buffers need not outlive the
    // bind. An empty string binds as empty text, not NULL.
    sqlite3_bind_text(insert, 1, lastBook.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, lastBookPassword.c_str(), -1, SQLITE_TRANSIENT);
    Check(db.get(), sqlite3_step(insert), "Cannot write " + path);
}
