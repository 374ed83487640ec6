/*
 * Reads Jet files through libmdb's C API for the writer's tests. Open wraps mdb_open in a
 * unique_ptr that calls mdb_close and loads the table catalog first. Each public function opens
 * and closes its own handle. ReadMdbTable binds one text buffer per column and fetches rows in
 * stored order. For each row it also cracks the row's bytes to take the null flags and, for
 * Date/Time columns, the stored double.
 */
#include "mdb_table.h"

#include <glib.h>
#include <mdbtools.h>

#include <memory>
#include <stdexcept>

namespace {

struct HandleCloser {
    void operator()(MdbHandle* handle) const { mdb_close(handle); }
};
using Handle = std::unique_ptr<MdbHandle, HandleCloser>;

Handle Open(const std::string& path)
{
    Handle handle(mdb_open(path.c_str(), MDB_NOFLAGS));
    if (!handle) throw std::runtime_error("libmdb cannot open " + path);
    if (!mdb_read_catalog(handle.get(), MDB_TABLE)) throw std::runtime_error("libmdb cannot read the catalog of " + path);
    return handle;
}

}  // namespace

std::vector<std::string> MdbTableNames(const std::string& path)
{
    Handle handle = Open(path);
    std::vector<std::string> names;
    // Keeps only catalog entries that are tables and not system tables.
    for (unsigned i = 0; i < handle->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(handle->catalog, i));
        if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry)) names.push_back(entry->object_name);
    }
    return names;
}

MdbTable ReadMdbTable(const std::string& path, const std::string& name)
{
    Handle handle = Open(path);
    MdbTableDef* table = mdb_read_table_by_name(handle.get(), const_cast<char*>(name.c_str()), MDB_TABLE);
    if (!table) throw std::runtime_error("no table " + name + " in " + path);
    // Frees the table definition on every return path, including the exceptions thrown by later
    // calls.
    std::unique_ptr<MdbTableDef, void (*)(MdbTableDef*)> owner(table, mdb_free_tabledef);
    mdb_read_columns(table);
    mdb_rewind_table(table);

    MdbTable result;
    const unsigned count = table->num_cols;
    // Each bound buffer must hold the longest text libmdb writes for the column, such as the
    // 12000-byte memo in the writer's tests.
    std::vector<std::vector<char>> buffers(count, std::vector<char>(200000));
    std::vector<int> lengths(count);
    for (unsigned i = 0; i < count; ++i) {
        auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        result.columns.push_back(column->name);
        result.types.push_back(column->col_type);
        mdb_bind_column(table, static_cast<int>(i + 1), buffers[i].data(), &lengths[i]);
    }
    std::vector<MdbField> fields(count);
    while (mdb_fetch_row(table)) {
        int start = 0;
        size_t size = 0;
        // mdb_fetch_row has already moved cur_row past the row it returned, so cur_row - 1 locates
        // that row's bytes on the current page.
        mdb_find_row(handle.get(), static_cast<int>(table->cur_row) - 1, &start, &size);
        // Cracking the row fills the null flag of each column and sets cur_value_start, which the
        // Date/Time read below relies on.
        mdb_crack_row(table, start, size, fields.data());
        std::vector<MdbCell> row(count);
        for (unsigned i = 0; i < count; ++i) {
            auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
            MdbCell& cell = row[i];
            cell.null = fields[i].is_null != 0;
            cell.text.assign(buffers[i].data(), static_cast<std::size_t>(lengths[i]));
            if (column->col_type == MDB_DATETIME && !cell.null)
                cell.raw = mdb_get_double(handle->pg_buf, column->cur_value_start);
        }
        result.rows.push_back(std::move(row));
    }
    return result;
}
