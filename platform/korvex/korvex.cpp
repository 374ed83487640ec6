/*
 * Holds one SQLite ledger for a host and runs SQL against it through C entry points. proSetLedger
 * opens the file read-write, applies an optional key and proves it by reading the schema.
 * proSelectSql steps a statement once, so column kinds can use the first row, then hands the
 * columns and each row to the receiver's callbacks. proExecSql runs statements and delivers no
 * rows. All three share the file-scope connection, so the others fail until proSetLedger succeeds.
 * Errors return 1 with the message copied into the caller's buffer.
 */
#include "platform/korvex/korvex.h"

#include <dlfcn.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The ledger the host has named; the library serves one host thread.
sqlite3* ledger = nullptr;

// Copies at most error_size - 1 bytes and always ends with a NUL: with error_size 8 and a 20-byte
// message, 7 bytes and '\0' are written. A null buffer or zero size writes nothing but still
// returns 1.
int Fail(char* error, size_t error_size, const std::string& message)
{
    if (error && error_size > 0) {
        size_t n = message.size() < error_size - 1 ? message.size() : error_size - 1;
        std::memcpy(error, message.data(), n);
        error[n] = '\0';
    }
    return 1;
}

// Reads the last error of the shared connection, so it must run before anything else touches the
// ledger or the statement.
int FailWithLedgerError(char* error, size_t error_size)
{
    return Fail(error, error_size, sqlite3_errmsg(ledger));
}

void CloseLedger()
{
    // Resetting to null makes later entry points report that no ledger is open.
    if (ledger) {
        sqlite3_close_v2(ledger);
        ledger = nullptr;
    }
}

bool Contains(const std::string& upper, const char* part)
{
    return upper.find(part) != std::string::npos;
}

// The order of the checks decides overlaps: "BIGINT" and "POINT" give INTEGER, "DOUBLE PRECISION"
// gives FLOAT, and "NUMERIC" or "DATE" fall through to TEXT.
int KindOfDeclaredType(const char* declared)
{
    std::string upper(declared);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (Contains(upper, "INT"))
        return KORVEX_INTEGER;
    if (Contains(upper, "REAL") || Contains(upper, "FLOA") || Contains(upper, "DOUB"))
        return KORVEX_FLOAT;
    if (Contains(upper, "BLOB"))
        return KORVEX_BLOB;
    return KORVEX_TEXT;
}

int KindOfStorageClass(int storage)
{
    // SQLITE_NULL lands in the default branch, so a null value counts as TEXT.
    switch (storage) {
    case SQLITE_INTEGER: return KORVEX_INTEGER;
    case SQLITE_FLOAT: return KORVEX_FLOAT;
    case SQLITE_BLOB: return KORVEX_BLOB;
    default: return KORVEX_TEXT;
    }
}

// Column kinds come from the declared types; a computed column takes the kind of its
// value in the current row, when there is one.
void DeliverColumns(sqlite3_stmt* statement, bool hasRow, const KorvexPacketReceiver& receiver)
{
    int count = sqlite3_column_count(statement);
    std::vector<KorvexColumn> columns(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const char* declared = sqlite3_column_decltype(statement, i);
        KorvexColumn& column = columns[static_cast<size_t>(i)];
        column.name = sqlite3_column_name(statement, i);
        column.declared_type = declared ? declared : "";
        if (declared)
            column.kind = KindOfDeclaredType(declared);
        else if (hasRow)
            column.kind = KindOfStorageClass(sqlite3_column_type(statement, i));
        else
            column.kind = KORVEX_TEXT;
    }
    // The array lives only for this call, so the receiver must copy what it keeps.
    if (receiver.columns)
        receiver.columns(receiver.context, count, columns.data());
}

