// Writes genuine Jet 4 (Access 2000) database files: legacy account books (`qv6`) and
// workgroup files (`qv.mdw`) for tests, the sample installation and the benchmarks.
//
// A Book is plain data (tables of typed columns and rows of Variant values) owned by the
// caller; the writer only reads it. Every function throws std::runtime_error with a
// message that names the file (and, for descriptions, the line) on any failure:
// a value that does not fit its column, a row larger than a page, an unwritable path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/variant.h"

namespace legacybook {

// Jet column types the legacy book uses.
//   Boolean   Yes/No, kept in the null mask as Jet does (Variant Bool or a number)
//   Byte      unsigned 8 bits        Integer  signed 16 bits     Long  signed 32 bits
//   Currency  64 bits scaled by 10000 (Variant Double, or a decimal Text for exact cents)
//   Single    32-bit float           Double   64-bit float
//   DateTime  days since 1899-12-30 (Variant Date, DateTime or Double)
//   Text      up to `size` characters (<= 255), UTF-8 in the Variant
//   Memo      long text (kept inline when short, else on long-value pages)
//   Binary    up to 255 bytes (Variant Blob)      LongBinary  OLE object (Variant Blob)
enum class ColumnType {
    Boolean, Byte, Integer, Long, Currency, Single, Double, DateTime, Text, Memo, Binary, LongBinary
};

struct Column {
    std::string name;
    ColumnType type = ColumnType::Long;
    int size = 0;  // Text: maximum number of characters; ignored for other types
};

// Rows hold one Variant per column, in column order; a NULL Variant is a NULL value
// (a Boolean column stores NULL as No, as Jet does).
struct Table {
    std::string name;
    std::vector<Column> columns;
    std::vector<std::vector<Variant>> rows;

    int ColumnIndex(const std::string& column) const;  // -1 when absent (case-insensitive)
};

struct Book {
    std::vector<Table> tables;

    Table* Find(const std::string& name);  // nullptr when absent (case-insensitive)
    const Table* Find(const std::string& name) const;
};

// What years of edits by Jet leave in a book; each applies to every table but the
// catalog. A reader that reads the book as Jet does sees the same rows as without them
// (the deleted rows aside).
struct JetHistory {
    // Rows an update moved: the row's slot holds a pointer (flag 0x4000) to its bytes on
    // a later page, where their slot carries the flag 0x8000. Spread over the table.
    int moved_rows = 0;
    // Deleted rows: copies of rows spread over the table (with IDs after the table's
    // largest when it has a Long column ID), their slots flagged 0x8000 and 0xC000 in turn.
    int deleted_rows = 0;
    // A Text column dropped after every row was written: the rows still hold it, and
    // the definition's count of variable columns ever (offset 43) exceeds its columns.
    bool dropped_column = false;
    // A stored row count that is not the number of rows (2 x rows + 1).
    bool stale_row_counts = false;
    // Usage maps of the reference type (1), which point to bitmap pages, as Jet uses for
    // large tables; chosen by itself when a table's pages do not fit an inline map.
    bool reference_maps = false;
};

struct WriteOptions {
    bool encode_rc4 = false;        // encode every page after the header with db_key
    std::uint32_t db_key = 0x1234ABCD;
    JetHistory history;
};

// The workgroup user and password the import logs in with.
inline constexpr const char* kWorkgroupUser = "qv5gatekeeperx";
inline constexpr const char* kWorkgroupPassword = "k7p2x9Q4";

// Writes `book` as a Jet 4 file at `path` (replacing it), with the system catalog
// MSysObjects and one table definition per table.
void WriteJetFile(const Book& book, const std::string& path, const WriteOptions& options = {});

// Writes a Jet 4 workgroup file as Jet writes one: the signature "Jet System DB" and the
// account table MSysAccounts (Name, SID, Password, FGroup NOT NULL and true for groups,
// OLDSID) with the groups Admins and Users, the users Engine, Creator and admin, and `user`.
void WriteWorkgroupFile(const std::string& path, const std::string& user = kWorkgroupUser,
                        const std::string& password = kWorkgroupPassword);

// Every table the import reads, with its columns and no rows.
Book LegacySchema();

// Parses the text description format (see docs/legacy-book.md):
//   table NAME                 starts a table; with no column lines the legacy
//                              schema's columns of NAME are used
//   column NAME TYPE [SIZE]    TYPE: Boolean Byte Integer Long Currency Single Double
//                              DateTime Text Memo
//   row V1 | V2 | ...          values in column order; NULL is a NULL value, "..." a
//                              quoted text (\" \\ \n \t \| escapes), dates as
//                              yyyy-mm-dd[ hh:nn:ss]; other words are taken as they stand
//   set COLUMN=V | COLUMN=V    a row naming its columns; the rest are NULL
//   # comment, blank lines ignored
// `source` names the text in error messages ("source:line: ...").
Book ReadDescription(const std::string& text, const std::string& source = "description");
Book ReadDescriptionFile(const std::string& path);

// A consistent legacy book with persons, accounts of every kind, categories, securities,
// funds and `transactions` transactions of every legacy type. The same seed always
// gives the same book (std::mt19937 seeded with `seed`; see docs/legacy-book.md).
// With `dates_against_ids` the transaction IDs run against the dates (ID 1 is the latest
// transaction); every other value is the same as without it.
Book SynthesizeLegacyBook(int transactions, std::uint32_t seed, bool dates_against_ids = false);

}  // namespace legacybook
