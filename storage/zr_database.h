// Database access through Vexdb: the shared TZrDatabase and the account-book functions
// through which all business code reaches the ledger and the configuration database.
//
// Ownership: TZrDatabase has one shared instance, counted by Create and Release; the
// account-book functions create it on first use and keep it to the end of the program.
// The instance and Vexdb hold one open database, reopened only when another book or key
// is asked for (after a pause of 10 ms, 1000 ms before a transaction).
//
// Errors: opening a database that Vexdb cannot open throws StorageError
// "ZRDB_Open Error! ErrorCode=<code>"; a query that yields no columns (not a query, or a
// failed one) throws StorageError. Statements run by ExecSql and ExecBySql never throw
// for a failing statement: they return false, and inside a transaction the failure turns
// the commit into a rollback.
#pragma once

#include <cstdint>
#include <string>

#include "common/dataset.h"
#include "storage/vexdb_binding.h"

// The fixed prefix of the storage layer's open-error message.
inline constexpr const char* kStoragePrefix = "ZRDB";

// Outcomes of Commit besides the wrapper's own commit code (0 means committed).
inline constexpr std::int32_t kRollbackDone = 99;
inline constexpr std::int32_t kRollbackFailed = 98;

class TZrDatabase {
public:
    // The shared instance, allocated on first use; each call adds one reference.
    static TZrDatabase* Create();
    // Drops one reference; the last one frees the shared instance.
    void Release();
    static std::int32_t GetRefCount();
    // The shared instance, or nullptr when none exists (no reference is added).
    static TZrDatabase* Shared();

    // Runs a query on strDbName opened with strKey and returns its rows, the cursor on the
    // first. Column types follow the declared types (VARCHAR/CHAR with their length, TEXT
    // 5000, DATE, DATETIME, INTEGER, REAL), else the first row's value (integer, double,
    // blob, text 100). An integer column meeting a fraction or a value beyond 32 bits is
    // returned as a double column. Unreadable dates read as 1900-01-01.
    DataSet GetDataSet(const std::string& strDbName, const std::string& strKey, const std::string& strSql);
    // Runs one or several ';'-separated statements; true when all of them ran.
    bool ExecSql(const std::string& strDbName, const std::string& strKey, const std::string& strSql);
    // Runs a statement with one blob parameter; `ret` receives the wrapper's error code.
    std::int32_t SaveBlob(const std::string& strDbName, const std::string& strKey, const std::string& strSql,
                          const void* pBlobData, std::int32_t nLen, std::int32_t& ret);
    bool BeginTransaction(const std::string& strDbName, const std::string& strKey);
    // Commits when nothing failed and no rollback is forced (the wrapper's code, 0 when
    // committed); otherwise rolls back and returns 99, or 98 when the rollback failed.
    std::int32_t Commit(bool bForceRollBack);

    const std::string& AccountBook() const { return FAccountBook; }
    const std::string& AccountBookPwd() const { return FAccountBookPwd; }
    bool IsInTrans() const { return FIsInTrans; }
    bool CanCommit() const { return FCanCommit; }
    bool DBChanged() const { return FDBChanged; }
    void SetAccountBook(const std::string& path) { FAccountBook = path; }
    void SetAccountBookPwd(const std::string& key) { FAccountBookPwd = key; }
    void SetIsInTrans(bool value) { FIsInTrans = value; }

    // Why the ledger stopped taking writes (a full disk, a read-only file, an I/O error,
    // a batch whose commit failed), naming the ledger; empty while every write stood.
    // Kept from the first such failure until SetAccountBook names a book again.
    const std::string& WriteFailure() const { return FWriteFailure; }
    void ClearWriteFailure() { FWriteFailure.clear(); }
    // Keeps `code` as the write failure when it is one of the errors above.
    void NoteWriteFailure(std::int32_t code);
    // Keeps a nonzero `code` as the write failure whatever it is: writes that were told
    // they succeeded did not reach the file.
    void NoteLostWrites(std::int32_t code);

    TZrDatabase(const TZrDatabase&) = delete;
    TZrDatabase& operator=(const TZrDatabase&) = delete;

private:
    TZrDatabase() = default;

    void Connect(const std::string& strDbName, const std::string& strKey, int pauseMs, std::int32_t& err);
    std::int32_t OpenDatabase(const std::string& strDbName, const std::string& strKey, std::int32_t& err);
    // Keeps the first write failure, `reason` with its `code`; nothing for a code of 0 or
    // an empty reason.
    void KeepWriteFailure(std::int32_t code, const std::string& reason);

    std::string FAccountBook;
    std::string FAccountBookPwd;
    bool FIsInTrans = false;
    bool FCanCommit = false;
    bool FDBChanged = false;
    std::string FWriteFailure;
    // The database Vexdb was last opened on by this instance, and its key.
    std::string FOpenBook;
    std::string FOpenBookPwd;
};

// The account-book layer. GetDataBySql and ExecBySql work on the current account book
// (the one SetAccountBook named; the configuration database's LAST_ACCOUNT_BOOK when none
// is set or the configuration database is the one open).
DataSet GetDataBySql(const std::string& sql);
// Never throws for a failing statement; returns false when a statement of `sql` failed.
bool ExecBySql(const std::string& sql);
bool BeginBookTrans();
std::int32_t CommitBookTrans(bool bForceRollBack);
// Names the current account book; opens nothing and clears the transaction flag.
void SetAccountBook(const std::string& path, const std::string& password);
// The last account book the product used, from the configuration database; both empty
// when it names none.
void GetLastAccountBook(std::string& path, std::string& password);
DataSet GetCfgDataBySql(const std::string& sql);
// Why writes to the current account book did not all reach the file, naming the book and
// the reason; empty while they did (see TZrDatabase::WriteFailure).
std::string BookWriteFailure();

// For the life of the object, writes to the current account book outside transactions
// are committed in batches at most `intervalMs` apart instead of one by one (see
// SetVexdbCommitInterval: a failing statement, a transaction, a stop of the program all
// leave the rows before them committed). End, or else the destructor, commits what is
// held; a batch that could not be committed is kept as the book's write failure
// (BookWriteFailure), since its statements were told they succeeded. Without a Vexdb
// that offers batching, nothing changes.
class TBookWriteBatching {
public:
    explicit TBookWriteBatching(std::int32_t intervalMs = kBookCommitIntervalMs);
    ~TBookWriteBatching();
    TBookWriteBatching(const TBookWriteBatching&) = delete;
    TBookWriteBatching& operator=(const TBookWriteBatching&) = delete;

    // Switches batching off, committing what is held; later calls do nothing.
    void End();

    static constexpr std::int32_t kBookCommitIntervalMs = 1000;

private:
    bool ended_ = false;
};
