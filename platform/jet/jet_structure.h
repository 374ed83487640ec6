// Checks of a Jet 4 file's structure that this reader makes itself, before it lets the
// Jet library follow the pointers: libmdb trusts page numbers and map sizes and can
// crash or invent blank rows on a damaged or truncated file.
//
// Every check returns an empty text when the structure holds, else a short description
// of the first fault found (Chinese, for the user's message). None of them throws.
#pragma once

#include <cstdint>
#include <string>

#include <glib.h>  // before mdbtools.h, which wraps it in extern "C"
#include <mdbtools.h>

namespace jet {

constexpr std::uint32_t kPageSize = 4096;

// The first page of the file at `path` and its length: a Jet 4 header, a whole number of
// pages and at least the three pages every database has. Sets `not_jet` when the file is
// not a Jet database at all (as opposed to a damaged one).
std::string CheckFileShape(const std::string& path, bool& not_jet);

// The table definition at `page`, its usage map and every data page the map names,
// read through `mdb` (which decodes encoded pages). `page_count` is the file's length
// in pages.
std::string CheckTableDefinition(MdbHandle* mdb, std::uint32_t page, std::uint32_t page_count);

}  // namespace jet
