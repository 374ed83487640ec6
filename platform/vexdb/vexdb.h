// Vexdb: the product's small SQLite wrapper library, 27 C functions over SQLite.
//
// The library keeps one open database and one current result inside itself; calls must
// come from one thread and must not interleave. Texts are NUL-terminated UTF-8 byte
// strings. A text or blob result points into memory the library owns and stays valid
// until the next call into the library; callers copy it at once. Every function that
// takes "err" sets it: 0 on success, otherwise an SQLite result code (SQLITE_MISUSE when
// there is no open database, no current result or no current row, SQLITE_RANGE for a
// column or name that does not exist). Column numbers are zero-based.
//
// Open opens an existing file only (a missing file is an error, never a new empty
// database) and checks the key by reading the schema, so a wrong or missing key is
// reported by Open itself. An empty key opens a plain SQLite file.
//
// Durability: the open database runs with journal_mode=WAL and synchronous=NORMAL. Each
// statement outside a transaction commits into the write-ahead log without waiting for
// the disk; the log is copied into the file (with a flush) only every 16384 pages. A
// crash of the program loses nothing that was committed; a crash of the operating system
// or a power cut may lose the last commits but never corrupts the file. Close (and Open
// of another file) checkpoints the log and returns the file to a rollback journal, so a
// closed database is one self-contained file again; until then the "-wal" file beside
// it holds the latest commits and must stay with it.
#pragma once

#ifdef __cplusplus
#include <cstdint>
#else
#include <stdbool.h>
#include <stdint.h>
#endif

#if defined(VEXDB_BUILDING)
#define VEXDB_EXPORT __attribute__((visibility("default")))
#else
#define VEXDB_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Opens the database file at `path` with `key`, closing any database that is open.
VEXDB_EXPORT int32_t Open(const char* path, const char* key, int32_t* err);
VEXDB_EXPORT bool IsOpen(void);
// Closes the open database; returns 0 (also when none was open).
VEXDB_EXPORT int32_t Close(void);
// Applies `key` to the open database (for a database opened without one).
VEXDB_EXPORT int32_t SetKey(const char* key, int32_t* err);
// Re-encrypts the open database with `newKey` (empty: removes the key).
VEXDB_EXPORT int32_t ResetKey(const char* newKey, int32_t* err);

// Runs every ';'-separated statement of `sql` in order, stopping at the first that fails.
// The last query among them becomes the current result, already positioned before its
// first row, so the column functions describe it at once; without a query there is no
// current result.
VEXDB_EXPORT int32_t Cmd(const char* sql, int32_t* err);
VEXDB_EXPORT int32_t ClearResult(void);
// Makes the next row current; the first call after Cmd makes the first row current.
VEXDB_EXPORT bool More(int32_t* err);

// Values of the current row; NULL and errors give the default.
VEXDB_EXPORT double GetDoubleById(int32_t column, int32_t* err, double defaultValue);
VEXDB_EXPORT double GetDoubleByName(const char* name, int32_t* err, double defaultValue);
VEXDB_EXPORT const char* GetById(int32_t column, int32_t* err, const char* defaultValue);
VEXDB_EXPORT const char* GetByName(const char* name, int32_t* err, const char* defaultValue);
VEXDB_EXPORT int32_t GetLongById(int32_t column, int32_t* err, int32_t defaultValue);
VEXDB_EXPORT int32_t GetLongByName(const char* name, int32_t* err, int32_t defaultValue);
VEXDB_EXPORT const void* GetBlobById(int32_t column, int32_t* length, int32_t* err);
VEXDB_EXPORT const void* GetBlobByName(const char* name, int32_t* length, int32_t* err);

// Runs one statement with `data` bound to its single parameter.
VEXDB_EXPORT int32_t SaveBlob(const char* sql, const void* data, int32_t length, int32_t* err);

// Transaction control; 0 when the step succeeded, else the SQLite result code.
VEXDB_EXPORT int32_t BeginTransaction(void);
VEXDB_EXPORT int32_t Commit(void);
VEXDB_EXPORT int32_t Rollback(void);

