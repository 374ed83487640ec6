// Look-ups in the legacy book's tables by one key column. A table that lacks a column the
// import needs is an unreadable book, never a row that is not there: reading on would
// book transactions without their category or currency and still report success.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>

#include "common/dataset.h"

// Throws, naming the legacy table and the column, when `query` lacks one of `columns`
// (a query that could not be opened throws its own reason).
inline void RequireLegacyColumns(const DataSet& query, const char* table, std::initializer_list<const char*> columns)
{
    for (const char* column : columns)
        if (!query.HasField(column))
            throw std::runtime_error(std::string("无法读取旧账簿：表 ") + table + " 缺少列 " + column);
}

// Moves `query` to the row whose `key` equals `value`; false when there is none. The key
// and every column in `reads` (those read from the row found) must exist.
inline bool LocateLegacyRow(DataSet& query, const char* table, const char* key, const Variant& value,
                            std::initializer_list<const char*> reads)
{
    RequireLegacyColumns(query, table, {key});
    RequireLegacyColumns(query, table, reads);
    return query.Locate(key, value);
}
