#include "platform/jet/jet_structure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

namespace jet {
namespace {

using Page = std::array<unsigned char, kPageSize>;

constexpr int kPageDefinition = 0x00;
constexpr int kPageData = 0x01;
constexpr int kPageTableDefinition = 0x02;
constexpr int kPageUsageBitmap = 0x05;
constexpr std::size_t kVersionOffset = 0x14;
constexpr unsigned kJet4Version = 1;
constexpr char kSignature[] = "Standard Jet DB";  // with its terminating zero
constexpr std::uint32_t kRowOffsetMask = 0x1FFF;
constexpr std::uint32_t kDeletedRow = 0x8000;
constexpr std::size_t kDataRowsStart = 14;
constexpr std::size_t kBitsPerMapPage = (kPageSize - 4) * 8;

std::uint32_t U16(const Page& page, std::size_t at)
{
    return page[at] | (page[at + 1] << 8);
}

std::uint32_t U32(const Page& page, std::size_t at)
{
    return page[at] | (page[at + 1] << 8) | (page[at + 2] << 16) |
           (static_cast<std::uint32_t>(page[at + 3]) << 24);
}

std::string PageText(std::uint32_t page)
{
    return "第 " + std::to_string(page) + " 页";
}

// Reads one page through the library, which decodes RC4-encoded pages.
bool ReadPage(MdbHandle* mdb, std::uint32_t number, Page& page)
{
    if (mdb_read_pg(mdb, number) != static_cast<ssize_t>(kPageSize))
        return false;
    std::copy(mdb->pg_buf, mdb->pg_buf + kPageSize, page.begin());
    return true;
}

// The row directory of a data page fits the page and every live row starts after it.
std::string CheckRowDirectory(const Page& page, std::uint32_t number)
{
    const std::uint32_t rows = U16(page, 12);
    const std::size_t directory_end = kDataRowsStart + 2 * rows;
    if (directory_end > kPageSize)
        return PageText(number) + "的行数 " + std::to_string(rows) + " 不可能";
    for (std::uint32_t row = 0; row < rows; ++row) {
        const std::uint32_t entry = U16(page, kDataRowsStart + 2 * row);
        if (entry & kDeletedRow)
            continue;
        const std::uint32_t start = entry & kRowOffsetMask;
        if (start < directory_end || start >= kPageSize)
            return PageText(number) + "第 " + std::to_string(row) + " 行的位置不对";
    }
    return {};
}

std::string CheckDataPage(MdbHandle* mdb, std::uint32_t number, std::uint32_t owner)
{
    Page page;
    if (!ReadPage(mdb, number, page))
        return PageText(number) + "读不出来";
    // Long-value pages carry "LVAL" where a data page names its table.
    const bool long_values = page[4] == 'L' && page[5] == 'V' && page[6] == 'A' && page[7] == 'L';
    if (page[0] != kPageData || (U32(page, 4) != owner && !long_values))
        return PageText(number) + "不是表 (定义页 " + std::to_string(owner) + ") 的数据页";
    return CheckRowDirectory(page, number);
}

// The bytes of the row that a map pointer ((page << 8) | row) names.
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
    const std::uint32_t start = U16(page, kDataRowsStart + 2 * row) & kRowOffsetMask;
    const std::uint32_t end =
        row == 0 ? kPageSize : (U16(page, kDataRowsStart + 2 * (row - 1)) & kRowOffsetMask);
    if (end > kPageSize || start >= end)
        return "页面映射在" + PageText(number) + "上的长度不对";
    row_bytes.assign(page.begin() + start, page.begin() + end);
    return {};
}

// The pages a usage map lists: every one must lie in the file.
std::string CollectMappedPages(MdbHandle* mdb, const std::vector<unsigned char>& map,
                               std::uint32_t page_count, std::vector<std::uint32_t>& pages)
{
    auto beyond = [&](std::uint64_t number) {
        return "页面映射列出" + PageText(static_cast<std::uint32_t>(number)) +
               "，超出文件（共 " + std::to_string(page_count) + " 页，文件可能被截断）";
    };
    if (map[0] == 0) {
        if (map.size() <= 5)
            return "页面映射是空的";
        const std::uint32_t first = map[1] | (map[2] << 8) | (map[3] << 16) |
                                    (static_cast<std::uint32_t>(map[4]) << 24);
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
        for (std::size_t slot = 0; 1 + 4 * slot + 4 <= map.size(); ++slot) {
            const std::size_t at = 1 + 4 * slot;
            const std::uint32_t map_page = map[at] | (map[at + 1] << 8) | (map[at + 2] << 16) |
                                           (static_cast<std::uint32_t>(map[at + 3]) << 24);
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

bool KnownColumnType(unsigned type)
{
    return (type >= 1 && type <= 12) || type == 15 || type == 16;
}

// Column entries and names of a definition that fits on one page.
std::string CheckColumns(const Page& page, std::uint32_t number, std::uint32_t columns,
                         std::uint32_t real_indexes)
{
    const std::size_t entries = 63 + 12 * std::size_t{real_indexes};
    std::size_t at = entries + 25 * std::size_t{columns};
    if (at > kPageSize)
        return PageText(number) + "的列定义超出页面";
    for (std::uint32_t column = 0; column < columns; ++column) {
        const unsigned type = page[entries + 25 * column];
        if (!KnownColumnType(type))
            return PageText(number) + "第 " + std::to_string(column + 1) + " 列的类型 " +
                   std::to_string(type) + " 未知";
        if (at + 2 > kPageSize)
            return PageText(number) + "的列名超出页面";
        at += 2 + U16(page, at);
        if (at > kPageSize)
            return PageText(number) + "的列名超出页面";
    }
    return {};
}

}  // namespace

std::string CheckFileShape(const std::string& path, bool& not_jet)
{
    not_jet = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        not_jet = true;
        return "文件打不开";
    }
    struct stat st {};
    Page header {};
    const bool stat_ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const ssize_t got = stat_ok ? ::pread(fd, header.data(), header.size(), 0) : -1;
    ::close(fd);
    if (!stat_ok || got < 0) {
        not_jet = true;
        return "不是可读的普通文件";
    }
    if (st.st_size == 0) {
        not_jet = true;
        return "文件是空的";
    }
    if (got <= static_cast<ssize_t>(kVersionOffset) || header[0] != kPageDefinition ||
        std::memcmp(header.data() + 4, kSignature, sizeof kSignature) != 0) {
        not_jet = true;
        return "文件头不是 Jet 数据库的文件头";
    }
    if (header[kVersionOffset] != kJet4Version) {
        not_jet = true;
        return "是旧版 Jet 数据库，不是 Jet 4 格式";
    }
    if (st.st_size % kPageSize != 0)
        return "文件长度 " + std::to_string(st.st_size) + " 字节不是整页数（文件可能被截断）";
    if (st.st_size < 3 * static_cast<off_t>(kPageSize))
        return "文件只有 " + std::to_string(st.st_size / kPageSize) + " 页（文件可能被截断）";
    return {};
}

std::string CheckTableDefinition(MdbHandle* mdb, std::uint32_t number, std::uint32_t page_count)
{
    if (number < 2 || number >= page_count)
        return "表定义指向" + PageText(number) + "，超出文件（共 " +
               std::to_string(page_count) + " 页）";
    Page page;
    if (!ReadPage(mdb, number, page) || page[0] != kPageTableDefinition)
        return PageText(number) + "不是表定义页";
    const std::uint32_t next = U32(page, 4);
    if (next != 0 && (next >= page_count || next == number))
        return PageText(number) + "的续页 " + std::to_string(next) + " 不存在";
    const std::uint32_t variable_columns = U16(page, 43);
    const std::uint32_t columns = U16(page, 45);
    const std::uint32_t real_indexes = U32(page, 51);
    if (columns == 0 || columns > 255 || variable_columns > columns || real_indexes > 64)
        return PageText(number) + "的列数或索引数不可能";
    if (next == 0) {
        if (std::string fault = CheckColumns(page, number, columns, real_indexes); !fault.empty())
            return fault;
    }

    std::vector<unsigned char> free_map;
    if (std::string fault = ReadMapRow(mdb, U32(page, 59), page_count, free_map); !fault.empty())
        return "表定义" + PageText(number) + "的空闲页" + fault;
    std::vector<unsigned char> usage_map;
    if (std::string fault = ReadMapRow(mdb, U32(page, 55), page_count, usage_map); !fault.empty())
        return "表定义" + PageText(number) + "的" + fault;
    std::vector<std::uint32_t> pages;
    if (std::string fault = CollectMappedPages(mdb, usage_map, page_count, pages); !fault.empty())
        return "表定义" + PageText(number) + "的" + fault;
    for (std::uint32_t data_page : pages) {
        if (std::string fault = CheckDataPage(mdb, data_page, number); !fault.empty())
            return fault;
    }
    return {};
}

}  // namespace jet
