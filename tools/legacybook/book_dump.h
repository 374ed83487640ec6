// `legacybook dump`: every user table of a book, read through the same reader the import
// uses, as JSON lines, so that a user or a supporter can check that a book can be read
// before importing it.
//
// One line per table: {"table": NAME, "columns": [NAMES], "rows": [[VALUES], ...]}.
// Values: null, true/false, integers, numbers (currency exact to its four places),
// strings, dates as {"days": N} (days since 1899-12-30), binaries as {"blob": "hex"}.
// Long binary (OLE) columns are not read, as by the import.
#pragma once

#include <iosfwd>
#include <string>

namespace legacybook {

struct DumpRequest {
    std::string book;
    std::string workgroup;  // empty: the book is read without a workgroup check
    std::string user;
    std::string table;      // empty: every user table
};

// Writes the lines to `out`. Throws LegacyDbError with the reader's refusal, or when
// the book has no table of the requested name.
void DumpBook(const DumpRequest& request, std::ostream& out);

}  // namespace legacybook
