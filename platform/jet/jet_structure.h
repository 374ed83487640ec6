// The structure of a Jet 4 file as this reader walks it itself, before and instead of
// letting the Jet library follow the pointers: what kind of file it is, the table
// definitions and their usage maps, and the rows of a table in the order Jet's own
// scan returns them.
//
// A file is refused only where reading on would crash or hang the library or return
// rows that are not in the book; what Jet itself writes (moved rows, deleted rows,
// definitions of tables that lost a column, stale row counts) is read as Jet reads it.
// Every check returns an empty text when the structure holds, else a short description
// of the first fault found (Chinese, for the user's message). None of them throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glib.h>  // before mdbtools.h, which wraps it in extern "C"
#include <mdbtools.h>

namespace jet {

constexpr std::uint32_t kPageSize = 4096;
// Where a data page's row directory begins: one two-byte offset per slot.
constexpr std::size_t kDataRowsStart = 14;

// Reads page `number` into the library's page buffer, from the file every time. False
// when it cannot be read.
bool LoadPage(MdbHandle* mdb, std::uint32_t number);

// What the first page says a file is.
enum class FileKind {
    NotJet,     // no Jet signature at all
    Jet3,       // Access 97 or older
    Jet4,       // "Standard Jet DB", Access 2000 to 2003: a book
    Workgroup,  // "Jet System DB", a Jet 4 workgroup (security) file
    Ace,        // "Standard ACE DB", Access 2007 or later
};

// The first page of the file at `path` and its length. Sets `kind`; for Jet 4 files
// (books and workgroup files) checks that the file is a whole number of pages and at
// least the three every database has. For the other kinds the text says in plain words
// what the file is and what the user can do with it.
std::string CheckFileShape(const std::string& path, FileKind& kind);

// The table definition at `page` (with its continuation pages) and its usage map, read
// through `mdb` (which decodes encoded pages). `page_count` is the file's length in
// pages. Fills `pages` with the pages the usage map lists, in ascending order.
std::string CheckTableDefinition(MdbHandle* mdb, std::uint32_t page, std::uint32_t page_count,
                                 std::vector<std::uint32_t>& pages);

// One row as Jet's scan returns it: the page and slot that hold its bytes.
struct RowPlace {
    std::uint32_t page = 0;
    std::uint32_t slot = 0;
    std::uint32_t start = 0;  // offset of the row's first byte in the page
    std::uint32_t size = 0;
};

// The rows of data page `page` of the table defined on page `owner`, in slot order:
// deleted slots and the new places of moved rows (flag 0x8000) are skipped, a slot
// that holds a pointer (0x4000) gives the row it points to. A mapped page that is not a
// data page of this table holds none of its rows. Leaves `mdb`'s page buffer unspecified.
std::string ListPageRows(MdbHandle* mdb, std::uint32_t page, std::uint32_t owner,
                         std::uint32_t page_count, std::vector<RowPlace>& rows);

}  // namespace jet
