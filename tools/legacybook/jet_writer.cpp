// The Jet 4 file writer: lays out the header page, the catalog, one table definition
// per table, data pages, long-value pages and usage maps, then writes the file.
//
// Page layout of a written file:
//   0            database definition page (header fields masked as Jet 4 masks them)
//   1            global page usage map
//   2            table definition of MSysObjects
//   3 ..         table definitions of the tables, in book order
//   then         data and long-value pages of MSysObjects and of each table
//   last         pages holding the tables' usage maps (and, for maps of the reference
//                type, the bitmap pages they point to)
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "tools/legacybook/jet_values.h"
#include "tools/legacybook/legacy_book.h"

namespace legacybook {
namespace {

using detail::Bytes;

constexpr int kPageSize = 4096;
constexpr int kDataPageHeader = 14;
constexpr int kMaxRowsPerPage = 255;
// A row and its 2-byte offset slot must fit after the page header: 4096 - 14 - 2 = 4080 bytes.
constexpr int kMaxRowSize = kPageSize - kDataPageHeader - 2;
constexpr std::size_t kInlineLongValue = 64;  // longer memos go to long-value pages
constexpr int kMinimumMapBytes = 59;          // a usage-map row is at least 64 bytes, as Jet's
constexpr int kMinimumMapSlots = 15;          // the same for a map of the reference type
// Pages one bitmap page covers after its 4-byte header: 4092 * 8 = 32736.
constexpr int kBitsPerMapPage = (kPageSize - 4) * 8;
// Row-offset flags: a slot a scan skips (deleted, or a moved row's new place), and a
// slot holding a pointer to where its row was moved.
constexpr std::uint32_t kSkippedRow = 0x8000;
constexpr std::uint32_t kPointerRow = 0x4000;
// Owner field of long-value pages: the four letters in little-endian order.
constexpr std::uint32_t kLvalTag = 'L' | ('V' << 8) | ('A' << 16) | (static_cast<std::uint32_t>('L') << 24);
constexpr std::int32_t kTablesContainerId = 0x0F000001;
constexpr std::int32_t kDatabasesContainerId = 0x0F000000;
constexpr std::int32_t kRelationshipsContainerId = 0x0F000002;
constexpr std::int32_t kSystemTableFlags = static_cast<std::int32_t>(0x80000002u);
constexpr std::uint16_t kGeneralSortOrder = 0x0409;
constexpr std::uint16_t kCodePage = 1252;
// Fixed date of creation so that the same book always gives the same bytes: 2008-06-01.
constexpr double kCreationDate = 39600.0;

// Writes v little-endian, keeping only its low 16 bits.
void Put16(std::uint8_t* out, std::uint32_t v)
{
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Append16(Bytes& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Append32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The page number sits above an 8-bit row number, so row must stay below 256; kMaxRowsPerPage caps
// it at 254. Worked: page 5, row 3 gives 0x503.
std::uint32_t RowPointer(int page, int row) { return (static_cast<std::uint32_t>(page) << 8) | row; }

std::uint8_t TypeCode(ColumnType type)
{
    switch (type) {
    case ColumnType::Boolean: return 0x01;
    case ColumnType::Byte: return 0x02;
    case ColumnType::Integer: return 0x03;
    case ColumnType::Long: return 0x04;
    case ColumnType::Currency: return 0x05;
    case ColumnType::Single: return 0x06;
    case ColumnType::Double: return 0x07;
    case ColumnType::DateTime: return 0x08;
    case ColumnType::Binary: return 0x09;
    case ColumnType::Text: return 0x0A;
    case ColumnType::LongBinary: return 0x0B;
    case ColumnType::Memo: return 0x0C;
    }
    return 0;
}

bool IsLongValue(ColumnType type) { return type == ColumnType::Memo || type == ColumnType::LongBinary; }

// Key scheduling over the repeated key, then the keystream is XORed into data in place, so the
// same call encodes and decodes.
void Rc4(const std::uint8_t* key, int key_size, std::uint8_t* data, std::size_t size)
{
    std::array<std::uint8_t, 256> s;
    for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % key_size]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    int i = 0, j = 0;
    for (std::size_t k = 0; k < size; ++k) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[k] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

// The file's pages, kept in one buffer. Page pointers are not stable across Allocate.
class PageFile {
public:
    // Appends one zeroed page and returns its number; pointers from earlier Page calls may dangle
    // afterwards, so callers fetch them again after any allocation.
    int Allocate()
    {
        bytes_.resize(bytes_.size() + kPageSize, 0);
        return Count() - 1;
    }
    std::uint8_t* Page(int number) { return bytes_.data() + static_cast<std::size_t>(number) * kPageSize; }
    int Count() const { return static_cast<int>(bytes_.size() / kPageSize); }
    const Bytes& Data() const { return bytes_; }

private:
    Bytes bytes_;
};

// Packs rows into data pages owned by one table definition (or long-value pages),
// starting a new page when the current one is full.
class RowPageWriter {
public:
    RowPageWriter(PageFile& file, std::uint32_t owner) : file_(file), owner_(owner) {}

    // Row data grows down from the page end while 2-byte offset slots grow up after the 14-byte
    // header. A new page starts for the first row, at 255 rows, or when row plus slot would cross
    // the lowest row. Worked: a first row of 100 bytes lands at 3996, slot 14 holds 3996, the
    // count at 12 becomes 1 and the free space at 2 becomes 3996 - 16 = 3980. Flags are ORed into
    // the high bits of the offset.
    std::uint32_t Add(const std::uint8_t* data, std::size_t size, std::uint32_t flags = 0)
    {
        const int needed = static_cast<int>(size) + 2;
        if (page_ < 0 || rows_ == kMaxRowsPerPage || kDataPageHeader + 2 * rows_ + needed > top_) StartPage();
        top_ -= static_cast<int>(size);
        // The pointer is taken after StartPage, since allocation may move the buffer.
        std::uint8_t* page = file_.Page(page_);
        if (size > 0) std::memcpy(page + top_, data, size);
        Put16(page + kDataPageHeader + 2 * rows_, static_cast<std::uint32_t>(top_) | flags);
        ++rows_;
        Put16(page + 12, static_cast<std::uint32_t>(rows_));
        Put16(page + 2, static_cast<std::uint32_t>(top_ - (kDataPageHeader + 2 * rows_)));
        return RowPointer(page_, rows_ - 1);
    }

    const std::vector<int>& Pages() const { return pages_; }

private:
    void StartPage()
    {
        // Writes the page type bytes, the owner at 4 and the free space of an empty page; rows and
        // top restart.
        page_ = file_.Allocate();
        pages_.push_back(page_);
        rows_ = 0;
        top_ = kPageSize;
        std::uint8_t* page = file_.Page(page_);
        page[0] = 0x01;
        page[1] = 0x01;
        Put32(page + 4, owner_);
        Put16(page + 2, kPageSize - kDataPageHeader);
    }

    PageFile& file_;
    std::uint32_t owner_;
    int page_ = -1;
    int rows_ = 0;
    int top_ = kPageSize;
    std::vector<int> pages_;
};

// Where each column lives in a row.
struct ColumnPlace {
    bool fixed = false;
    int fixed_offset = 0;
    int var_index = 0;
};

struct TableLayout {
    std::vector<ColumnPlace> places;
    int fixed_bytes = 0;
    int var_count = 0;
};

// Fixed columns get consecutive offsets in column order, sized by FixedSize, so Booleans take
// none; the others are numbered in order as variable columns. Worked: Long, Text, Double gives
// offsets 0 and 4, fixed_bytes 12, and Text as variable 0.
TableLayout LayOut(const Table& table)
{
    TableLayout layout;
    for (const Column& column : table.columns) {
        ColumnPlace place;
        place.fixed = detail::IsFixed(column.type);
        if (place.fixed) {
            place.fixed_offset = layout.fixed_bytes;
            layout.fixed_bytes += detail::FixedSize(column.type);
        } else {
            place.var_index = layout.var_count++;
        }
        layout.places.push_back(place);
    }
    return layout;
}

// A memo or OLE value: a 12-byte header in the row, the data inline after it when
// short, else in one long-value row or a chain of them.
void AppendLongValue(const Bytes& data, RowPageWriter& long_values, Bytes& out)
{
    // The length shares its 32-bit header word with the flag byte, so only 24 bits remain for it.
    if (data.size() > 0xFFFFFF) throw std::runtime_error("long value larger than 16 MB");
    std::uint32_t flags;
    std::uint32_t pointer = 0;
    // Up to 64 bytes stay inline after the header, up to one row's size go to a single long-value
    // row, and larger data is chained.
    if (data.size() <= kInlineLongValue) {
        flags = 0x80;
    } else if (data.size() <= static_cast<std::size_t>(kMaxRowSize)) {
        flags = 0x40;
        pointer = long_values.Add(data.data(), data.size());
    } else {
        // Each link holds the pointer to the next one; writing from the last link back
        // lets every link know its successor.
        flags = 0x00;
        const std::size_t chunk = kMaxRowSize - 4;
        // Each link carries a 4-byte next pointer, so a chunk holds 4076 bytes. Worked: 10000
        // bytes give 3 links; the last, 1848 bytes with next pointer 0, is written first, and the
        // pointer left after k = 0 is the first link's.
        const std::size_t links = (data.size() + chunk - 1) / chunk;
        Bytes link;
        for (std::size_t k = links; k-- > 0;) {
            const std::size_t begin = k * chunk;
            const std::size_t end = std::min(data.size(), begin + chunk);
            link.clear();
            Append32(link, pointer);
            link.insert(link.end(), data.begin() + begin, data.begin() + end);
            pointer = long_values.Add(link.data(), link.size());
        }
    }
    // Header: length with the flag in its top byte, the pointer to the first or only long-value
    // row (0 when inline), and four zero bytes.
    Append32(out, static_cast<std::uint32_t>(data.size()) | (flags << 24));
    Append32(out, pointer);
    Append32(out, 0);
    if (flags == 0x80) out.insert(out.end(), data.begin(), data.end());
}

void EncodeRow(const Table& table, const TableLayout& layout, const std::vector<Variant>& row,
               RowPageWriter& long_values, Bytes& out)
{
    // Builds the row as: column count, fixed area, variable data, the offset where variable data
    // ends, variable offsets from last to first, the variable count, then the presence mask.
    const std::size_t count = table.columns.size();
    if (row.size() != count)
        throw std::runtime_error("row has " + std::to_string(row.size()) + " values for " +
                                 std::to_string(count) + " columns");
    std::vector<std::uint8_t> mask((count + 7) / 8, 0);
    // A set bit marks a column present; for a Boolean the bit is the value itself.
    auto set_present = [&mask](std::size_t i) { mask[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8)); };

    // out is reused between rows; assign resets it to the count plus a zeroed fixed area, so NULL
    // fixed columns leave zeros.
    out.assign(2 + layout.fixed_bytes, 0);
    Put16(out.data(), static_cast<std::uint32_t>(count));
    std::vector<std::uint16_t> var_offsets(layout.var_count, 0);

    for (std::size_t i = 0; i < count; ++i) {
        const Column& column = table.columns[i];
        const Variant& value = row[i];
        try {
            if (column.type == ColumnType::Boolean) {
                if (detail::BooleanOf(value)) set_present(i);
            } else if (layout.places[i].fixed && !value.IsNull()) {
                detail::EncodeFixedValue(column, value, out.data() + 2 + layout.places[i].fixed_offset);
                set_present(i);
            }
        } catch (const std::exception& e) {
            throw std::runtime_error("column " + column.name + ": " + e.what());
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (layout.places[i].fixed) continue;
        const Column& column = table.columns[i];
        // The offset is recorded before the NULL test, so a NULL variable column gets a
        // zero-length span ending where the next one starts.
        var_offsets[layout.places[i].var_index] = static_cast<std::uint16_t>(out.size());
        if (row[i].IsNull()) continue;
        try {
            const Bytes data = detail::EncodeVariableValue(column, row[i]);
            // Memo and LongBinary go as a long-value header, with data inline or on long-value
            // pages; Text and Binary bytes sit in the row.
            if (IsLongValue(column.type))
                AppendLongValue(data, long_values, out);
            else
                out.insert(out.end(), data.begin(), data.end());
        } catch (const std::exception& e) {
            throw std::runtime_error("column " + column.name + ": " + e.what());
        }
        set_present(i);
    }
    if (layout.var_count > 0) {
        Append16(out, static_cast<std::uint32_t>(out.size()));
        for (int v = layout.var_count - 1; v >= 0; --v) Append16(out, var_offsets[v]);
        Append16(out, static_cast<std::uint32_t>(layout.var_count));
    }
    out.insert(out.end(), mask.begin(), mask.end());
    // Checked after everything, inline long data included; larger long values have already gone to
    // long-value pages.
    if (out.size() > static_cast<std::size_t>(kMaxRowSize))
        throw std::runtime_error("row of " + std::to_string(out.size()) + " bytes is larger than a page");
}

// Per-table state carried between passes: WriteRows fills layout and data_pages, WriteUsageMaps
// the two map pointers, and WriteTableDefinition reads them all.
struct WrittenTable {
    const Table* table = nullptr;
    bool system = false;
    int definition_page = 0;
    JetHistory history;  // none for system tables
    TableLayout layout;  // of the rows as written, a dropped column included
    std::vector<int> data_pages;
    std::uint32_t used_map = 0;
    std::uint32_t free_map = 0;
};

// The table as its rows were written: with a dropped column, one more Text column that
// every row holds.
Table AsWritten(const Table& table, const JetHistory& history)
{
    Table written = table;
    if (!history.dropped_column) return written;
    // Appended last, so the real columns keep their places in the layout; the definition lists
    // only the real columns.
    written.columns.push_back({"Dropped", ColumnType::Text, 20});
    for (std::vector<Variant>& row : written.rows) row.push_back(Variant(std::string("dropped")));
    return written;
}

// `count` row numbers spread evenly over `rows` rows.
std::vector<bool> Spread(std::size_t rows, int count)
{
    std::vector<bool> chosen(rows, false);
    const std::size_t n = std::min(rows, static_cast<std::size_t>(std::max(count, 0)));
    // Worked: 10 rows and count 3 mark rows 0, 3 and 6; a count above rows marks all, zero or
    // negative marks none.
    for (std::size_t i = 0; i < n; ++i) chosen[i * rows / n] = true;
    return chosen;
}

// A deleted copy of `row`: with the next unused ID when the table has a Long column ID.
std::vector<Variant> DeletedCopy(const Table& table, const std::vector<Variant>& row, std::int32_t& next_id)
{
    std::vector<Variant> copy = row;
    const int id = table.ColumnIndex("ID");
    // The ID gets a fresh number so the deleted copy does not repeat a live row's key; next_id
    // carries on across all copies of the table.
    if (id >= 0 && table.columns[static_cast<std::size_t>(id)].type == ColumnType::Long)
        copy[static_cast<std::size_t>(id)] = Variant(next_id++);
    return copy;
}

std::int32_t NextId(const Table& table)
{
    // One more than the largest non-NULL ID, at least 1; ID values are read as Int32.
    const int id = table.ColumnIndex("ID");
    std::int32_t next = 1;
    if (id < 0) return next;
    for (const auto& row : table.rows)
        if (!row[static_cast<std::size_t>(id)].IsNull())
            next = std::max(next, row[static_cast<std::size_t>(id)].AsInt32() + 1);
    return next;
}

void WriteRows(PageFile& file, WrittenTable& written)
{
    // Works on a copy carrying any dropped column, so the layout kept for the definition matches
    // the bytes written.
    const Table table = AsWritten(*written.table, written.history);
    written.layout = LayOut(table);
    const std::uint32_t owner = static_cast<std::uint32_t>(written.definition_page);
    RowPageWriter data(file, owner);
    // Moved rows get their own pages, allocated interleaved with data and long-value pages as rows
    // arrive; both row writers carry the definition page as owner.
    RowPageWriter moved(file, owner);
    RowPageWriter long_values(file, kLvalTag);
    const std::vector<bool> to_move = Spread(table.rows.size(), written.history.moved_rows);
    const std::vector<bool> to_delete = Spread(table.rows.size(), written.history.deleted_rows);
    std::int32_t next_id = NextId(table);
    int deleted = 0;
    Bytes row_bytes;
    // Encodes into the shared row_bytes, so each row must be added before the next encode; errors
    // gain the table name and 1-based row number.
    auto encode = [&](const std::vector<Variant>& row, std::size_t r) {
        try {
            EncodeRow(table, written.layout, row, long_values, row_bytes);
        } catch (const std::exception& e) {
            throw std::runtime_error("table " + table.name + ", row " + std::to_string(r + 1) + ", " +
                                     e.what());
        }
    };
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        encode(table.rows[r], r);
        // A moved row's full bytes go to a moved page, flagged to be skipped by scans, and the
        // data page holds a 4-byte pointer in its place.
        if (to_move[r]) {
            // The pointer: the row number, then the page number in three bytes.
            const std::uint32_t place = moved.Add(row_bytes.data(), row_bytes.size(), kSkippedRow);
            std::uint8_t pointer[4];
            Put32(pointer, place);
            data.Add(pointer, sizeof pointer, kPointerRow);
        } else {
            data.Add(row_bytes.data(), row_bytes.size());
        }
        // The deleted copy follows its row on the data page; copies alternate between the skipped
        // flag alone and skipped plus pointer.
        if (to_delete[r]) {
            encode(DeletedCopy(table, table.rows[r], next_id), r);
            data.Add(row_bytes.data(), row_bytes.size(), deleted++ % 2 ? kSkippedRow | kPointerRow : kSkippedRow);
        }
    }
    // Data and moved pages are merged and sorted for the usage maps; long-value pages are not
    // included.
    written.data_pages = data.Pages();
    written.data_pages.insert(written.data_pages.end(), moved.Pages().begin(), moved.Pages().end());
    std::sort(written.data_pages.begin(), written.data_pages.end());
}

// A usage map of type 0: start page and a bitmap of the pages from there.
Bytes UsageMap(const std::vector<int>& pages, bool mark_pages)
{
    // Byte 0 is the map type 0, bytes 1 to 4 the first page, then one bit per page from there.
    // Worked: pages 10, 11 and 15 give start 10 and bits 0, 1 and 5 of byte 5. The bitmap is at
    // least 59 bytes; the free map has the same shape with no bit set.
    const int start = pages.empty() ? 0 : pages.front();
    const int span = pages.empty() ? 0 : pages.back() - start + 1;
    Bytes map(5 + std::max(kMinimumMapBytes, (span + 7) / 8), 0);
    Put32(map.data() + 1, static_cast<std::uint32_t>(start));
    if (mark_pages)
        for (int page : pages) map[5 + (page - start) / 8] |= static_cast<std::uint8_t>(1u << ((page - start) % 8));
    return map;
}

// A usage map of the reference type (1): the numbers of bitmap pages, the k-th covering
// the (4096 - 4) * 8 pages from page k times that; with `mark_pages` false, none.
Bytes ReferenceMap(PageFile& file, const std::vector<int>& pages, bool mark_pages)
{
    // Worked: a last page of 40000 gives 40000 / 32736 + 1 = 2 slots; at least 15 slots are
    // written, unused ones 0.
    const int slots = pages.empty() ? 1 : pages.back() / kBitsPerMapPage + 1;
    Bytes map(1 + 4 * std::max(kMinimumMapSlots, slots), 0);
    map[0] = 0x01;
    if (!mark_pages) return map;
    std::vector<int> bitmaps(static_cast<std::size_t>(slots), 0);
    for (int page : pages) {
        int& bitmap = bitmaps[static_cast<std::size_t>(page / kBitsPerMapPage)];
        // Bitmap pages are allocated only for slots holding pages and only when marking, so they
        // come after every data page.
        if (bitmap == 0) {
            bitmap = file.Allocate();
            file.Page(bitmap)[0] = 0x05;
            file.Page(bitmap)[1] = 0x01;
        }
        const int bit = page % kBitsPerMapPage;
        file.Page(bitmap)[4 + bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
    }
    for (int slot = 0; slot < slots; ++slot) Put32(map.data() + 1 + 4 * slot, static_cast<std::uint32_t>(bitmaps[slot]));
    return map;
}

void WriteUsageMaps(PageFile& file, std::vector<WrittenTable>& tables)
{
    // All tables' maps share pages with owner 0; each table's used map and free map are
    // consecutive rows.
    RowPageWriter maps(file, 0);
    for (WrittenTable& written : tables) {
        Bytes used = UsageMap(written.data_pages, true);
        Bytes free = UsageMap(written.data_pages, false);
        // The reference form is used when the history asks for it or when the type 0 bitmap would
        // not fit a row; a reference map too large for a row fails below.
        if (written.history.reference_maps || used.size() > static_cast<std::size_t>(kMaxRowSize)) {
            used = ReferenceMap(file, written.data_pages, true);
            free = ReferenceMap(file, written.data_pages, false);
        }
        if (used.size() > static_cast<std::size_t>(kMaxRowSize))
            throw std::runtime_error("table " + written.table->name + " needs more pages than one usage map covers");
        written.used_map = maps.Add(used.data(), used.size());
        written.free_map = maps.Add(free.data(), free.size());
    }
}

void AppendName(Bytes& out, const std::string& name)
{
    // Names are always plain UCS-2, prefixed with their length in bytes.
    const Bytes encoded = detail::EncodeJetText(detail::Utf8ToUtf16(name), false);
    Append16(out, static_cast<std::uint32_t>(encoded.size()));
    out.insert(out.end(), encoded.begin(), encoded.end());
}

void WriteTableDefinition(PageFile& file, const WrittenTable& written)
{
    const Table& table = *written.table;
    // A 63-byte header, then one 25-byte entry per real column, their names, and a 0xFFFF end
    // mark.
    Bytes def(63, 0);
    def[0] = 0x02;
    def[1] = 0x01;
    const std::uint32_t rows = static_cast<std::uint32_t>(table.rows.size());
    // With stale_row_counts the stored count differs from the rows written: 2 * rows + 1.
    Put32(def.data() + 16, written.history.stale_row_counts ? 2 * rows + 1 : rows);
    def[40] = written.system ? 0x53 : 0x4E;
    // The next column number and the most variable columns the table ever had: with a
    // dropped column, those of the rows as written.
    Put16(def.data() + 41, static_cast<std::uint32_t>(written.layout.places.size()));
    Put16(def.data() + 43, static_cast<std::uint32_t>(written.layout.var_count));
    Put16(def.data() + 45, static_cast<std::uint32_t>(table.columns.size()));
    Put32(def.data() + 55, written.used_map);
    Put32(def.data() + 59, written.free_map);
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const Column& column = table.columns[i];
        const ColumnPlace& place = written.layout.places[i];
        std::uint8_t entry[25] = {};
        entry[0] = TypeCode(column.type);
        Put16(entry + 5, static_cast<std::uint32_t>(i));
        Put16(entry + 7, static_cast<std::uint32_t>(place.fixed ? 0 : place.var_index));
        Put16(entry + 9, static_cast<std::uint32_t>(i));
        int length = detail::FixedSize(column.type);
        if (column.type == ColumnType::Text || column.type == ColumnType::Memo) {
            Put16(entry + 11, kGeneralSortOrder);
            entry[16] = 0x01;  // compressed unicode allowed
            // Text length is in bytes, two per character, so a Text of 50 gives 100; Memo gives 0.
            length = column.type == ColumnType::Text ? 2 * (column.size > 0 ? column.size : 255) : 0;
        } else if (column.type == ColumnType::Binary) {
            length = column.size > 0 ? column.size : 255;
        }
        entry[15] = place.fixed ? 0x03 : 0x02;
        Put16(entry + 21, static_cast<std::uint32_t>(place.fixed ? place.fixed_offset : 0));
        Put16(entry + 23, static_cast<std::uint32_t>(length));
        def.insert(def.end(), entry, entry + 25);
    }
    for (const Column& column : table.columns) AppendName(def, column.name);
    Append16(def, 0xFFFF);
    if (def.size() > static_cast<std::size_t>(kPageSize))
        throw std::runtime_error("definition of table " + table.name + " is larger than a page");
    // Free space leaves out the definition and 8 more bytes; the definition's length goes at 8.
    // The page was allocated before any data, so its number is fixed.
    Put16(def.data() + 2, static_cast<std::uint32_t>(kPageSize - def.size() - 8));
    Put32(def.data() + 8, static_cast<std::uint32_t>(def.size()));
    std::memcpy(file.Page(written.definition_page), def.data(), def.size());
}

Table CatalogTable()
{
    Table catalog;
    catalog.name = "MSysObjects";
    catalog.columns = {
        {"Id", ColumnType::Long},           {"ParentId", ColumnType::Long},
        {"Name", ColumnType::Text, 128},    {"Owner", ColumnType::Binary},
        {"DateCreate", ColumnType::DateTime}, {"DateUpdate", ColumnType::DateTime},
        {"Type", ColumnType::Integer},      {"Flags", ColumnType::Long},
        {"ForeignName", ColumnType::Memo},  {"Database", ColumnType::Memo},
        {"Connect", ColumnType::Memo},      {"RmtInfoShort", ColumnType::Binary},
        {"RmtInfoLong", ColumnType::LongBinary}, {"Lv", ColumnType::LongBinary},
        {"LvProp", ColumnType::LongBinary}, {"LvModule", ColumnType::LongBinary},
        {"LvExtra", ColumnType::LongBinary},
    };
    return catalog;
}

std::vector<Variant> CatalogRow(std::int32_t id, std::int32_t parent, const std::string& name, int type,
                                std::int32_t flags)
{
    // One entry per catalog column; those left unset stay default and are written as NULL.
    std::vector<Variant> row(17);
    row[0] = Variant(id);
    row[1] = Variant(parent);
    row[2] = Variant(name);
    row[4] = Variant::DateTime(kCreationDate);
    row[5] = Variant::DateTime(kCreationDate);
    row[6] = Variant(static_cast<std::int32_t>(type));
    row[7] = Variant(flags);
    return row;
}

bool IsSystemTableName(const std::string& name) { return name.rfind("MSys", 0) == 0; }

void FillCatalog(Table& catalog, const std::vector<WrittenTable>& tables)
{
    // Three container rows first, then one row per written table, catalog included, whose Id is
    // its definition page number, under the Tables container.
    catalog.rows.push_back(CatalogRow(kDatabasesContainerId, kDatabasesContainerId, "Databases", 3, 0));
    catalog.rows.push_back(CatalogRow(kTablesContainerId, kDatabasesContainerId, "Tables", 3, 0));
    catalog.rows.push_back(CatalogRow(kRelationshipsContainerId, kDatabasesContainerId, "Relationships", 3, 0));
    for (const WrittenTable& written : tables)
        catalog.rows.push_back(CatalogRow(written.definition_page, kTablesContainerId, written.table->name, 1,
                                          written.system ? kSystemTableFlags : 0));
}

void WriteGlobalUsageMap(PageFile& file)
{
    std::uint8_t* page = file.Page(1);
    page[0] = 0x01;
    page[1] = 0x01;
    // The map is a single row, so it covers at most (4080 - 5) * 8 = 32600 pages; each allocated
    // page up to that is marked used.
    const int max_bits = (kMaxRowSize - 5) * 8;
    const int pages = std::min(file.Count(), max_bits);
    Bytes map(5 + std::max(kMinimumMapBytes, (pages + 7) / 8), 0);
    for (int p = 0; p < pages; ++p) map[5 + p / 8] |= static_cast<std::uint8_t>(1u << (p % 8));
    // The map sits at the page end as the page's only row, with row count 1 and one offset slot.
    const int offset = kPageSize - static_cast<int>(map.size());
    std::memcpy(page + offset, map.data(), map.size());
    Put16(page + 12, 1);
    Put16(page + kDataPageHeader, static_cast<std::uint32_t>(offset));
    Put16(page + 2, static_cast<std::uint32_t>(offset - kDataPageHeader - 2));
}

// The signatures of a database and of a workgroup file, each 15 characters and a zero.
constexpr char kBookSignature[] = "Standard Jet DB";
constexpr char kWorkgroupSignature[] = "Jet System DB  ";

void WriteHeaderPage(PageFile& file, std::uint32_t db_key, const char* signature)
{
    std::uint8_t* page = file.Page(0);
    page[0] = 0x00;
    page[1] = 0x01;
    // Copies 16 bytes: the 15 characters and the terminating zero.
    std::memcpy(page + 4, signature, 16);
    page[0x14] = 0x01;  // Jet 4
    Put16(page + 0x3C, kCodePage);
    Put32(page + 0x3E, db_key);
    Put16(page + 0x6E, kGeneralSortOrder);
    double created = kCreationDate;
    std::memcpy(page + 0x72, &created, 8);
    static const std::uint8_t kHeaderKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
    // These 128 header bytes are masked whether or not the pages are encoded; EncodePages leaves
    // page 0 alone.
    Rc4(kHeaderKey, 4, page + 0x18, 128);
}

void EncodePages(PageFile& file, std::uint32_t db_key)
{
    // Each page from 1 gets its own key, db_key XOR the page number, so pages encode independently
    // of one another.
    for (int p = 1; p < file.Count(); ++p) {
        std::uint8_t key[4];
        Put32(key, db_key ^ static_cast<std::uint32_t>(p));
        Rc4(key, 4, file.Page(p), kPageSize);
    }
}

void SaveFile(const Bytes& data, const std::string& path)
{
    // Writes to path plus ".part" and renames it over path, so a failed write leaves no partial
    // file at path; the temporary is removed on failure.
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot create the file");
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            throw std::runtime_error("cannot write the file");
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw std::runtime_error("cannot replace the file");
    }
}

void CheckBook(const Book& book)
{
    for (std::size_t t = 0; t < book.tables.size(); ++t) {
        const Table& table = book.tables[t];
        if (table.name.empty()) throw std::runtime_error("a table without a name");
        if (table.columns.empty()) throw std::runtime_error("table " + table.name + " has no columns");
        if (table.name == "MSysObjects") throw std::runtime_error("MSysObjects is written by the writer itself");
        for (std::size_t u = 0; u < t; ++u)
            if (book.tables[u].name == table.name) throw std::runtime_error("table " + table.name + " appears twice");
        for (const Column& column : table.columns)
            if (column.type == ColumnType::Text && (column.size < 0 || column.size > 255))
                throw std::runtime_error("table " + table.name + ", column " + column.name +
                                         ": text size must be 1 to 255");
    }
}

Bytes BuildFile(const Book& book, const WriteOptions& options, const char* signature)
{
    // The order matters: pages 0 to 2, then every definition page, numbered 3 onward in book order
    // before any data; the catalog is filled before rows, as it is written as table 0; maps need
    // data pages, definitions need maps, the global map needs the final page count, and encoding
    // comes last.
    CheckBook(book);
    PageFile file;
    file.Allocate();  // header
    file.Allocate();  // global usage map
    file.Allocate();  // MSysObjects definition

    Table catalog = CatalogTable();
    std::vector<WrittenTable> tables(book.tables.size() + 1);
    // Entry 0 is the catalog; it points at a local that outlives every use in this function.
    tables[0].table = &catalog;
    tables[0].system = true;
    tables[0].definition_page = 2;
    for (std::size_t t = 0; t < book.tables.size(); ++t) {
        tables[t + 1].table = &book.tables[t];
        tables[t + 1].system = IsSystemTableName(book.tables[t].name);
        tables[t + 1].definition_page = file.Allocate();
        // History options apply only to non-system tables; names starting with MSys get the system
        // flag in catalog and definition.
        if (!tables[t + 1].system) tables[t + 1].history = options.history;
    }
    FillCatalog(catalog, tables);
    for (WrittenTable& written : tables) WriteRows(file, written);
    WriteUsageMaps(file, tables);
    for (const WrittenTable& written : tables) WriteTableDefinition(file, written);
    WriteGlobalUsageMap(file);
    const std::uint32_t db_key = options.encode_rc4 ? options.db_key : 0;
    // With encoding off the key is 0 whatever the options hold; with it on a zero key is refused.
    if (options.encode_rc4 && db_key == 0) throw std::runtime_error("an encoded book needs a non-zero key");
    WriteHeaderPage(file, db_key, signature);
    if (options.encode_rc4) EncodePages(file, db_key);
    return file.Data();
}

}  // namespace

void WriteJetFile(const Book& book, const std::string& path, const WriteOptions& options)
{
    try {
        SaveFile(BuildFile(book, options, kBookSignature), path);
    } catch (const std::exception& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

void WriteWorkgroupFile(const std::string& path, const std::string& user, const std::string& password)
{
    // The length is counted in bytes of the UTF-8 text.
    if (user.empty() || user.size() > 20) throw std::runtime_error(path + ": a user name of 1 to 20 characters is needed");
    Book book;
    Table accounts;
    accounts.name = "MSysAccounts";
    accounts.columns = {{"Name", ColumnType::Text, 255},
                        {"SID", ColumnType::Binary, 255},
                        {"Password", ColumnType::Binary, 255},
                        {"FGroup", ColumnType::Boolean},
                        {"OLDSID", ColumnType::Binary, 255}};
    // Passwords are stored as plain UCS-2 bytes.
    auto ucs2 = [](const std::string& text) {
        const Bytes bytes = detail::EncodeJetText(detail::Utf8ToUtf16(text), false);
        return Blob(bytes.begin(), bytes.end());
    };
    // A security identifier of this workgroup: a fixed prefix and the account's number.
    auto sid = [](std::uint8_t number) { return Blob{0x01, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x15, number}; };
    // Values follow the accounts columns: name, SID, password, group flag, NULL OLDSID.
    auto account = [&](const std::string& name, std::uint8_t number, bool group, Variant password_value) {
        return std::vector<Variant>{Variant(name), Variant(sid(number)), std::move(password_value), Variant(group),
                                    Variant()};
    };
    // The accounts every workgroup file holds: the groups Admins and Users, the users
    // Engine, Creator and admin; then the import's user.
    accounts.rows = {
        account("Admins", 1, true, Variant()),          account("Users", 2, true, Variant()),
        account("Engine", 3, false, Variant(Blob{})),   account("Creator", 4, false, Variant(Blob{})),
        account("admin", 5, false, Variant(Blob{})),    account(user, 6, false, Variant(ucs2(password))),
    };
    book.tables.push_back(std::move(accounts));

    Table groups;
    groups.name = "MSysGroups";
    groups.columns = {{"GroupSID", ColumnType::Binary, 255}, {"UserSID", ColumnType::Binary, 255}};
    // Memberships pair a group SID with a user SID: admin (5) and the import's user (6) each
    // belong to Admins (1) and Users (2).
    groups.rows = {{Variant(sid(1)), Variant(sid(5))}, {Variant(sid(2)), Variant(sid(5))},
                   {Variant(sid(1)), Variant(sid(6))}, {Variant(sid(2)), Variant(sid(6))}};
    book.tables.push_back(std::move(groups));
    try {
        // Built with default options and the workgroup signature instead of the book's.
        SaveFile(BuildFile(book, {}, kWorkgroupSignature), path);
    } catch (const std::exception& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

}  // namespace legacybook
