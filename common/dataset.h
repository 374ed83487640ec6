// An in-memory table of named, typed columns and rows of values, with a cursor.
//
// It carries every query result of the ledger (the result packet) and every row set of
// the legacy book. Callers move with First/Next/Eof, read values of the current row by
// column name (case-insensitive, first match) or position, find a row with Locate, hide
// rows with a filter, and edit values of the current row; edits stay in memory.
//
// Errors: asking for a column that does not exist, or reading or editing when no row is
// current, throws std::runtime_error naming the column; so do a column or row position
// out of range and AppendRow with the wrong number of values (a row is never padded or
// cut). Everything else does not throw.
//
// A data set owns its values. A freshly built set stands on its first row. Locate keeps
// an index per column it has searched, so repeated look-ups on large sets stay cheap;
// edits keep those indexes current.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/variant.h"

enum class FieldType { Text, Int32, Int64, Double, Date, DateTime, Blob, Bool };

struct FieldDef {
    std::string name;
    FieldType type = FieldType::Text;
    int size = 0;  // declared capacity in characters, for text columns
};

class DataSet {
public:
    // Decides whether row `row` is visible; reads values with ValueAt.
    using Filter = std::function<bool(const DataSet& data, int row)>;

    DataSet() = default;
    explicit DataSet(std::vector<FieldDef> fields);

    // A closed data set stands for a query that could not be opened: reading it (its
    // columns, rows, count, cursor or a look-up) throws std::runtime_error with `reason`,
    // so that nothing mistakes it for an empty result. Filters may still be set and
    // cleared, so that clean-up code never throws.
    static DataSet Closed(std::string reason);
    bool IsClosed() const { return closed_; }

    // Building. Values are stored as given; AppendRow requires one value per column.
    void AddField(std::string name, FieldType type, int size = 0);
    void AppendRow(std::vector<Variant> values);

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    const FieldDef& FieldAt(int column) const;
    // The position of the first column named `name` (ASCII case-insensitive), or -1.
    int FindField(const std::string& name) const;
    bool HasField(const std::string& name) const { return FindField(name) >= 0; }

    // Rows that pass the filter (all rows without one).
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }

    // Cursor over the visible rows, in their stored order.
    void First();
    void Next();
    bool Eof() const;
    // The stored index of the current row, or -1 at the end.
    int CurrentRow() const { return Eof() ? -1 : current_; }

    // Values of the current row.
    const Variant& Value(int column) const;
    const Variant& Value(const std::string& name) const;
    bool IsNull(const std::string& name) const { return Value(name).IsNull(); }
    std::string AsString(const std::string& name) const { return Value(name).AsString(); }
    std::int32_t AsInteger(const std::string& name) const { return Value(name).AsInt32(); }
    std::int64_t AsLargeInt(const std::string& name) const { return Value(name).AsInt64(); }
    double AsFloat(const std::string& name) const { return Value(name).AsDouble(); }
    double AsDateTime(const std::string& name) const { return Value(name).AsDateTime(); }
    bool AsBoolean(const std::string& name) const { return Value(name).AsBool(); }

    // Edits of the current row, kept in memory.
    void SetValue(int column, Variant value);
    void SetValue(const std::string& name, Variant value);

    // Any row by stored index, regardless of cursor and filter (for filters and scans).
    int StoredRowCount() const { return static_cast<int>(rows_.size()); }
    const Variant& ValueAt(int row, int column) const;

    // Moves to the first visible row whose value in `column` equals `value` exactly
    // (numbers compare by value, texts case-sensitively); returns false and leaves the
    // cursor where it was when there is none.
    bool Locate(const std::string& column, const Variant& value);

    // Hides the rows for which `filter` returns false and moves to the first visible row.
    // Visibility is decided as the cursor moves; an edit does not move the cursor.
    void SetFilter(Filter filter);
    // Shows every row again and moves to the first.
    void ClearFilter();

private:
    void RequireOpen() const;
    bool Visible(int row) const;
    void SkipHidden();
    int RequireField(const std::string& name) const;
    void RequireRow() const;

    using ColumnIndex = std::unordered_map<std::string, std::vector<int>>;
    ColumnIndex& IndexOf(int column);
    void Unindex(int row, int column);
    void Reindex(int row, int column);

    std::vector<FieldDef> fields_;
    std::vector<std::vector<Variant>> rows_;
    Filter filter_;
    int current_ = 0;
    bool closed_ = false;
    std::string closedReason_;
    mutable int visibleCount_ = -1;  // -1 when not yet counted
    // Stored rows per value key, for the columns that Locate has searched.
    std::unordered_map<int, ColumnIndex> indexes_;
};
