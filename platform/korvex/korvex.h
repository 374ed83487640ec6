// Korvex: the product's database library, as the health-index library reaches it.
//
// A host program names the ledger it has open with proSetLedger; proSelectSql and
// proExecSql then run statements on that ledger. The library holds one open ledger per
// process and is used from one thread.
//
// Binary interface (C linkage, resolved by name with dlsym):
// - Texts are UTF-8, NUL-terminated.
// - Every function that can fail returns 0 on success and a non-zero code on failure;
//   on failure it writes a NUL-terminated message (truncated to fit) into the caller's
//   buffer `error` of `error_size` bytes, when that buffer is given. Nothing throws
//   across the boundary and no memory changes hands.
// - A query result (the result packet) is delivered to the caller's receiver during
//   the call to proSelectSql: first `columns` once, with every column of the result in
//   order, then `row` once per row, in the order the statement yields them, with one
//   value per column. The pointers passed to the receiver are valid only during that
//   callback; the receiver copies what it keeps. A receiver callback must not throw.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KORVEX_EXPORT __attribute__((visibility("default")))

// Value and column kinds of a result packet.
enum KorvexValueKind {
    KORVEX_NULL = 0,
    KORVEX_INTEGER = 1,  // 64-bit signed integer in `integer`
    KORVEX_FLOAT = 2,    // double in `real`
    KORVEX_TEXT = 3,     // `length` bytes at `bytes`, UTF-8, also NUL-terminated
    KORVEX_BLOB = 4      // `length` bytes at `bytes`
};

struct KorvexColumn {
    const char* name;
    // The column's kind: from its declared type (INT.. integer; REAL, FLOA.., DOUB..
    // float; BLOB blob; anything else text), or, for a computed column, from the
    // storage class of its value in the first row (text when there is no row).
    int kind;
    const char* declared_type;  // "" for a computed column
};

struct KorvexValue {
    int kind;
    long long integer;
    double real;
    const char* bytes;
    int length;
};

struct KorvexPacketReceiver {
    void* context;
    void (*columns)(void* context, int count, const struct KorvexColumn* columns);
    void (*row)(void* context, int count, const struct KorvexValue* values);
};

// Opens the ledger at `path` (which must exist) with `key` ("" or NULL for a plain
// file) and makes it the ledger of the following calls, closing the previous one.
// An empty or NULL path only closes the current ledger.
KORVEX_EXPORT int proSetLedger(const char* path, const char* key, char* error, size_t error_size);

// Runs the query `sql` (its first statement) on the ledger and delivers its columns and
// rows to `receiver`.
KORVEX_EXPORT int proSelectSql(const struct KorvexPacketReceiver* receiver, const char* sql,
                               char* error, size_t error_size);

// Runs every statement of `sql` on the ledger; rows a statement yields are discarded,
// so a query is accepted too.
KORVEX_EXPORT int proExecSql(const char* sql, char* error, size_t error_size);

// Signatures, for callers that resolve the functions with dlsym.
typedef int (*KorvexSetLedgerProc)(const char*, const char*, char*, size_t);
typedef int (*KorvexSelectSqlProc)(const struct KorvexPacketReceiver*, const char*, char*, size_t);
typedef int (*KorvexExecSqlProc)(const char*, char*, size_t);

#ifdef __cplusplus
}
#endif