// Description of the current result.
VEXDB_EXPORT int32_t NumFields(int32_t* err);
VEXDB_EXPORT int32_t FieldIndex(const char* name, int32_t* err);
// SQLite's fundamental type of the column's value in the current row (before the first
// More: the first row): 1 integer, 2 float, 3 text, 4 blob, 5 null (also without rows).
VEXDB_EXPORT int32_t FieldDataType(int32_t column, int32_t* err);
VEXDB_EXPORT const char* FieldName(int32_t column, int32_t* err);
// Writes the declared type name without its length suffix into `typeName` (the caller
// supplies 101 bytes; at most 100 are used before the NUL) and the declared length into
// `length` ("VARCHAR(50)" gives "VARCHAR" and 50; an expression gives "" and 0).
VEXDB_EXPORT int32_t FieldDeclType(int32_t column, char* typeName, int32_t* length, int32_t* err);
VEXDB_EXPORT bool FieldIsNullById(int32_t column, int32_t* err);
VEXDB_EXPORT bool FieldIsNullByName(const char* name, int32_t* err);

// Beyond the 27: write batching for a bulk writer such as the import. With a positive
// interval, writes outside the caller's transactions share a transaction of the
// library's own that is committed once it is `milliseconds` old (checked at the next
// write), before any statement that is neither a query nor INSERT, UPDATE, DELETE or
// REPLACE, when a statement outside a transaction fails (so everything before the
// failure stands, as without batching), on Close, and when batching is switched off
// with 0 (the default). A transaction begun while batching is a savepoint in the batch:
// Rollback undoes exactly its writes, Commit leaves them to the batch's commit, and a
// transaction still open at Close is rolled back. A failing statement outside a
// transaction is undone alone, as without batching; inside one it leaves what SQLite
// leaves in any transaction, for the caller to commit or roll back. Until a batch
// commits, other connections do not see its rows; a killed program loses at most the
// open batch and leaves a sound file. A batch whose writes do not reach the file (its
// COMMIT fails, or an error such as a full disk makes SQLite roll it back whole) is lost:
// the statement that meets the loss fails with its code, and so does every later write
// and transaction until batching is switched off. Returns the commit's result code;
// switching off returns the code of a batch lost since batching was switched on.
VEXDB_EXPORT int32_t SetCommitInterval(int32_t milliseconds);

// Pointer types of the 27 functions, for callers that resolve them at run time.
typedef int32_t (*VexdbOpenFn)(const char*, const char*, int32_t*);
typedef bool (*VexdbIsOpenFn)(void);
typedef int32_t (*VexdbCloseFn)(void);
typedef int32_t (*VexdbSetKeyFn)(const char*, int32_t*);
typedef int32_t (*VexdbResetKeyFn)(const char*, int32_t*);
typedef int32_t (*VexdbCmdFn)(const char*, int32_t*);
typedef int32_t (*VexdbClearResultFn)(void);
typedef bool (*VexdbMoreFn)(int32_t*);
typedef double (*VexdbGetDoubleByIdFn)(int32_t, int32_t*, double);
typedef double (*VexdbGetDoubleByNameFn)(const char*, int32_t*, double);
typedef const char* (*VexdbGetByIdFn)(int32_t, int32_t*, const char*);
typedef const char* (*VexdbGetByNameFn)(const char*, int32_t*, const char*);
typedef int32_t (*VexdbGetLongByIdFn)(int32_t, int32_t*, int32_t);
typedef int32_t (*VexdbGetLongByNameFn)(const char*, int32_t*, int32_t);
typedef const void* (*VexdbGetBlobByIdFn)(int32_t, int32_t*, int32_t*);
typedef const void* (*VexdbGetBlobByNameFn)(const char*, int32_t*, int32_t*);
typedef int32_t (*VexdbSaveBlobFn)(const char*, const void*, int32_t, int32_t*);
typedef int32_t (*VexdbBeginTransactionFn)(void);
typedef int32_t (*VexdbCommitFn)(void);
typedef int32_t (*VexdbRollbackFn)(void);
typedef int32_t (*VexdbNumFieldsFn)(int32_t*);
typedef int32_t (*VexdbFieldIndexFn)(const char*, int32_t*);
typedef int32_t (*VexdbFieldDataTypeFn)(int32_t, int32_t*);
typedef const char* (*VexdbFieldNameFn)(int32_t, int32_t*);
typedef int32_t (*VexdbFieldDeclTypeFn)(int32_t, char*, int32_t*, int32_t*);
typedef bool (*VexdbFieldIsNullByIdFn)(int32_t, int32_t*);
typedef bool (*VexdbFieldIsNullByNameFn)(const char*, int32_t*);
typedef int32_t (*VexdbSetCommitIntervalFn)(int32_t);

#ifdef __cplusplus
}
#endif