void DeliverRow(sqlite3_stmt* statement, const KorvexPacketReceiver& receiver)
{
    int count = sqlite3_column_count(statement);
    std::vector<KorvexValue> values(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        KorvexValue& value = values[static_cast<size_t>(i)];
        // Each value starts as NULL, so a NULL column needs no case of its own.
        value = KorvexValue{KORVEX_NULL, 0, 0.0, nullptr, 0};
        switch (sqlite3_column_type(statement, i)) {
        case SQLITE_INTEGER:
            value.kind = KORVEX_INTEGER;
            value.integer = sqlite3_column_int64(statement, i);
            break;
        case SQLITE_FLOAT:
            value.kind = KORVEX_FLOAT;
            value.real = sqlite3_column_double(statement, i);
            break;
        case SQLITE_TEXT:
            value.kind = KORVEX_TEXT;
            // The bytes point into SQLite's row buffer and stay valid only until the next step.
            value.bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            // The length is taken after the text so it measures the text form just fetched.
            value.length = sqlite3_column_bytes(statement, i);
            break;
        case SQLITE_BLOB:
            value.kind = KORVEX_BLOB;
            value.bytes = static_cast<const char*>(sqlite3_column_blob(statement, i));
            value.length = sqlite3_column_bytes(statement, i);
            break;
        default:
            break;
        }
    }
    if (receiver.row)
        receiver.row(receiver.context, count, values.data());
}

// Unloading Korvex closes the ledger the host named, whose connection would otherwise be
// lost with the library. When Korvex ran its own SQLite (a host without one), SQLite's
// process-wide state (the cipher layer's file-system shim among it) lives in this library
// and is released with it; the state of a host's SQLite is the host's.
__attribute__((destructor)) void ReleaseLedger()
{
    CloseLedger();
    // Equal module bases mean sqlite3_shutdown is linked into this library and not the host.
    Dl_info sqlite{};
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&sqlite3_shutdown), &sqlite) != 0 &&
        dladdr(reinterpret_cast<void*>(&ReleaseLedger), &self) != 0 && sqlite.dli_fbase == self.dli_fbase)
        sqlite3_shutdown();
}

}  // namespace

extern "C" int proSetLedger(const char* path, const char* key, char* error, size_t error_size)
{
    // The old ledger is closed first, so a null or empty path only closes, and a failed open
    // leaves no ledger.
    CloseLedger();
    if (!path || !*path)
        return 0;
    sqlite3* opened = nullptr;
    // Without SQLITE_OPEN_CREATE, a missing file fails instead of being created empty.
    int rc = sqlite3_open_v2(path, &opened, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = std::string(path) + ": " +
                              (opened ? sqlite3_errmsg(opened) : sqlite3_errstr(rc));
        sqlite3_close_v2(opened);
        return Fail(error, error_size, message);
    }
    // An empty key applies no key, so the file must then be readable unkeyed.
    if (key && *key)
        sqlite3_key(opened, key, static_cast<int>(std::strlen(key)));
    // Reading the schema proves the file is a ledger and the key fits.
    rc = sqlite3_exec(opened, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = std::string(path) + ": " + sqlite3_errmsg(opened);
        sqlite3_close_v2(opened);
        return Fail(error, error_size, message);
    }
    // Waits up to 5000 ms on a locked file before a statement fails as busy.
    sqlite3_busy_timeout(opened, 5000);
    ledger = opened;
    return 0;
}

extern "C" int proSelectSql(const KorvexPacketReceiver* receiver, const char* sql, char* error,
                            size_t error_size)
{
    if (!ledger)
        return Fail(error, error_size, "no ledger is open");
    if (!receiver || !sql)
        return Fail(error, error_size, "proSelectSql needs a receiver and a statement");
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(ledger, sql, -1, &statement, nullptr) != SQLITE_OK)
        return FailWithLedgerError(error, error_size);
    // Prepare succeeds with no statement when the text is empty or holds only comments.
    if (!statement)
        return Fail(error, error_size, "the statement is empty");

    int rc = sqlite3_step(statement);
    // Columns are delivered even when the result has no rows.
    DeliverColumns(statement, rc == SQLITE_ROW, *receiver);
    while (rc == SQLITE_ROW) {
        DeliverRow(statement, *receiver);
        rc = sqlite3_step(statement);
    }
    // The error is read before finalize releases the statement; rows already delivered stay with
    // the receiver.
    int result = rc == SQLITE_DONE ? 0 : FailWithLedgerError(error, error_size);
    sqlite3_finalize(statement);
    return result;
}

extern "C" int proExecSql(const char* sql, char* error, size_t error_size)
{
    if (!ledger)
        return Fail(error, error_size, "no ledger is open");
    if (!sql)
        return Fail(error, error_size, "proExecSql needs a statement");
    char* message = nullptr;
    // Runs every statement in the text in order and stops at the first failure; the earlier ones
    // stay applied.
    if (sqlite3_exec(ledger, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return 0;
    std::string text = message ? message : sqlite3_errmsg(ledger);
    sqlite3_free(message);
    return Fail(error, error_size, text);
}
