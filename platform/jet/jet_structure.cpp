#include "platform/jet/jet_structure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <unordered_set>

namespace jet {
namespace {

using Page = std::array<unsigned char, kPageSize>;

constexpr int kPageDefinition = 0x00;
constexpr int kPageData = 0x01;
constexpr int kPageTableDefinition = 0x02;
constexpr int kPageUsageBitmap = 0x05;
constexpr std::size_t kSignatureOffset = 4;
constexpr std::size_t kVersionOffset = 0x14;
constexpr unsigned kJet3Version = 0;
constexpr unsigned kJet4Version = 1;
constexpr char kBookSignature[] = "Standard Jet DB";  // with its terminating zero
constexpr char kAceSignature[] = "Standard ACE DB";
constexpr char kWorkgroupSignature[] = "Jet System DB";  // then blanks
// Row-offset flags: a deleted slot, or the new place of a moved row, which a scan of
// its page skips; and a slot that holds a pointer to where its row was moved.
constexpr std::uint32_t kRowSkipped = 0x8000;
constexpr std::uint32_t kRowPointer = 0x4000;
constexpr std::uint32_t kRowOffsetMask = 0x1FFF;
constexpr std::size_t kBitsPerMapPage = (kPageSize - 4) * 8;
constexpr std::size_t kContinuationHeader = 8;

std::uint32_t U16(const Page& page, std::size_t at)
{
    return page[at] | (page[at + 1] << 8);
}

std::uint32_t U32(const unsigned char* bytes)
{
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::uint32_t U32(const Page& page, std::size_t at)
{
    return U32(page.data() + at);
}

std::string PageText(std::uint32_t page)
{
    return "第 " + std::to_string(page) + " 页";
}

// Reads one page through the library, which decodes RC4-encoded pages.
bool ReadPage(MdbHandle* mdb, std::uint32_t number, Page& page)
{
    if (!LoadPage(mdb, number))
        return false;
    std::copy(mdb->pg_buf, mdb->pg_buf + kPageSize, page.begin());
    return true;
}

bool StartsWithSignature(const Page& header, const char* signature, std::size_t size)
{
    return std::memcmp(header.data() + kSignatureOffset, signature, size) == 0;
}

// "Jet System DB" followed by blanks (or zeros) up to the length of the book signature.
bool IsWorkgroupSignature(const Page& header)
{
    const std::size_t length = sizeof kWorkgroupSignature - 1;
    if (!StartsWithSignature(header, kWorkgroupSignature, length))
        return false;
    for (std::size_t i = length; i < sizeof kBookSignature - 1; ++i) {
        const unsigned char c = header[kSignatureOffset + i];
        if (c != ' ' && c != 0)
            return false;
    }
    return true;
}

FileKind KindOf(const Page& header, std::size_t got)
{
    if (got <= kVersionOffset || header[0] != kPageDefinition)
        return FileKind::NotJet;
    if (StartsWithSignature(header, kAceSignature, sizeof kAceSignature))
        return FileKind::Ace;
    const bool book = StartsWithSignature(header, kBookSignature, sizeof kBookSignature);
    if (!book && !IsWorkgroupSignature(header))
        return FileKind::NotJet;
    if (header[kVersionOffset] == kJet3Version)
        return FileKind::Jet3;
    if (header[kVersionOffset] != kJet4Version)
        return FileKind::Ace;
    return book ? FileKind::Jet4 : FileKind::Workgroup;
}

// The row directory of a data page: its slots fit the page. A slot beyond the page
// would have the library read past its page buffer.
std::string CheckRowDirectory(const Page& page, std::uint32_t number)
{
    const std::size_t directory_end = kDataRowsStart + 2 * std::size_t{U16(page, 12)};
    if (directory_end > kPageSize)
        return PageText(number) + "的行数 " + std::to_string(U16(page, 12)) + " 不可能";
    return {};
}

// Where the bytes of slot `slot` lie: from its own offset to the offset of the slot
// before it (rows are packed from the end of the page in slot order). False when they
// do not lie between the row directory and the end of the page, where cracking the row
// would read outside it.
bool SlotBounds(const Page& page, std::uint32_t slot, std::uint32_t& start, std::uint32_t& size)
{
    const std::size_t directory_end = kDataRowsStart + 2 * std::size_t{U16(page, 12)};
    start = U16(page, kDataRowsStart + 2 * slot) & kRowOffsetMask;
    const std::uint32_t end =
        slot == 0 ? kPageSize : (U16(page, kDataRowsStart + 2 * (slot - 1)) & kRowOffsetMask);
    if (start < directory_end || start >= end || end > kPageSize)
        return false;
    size = end - start;
    return true;
}

// The bytes of the row that a map pointer ((page << 8) | row) names. The library copies
// both maps of a definition when it loads it and dereferences a map it could not find.
std::string ReadMapRow(MdbHandle* mdb, std::uint32_t pointer, std::uint32_t page_count,
                       std::vector<unsigned char>& row_bytes)
{
    const std::uint32_t number = pointer >> 8;
    const std::uint32_t row = pointer & 0xFF;
    if (number == 0 || number >= page_count)
        return "页面映射指向" + PageText(number) + "，超出文件（共 " +
               std::to_string(page_count) + " 页）";
    Page page;
    if (!ReadPage(mdb, number, page) || page[0] != kPageData)
        return "页面映射所在的" + PageText(number) + "不是数据页";
    if (std::string fault = CheckRowDirectory(page, number); !fault.empty())
        return fault;
    if (row >= U16(page, 12))
        return "页面映射指向" + PageText(number) + "上不存在的第 " + std::to_string(row) + " 行";
    std::uint32_t start = 0;
    std::uint32_t size = 0;
    if (!SlotBounds(page, row, start, size))
        return "页面映射在" + PageText(number) + "上的长度不对";
    row_bytes.assign(page.begin() + start, page.begin() + start + size);
    return {};
}

// The pages a usage map lists. A listed page beyond the end of the file means the file
// was cut short: its rows would come back blank. A map of unknown kind lists pages this
// reader cannot find, so the table's rows would be lost.
std::string CollectMappedPages(MdbHandle* mdb, const std::vector<unsigned char>& map,
                               std::uint32_t page_count, std::vector<std::uint32_t>& pages)
{
    auto beyond = [&](std::uint64_t number) {
        return "页面映射列出" + PageText(static_cast<std::uint32_t>(number)) +
               "，超出文件（共 " + std::to_string(page_count) + " 页，文件可能被截断）";
    };
    if (map.empty())
        return "页面映射是空的";
    if (map[0] == 0) {
        // Type 0: a start page, then a bitmap of the pages from there.
        if (map.size() < 5)
            return "页面映射是空的";
        const std::uint32_t first = U32(map.data() + 1);
        for (std::size_t bit = 0; bit < (map.size() - 5) * 8; ++bit) {
            if (!(map[5 + bit / 8] & (1u << (bit % 8))))
                continue;
            const std::uint64_t number = std::uint64_t{first} + bit;
            if (number >= page_count)
                return beyond(number);
            pages.push_back(static_cast<std::uint32_t>(number));
        }
        return {};
    }
    if (map[0] == 1) {
        // Type 1 (large tables): the numbers of bitmap pages, each covering the next
        // (4096 - 4) * 8 pages of the file.
        for (std::size_t slot = 0; 1 + 4 * slot + 4 <= map.size(); ++slot) {
            const std::uint32_t map_page = U32(map.data() + 1 + 4 * slot);
            if (map_page == 0)
                continue;
            Page bitmap;
            if (map_page >= page_count || !ReadPage(mdb, map_page, bitmap) ||
                bitmap[0] != kPageUsageBitmap)
                return "页面映射指向的" + PageText(map_page) + "不是映射页";
            for (std::size_t bit = 0; bit < kBitsPerMapPage; ++bit) {
                if (!(bitmap[4 + bit / 8] & (1u << (bit % 8))))
                    continue;
                const std::uint64_t number = std::uint64_t{slot} * kBitsPerMapPage + bit;
                if (number >= page_count)
                    return beyond(number);
                pages.push_back(static_cast<std::uint32_t>(number));
            }
        }
        return {};
    }
    return "页面映射的类型 " + std::to_string(map[0]) + " 未知";
}

// The continuation chain of a definition: every page in the file and a definition page,
// none twice (a loop would have the library follow it for ever). Counts the bytes the
// chain holds.
std::string WalkDefinitionChain(MdbHandle* mdb, std::uint32_t number, std::uint32_t page_count,
                                std::size_t& bytes)
{
    std::unordered_set<std::uint32_t> seen {number};
    Page page;
    if (!ReadPage(mdb, number, page))
        return PageText(number) + "读不出来";
    bytes = kPageSize;
    for (std::uint32_t next = U32(page, 4); next != 0; next = U32(page, 4)) {
        if (next >= page_count || !seen.insert(next).second || !ReadPage(mdb, next, page) ||
            page[0] != kPageTableDefinition)
            return PageText(number) + "的续页 " + std::to_string(next) + " 不存在";
        bytes += kPageSize - kContinuationHeader;
    }
    return {};
}

// Column names of a definition that fits on one page stay inside it: the library
// would read them from beyond the page.
std::string CheckColumnNames(const Page& page, std::uint32_t number, std::uint32_t columns,
                             std::size_t entries_end)
{
    std::size_t at = entries_end;
    for (std::uint32_t column = 0; column < columns; ++column) {
        if (at + 2 > kPageSize)
            return PageText(number) + "的列名超出页面";
        at += 2 + U16(page, at);
        if (at > kPageSize)
            return PageText(number) + "的列名超出页面";
    }
    return {};
}

}  // namespace

bool LoadPage(MdbHandle* mdb, std::uint32_t number)
{
    // The library skips the read when it believes the page is in its buffer already;
    // that belief is wrong after the buffer was changed or swapped with its second one.
    mdb->cur_pg = 0;
    return mdb_read_pg(mdb, number) == static_cast<ssize_t>(kPageSize);
}

std::string CheckFileShape(const std::string& path, FileKind& kind)
{
    kind = FileKind::NotJet;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "文件打不开";
    struct stat st {};
    Page header {};
    const bool stat_ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const ssize_t got = stat_ok ? ::pread(fd, header.data(), header.size(), 0) : -1;
    ::close(fd);
    if (!stat_ok || got < 0)
        return "不是可读的普通文件";
    if (st.st_size == 0)
        return "文件是空的";
    kind = KindOf(header, static_cast<std::size_t>(got));
    switch (kind) {
    case FileKind::NotJet:
        return "文件头不是 Jet 数据库的文件头";
    case FileKind::Jet3:
        return "这是 Access 97 或更早版本 (Jet 3) 的文件。请在 Access 2000、2002 或 2003 中打开它，"
               "把它转换为 Access 2000 格式后再试";
    case FileKind::Ace:
        return "这是 Access 2007 或更新版本的文件（.accdb 格式，即使扩展名是 .mdb 或 .qv6）。请在 "
               "Access 中用“另存为”把它保存为“Access 2002-2003 数据库 (*.mdb)”后再试";
    case FileKind::Jet4:
    case FileKind::Workgroup:
        break;
    }
    // A file that is not a whole number of pages was cut short: the library would
    // return blank rows for what is missing.
    if (st.st_size % kPageSize != 0)
        return "文件长度 " + std::to_string(st.st_size) + " 字节不是整页数（文件可能被截断）";
    if (st.st_size < 3 * static_cast<off_t>(kPageSize))
        return "文件只有 " + std::to_string(st.st_size / kPageSize) + " 页（文件可能被截断）";
    return {};
}

std::string CheckTableDefinition(MdbHandle* mdb, std::uint32_t number, std::uint32_t page_count,
                                 std::vector<std::uint32_t>& pages)
{
    // A definition page outside the file or of another kind would be read as columns
    // and maps made of whatever bytes it holds.
    if (number < 2 || number >= page_count)
        return "表定义指向" + PageText(number) + "，超出文件（共 " +
               std::to_string(page_count) + " 页）";
    Page page;
    if (!ReadPage(mdb, number, page) || page[0] != kPageTableDefinition)
        return PageText(number) + "不是表定义页";
    std::size_t chain_bytes = 0;
    if (std::string fault = WalkDefinitionChain(mdb, number, page_count, chain_bytes); !fault.empty())
        return fault;
    // The library cracks a row into a fixed array of 256 fields; more columns would
    // overrun it. The column entries must lie within the definition's pages.
    const std::uint32_t columns = U16(page, 45);
    const std::uint32_t real_indexes = U32(page, 51);
    const std::uint64_t entries_end = 63 + 12 * std::uint64_t{real_indexes} + 25 * std::uint64_t{columns};
    if (columns > 255 || entries_end > chain_bytes)
        return PageText(number) + "的列数或索引数不可能";
    if (U32(page, 4) == 0) {
        if (std::string fault = CheckColumnNames(page, number, columns, entries_end); !fault.empty())
            return fault;
    }

    std::vector<unsigned char> free_map;
    if (std::string fault = ReadMapRow(mdb, U32(page, 59), page_count, free_map); !fault.empty())
        return "表定义" + PageText(number) + "的空闲页" + fault;
    std::vector<unsigned char> usage_map;
    if (std::string fault = ReadMapRow(mdb, U32(page, 55), page_count, usage_map); !fault.empty())
        return "表定义" + PageText(number) + "的" + fault;
    if (std::string fault = CollectMappedPages(mdb, usage_map, page_count, pages); !fault.empty())
        return "表定义" + PageText(number) + "的" + fault;
    return {};
}

std::string ListPageRows(MdbHandle* mdb, std::uint32_t number, std::uint32_t owner,
                         std::uint32_t page_count, std::vector<RowPlace>& rows)
{
    rows.clear();
    Page page;
    if (!ReadPage(mdb, number, page))
        return PageText(number) + "读不出来";
    // Usage maps also list long-value pages and pages given back to the file; as in
    // Jet's own scan they hold none of the table's rows.
    if (page[0] != kPageData || U32(page, 4) != owner)
        return {};
    if (std::string fault = CheckRowDirectory(page, number); !fault.empty())
        return fault;
    const std::uint32_t slots = U16(page, 12);
    for (std::uint32_t slot = 0; slot < slots; ++slot) {
        const std::uint32_t entry = U16(page, kDataRowsStart + 2 * slot);
        if (entry & kRowSkipped)
            continue;
        RowPlace place {number, slot, 0, 0};
        if (!SlotBounds(page, slot, place.start, place.size))
            return PageText(number) + "第 " + std::to_string(slot) + " 行的位置不对";
        if (entry & kRowPointer) {
            // A moved row: one byte of row number, then three bytes of page number.
            const unsigned char* pointer = page.data() + place.start;
            if (place.size < 4)
                return PageText(number) + "第 " + std::to_string(slot) + " 行的转移指针不完整";
            place.slot = pointer[0];
            place.page = pointer[1] | (pointer[2] << 8) | (static_cast<std::uint32_t>(pointer[3]) << 16);
            Page target;
            const std::string where = PageText(number) + "第 " + std::to_string(slot) + " 行转移到" +
                                      PageText(place.page) + "第 " + std::to_string(place.slot) + " 行，";
            // A pointer into another table's page would hand back a row of that table;
            // a pointer to a further pointer could lead round in a circle.
            if (place.page == 0 || place.page >= page_count || !ReadPage(mdb, place.page, target) ||
                target[0] != kPageData || U32(target, 4) != owner)
                return where + "那里不是本表的数据页";
            if (!CheckRowDirectory(target, place.page).empty() || place.slot >= U16(target, 12) ||
                !SlotBounds(target, place.slot, place.start, place.size))
                return where + "那一行不存在";
            const std::uint32_t target_entry = U16(target, kDataRowsStart + 2 * place.slot);
            if ((target_entry & kRowPointer) && !(target_entry & kRowSkipped))
                return where + "那里又是转移指针";
        }
        rows.push_back(place);
    }
    return {};
}

}  // namespace jet
