/*
 * Holds rows of Variant values under named fields, with a cursor that moves only over rows a
 * filter lets through. Per-column indexes are built on first Locate, and AppendRow and SetValue
 * keep any built index in step with the rows. visibleCount_ caches the filtered row count and is
 * reset to -1 by each change that may alter it. Field names match ignoring ASCII case. A closed
 * data set throws its stored reason from each call that checks it is open.
 */
#include "common/dataset.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace {

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only A to Z are folded, so non-ASCII bytes must match exactly.
bool SameNameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

// A text that two values share exactly when Variant's equality may call them equal:
// numbers, booleans and dates of the same value share one key whatever their kind.
std::string IndexKey(const Variant& value)
{
    // The one-letter prefix keeps kinds apart: text "5" gives "t5" and never "i5", while Int32 5
    // and Double 5.0 both give "i5".
    switch (value.Type()) {
    case VariantType::Null:
        return std::string(1, 'z');
    case VariantType::Text:
        return 't' + value.AsString();
    case VariantType::Blob:
        return 'b' + value.AsString();
    case VariantType::Bool:
    case VariantType::Int32:
    case VariantType::Int64:
        return 'i' + std::to_string(value.AsInt64());
    case VariantType::Double:
    case VariantType::Date:
    case VariantType::DateTime:
        break;
    }
    const double number = value.AsDouble();
    // A whole double inside the int64 range shares the integer key. The bounds are -2^63 inclusive
    // and 2^63 exclusive, so the cast cannot overflow. A value like 2.5 gives "d2.5" from
    // to_chars' shortest form.
    if (number >= -9223372036854775808.0 && number < 9223372036854775808.0 &&
        std::trunc(number) == number)
        return 'i' + std::to_string(static_cast<std::int64_t>(number));
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return 'd' + std::string(buffer, result.ptr);
}

}  // namespace

DataSet::DataSet(std::vector<FieldDef> fields) : fields_(std::move(fields))
{
}

void DataSet::AddField(std::string name, FieldType type, int size)
{
    fields_.push_back(FieldDef{std::move(name), type, size});
    // Each existing row gets a default Variant for the new column, so every row stays as wide as
    // fields_.
    for (auto& row : rows_)
        row.emplace_back();
}

void DataSet::AppendRow(std::vector<Variant> values)
{
    // A row must match the field count exactly; a mismatch throws before anything changes.
    if (values.size() != fields_.size()) {
        throw std::runtime_error("Row of " + std::to_string(values.size()) +
                                 " values does not fit a data set of " +
                                 std::to_string(fields_.size()) + " columns");
    }
    rows_.push_back(std::move(values));
    const int row = StoredRowCount() - 1;
    // Each built index gets the new row's number. Row numbers only grow, so each bucket stays
    // sorted for Unindex's binary search.
    for (auto& [column, index] : indexes_)
        index[IndexKey(rows_[row][column])].push_back(row);
    visibleCount_ = -1;
    // current_ equals the new row only if the cursor had run past the old end. It then lands on
    // the new row, or past it when the filter hides it.
    if (current_ == row)
        SkipHidden();
}

const FieldDef& DataSet::FieldAt(int column) const
{
    if (column < 0 || column >= FieldCount())
        throw std::runtime_error("Field index " + std::to_string(column) + " out of range");
    return fields_[column];
}

DataSet DataSet::Closed(std::string reason)
{
    DataSet closed;
    closed.closed_ = true;
    closed.closedReason_ = std::move(reason);
    return closed;
}

void DataSet::RequireOpen() const
{
    if (closed_)
        throw std::runtime_error(closedReason_);
}

int DataSet::FindField(const std::string& name) const
{
    RequireOpen();
    for (int column = 0; column < FieldCount(); ++column) {
        if (SameNameIgnoringCase(fields_[column].name, name))
            return column;
    }
    return -1;
}

int DataSet::RecordCount() const
{
    RequireOpen();
    // Without a filter the count is every stored row. With a filter, the rows are counted once and
    // the count is cached until visibleCount_ is reset.
    if (!filter_)
        return StoredRowCount();
    if (visibleCount_ < 0) {
        int count = 0;
        for (int row = 0; row < StoredRowCount(); ++row)
            count += Visible(row) ? 1 : 0;
        visibleCount_ = count;
    }
    return visibleCount_;
}

void DataSet::First()
{
    current_ = 0;
    SkipHidden();
}

void DataSet::Next()
{
    // At the end Next does nothing, so repeated calls leave Eof true.
    if (Eof())
        return;
    ++current_;
    SkipHidden();
}

bool DataSet::Eof() const
{
    RequireOpen();
    return current_ >= StoredRowCount();
}

const Variant& DataSet::Value(int column) const
{
    const std::string& name = FieldAt(column).name;
    if (Eof())
        throw std::runtime_error("No current row to read field '" + name + "'");
    return rows_[current_][column];
}

const Variant& DataSet::Value(const std::string& name) const
{
    const int column = RequireField(name);
    if (Eof())
        throw std::runtime_error("No current row to read field '" + name + "'");
    return rows_[current_][column];
}

void DataSet::SetValue(int column, Variant value)
{
    const std::string& name = FieldAt(column).name;
    if (Eof())
        throw std::runtime_error("No current row to edit field '" + name + "'");
    // Unindexing must come before the assignment, because it finds the bucket by the old value;
    // Reindex then files the row under the new one.
    const bool indexed = indexes_.count(column) != 0;
    if (indexed)
        Unindex(current_, column);
    rows_[current_][column] = std::move(value);
    if (indexed)
        Reindex(current_, column);
    // The filter may depend on the changed value, so the cached count is dropped. The cursor is
    // not moved, even if its row is now hidden.
    visibleCount_ = -1;
}

void DataSet::SetValue(const std::string& name, Variant value)
{
    SetValue(RequireField(name), std::move(value));
}

const Variant& DataSet::ValueAt(int row, int column) const
{
    const std::string& name = FieldAt(column).name;
    if (row < 0 || row >= StoredRowCount()) {
        throw std::runtime_error("Row " + std::to_string(row) + " out of range reading field '" +
                                 name + "'");
    }
    return rows_[row][column];
}

// Moves to the first visible row, in row order, whose value equals the given one. The key narrows
// the candidates and Variant equality decides. On a miss the cursor stays where it was.
bool DataSet::Locate(const std::string& column, const Variant& value)
{
    const int field = RequireField(column);
    const ColumnIndex& index = IndexOf(field);
    const auto found = index.find(IndexKey(value));
    if (found == index.end())
        return false;
    for (const int row : found->second) {
        if (Visible(row) && rows_[row][field] == value) {
            current_ = row;
            return true;
        }
    }
    return false;
}

void DataSet::SetFilter(Filter filter)
{
    filter_ = std::move(filter);
    visibleCount_ = -1;
    // On a closed set only the filter is stored, since First would throw there.
    if (!closed_)
        First();
}

void DataSet::ClearFilter()
{
    filter_ = nullptr;
    visibleCount_ = -1;
    if (!closed_)
        First();
}

bool DataSet::Visible(int row) const
{
    return !filter_ || filter_(*this, row);
}

void DataSet::SkipHidden()
{
    // Eof is checked before the filter, so the filter is only asked about rows that exist.
    while (!Eof() && !Visible(current_))
        ++current_;
}

int DataSet::RequireField(const std::string& name) const
{
    const int column = FindField(name);
    if (column < 0)
        throw std::runtime_error("Field '" + name + "' not found");
    return column;
}

void DataSet::RequireRow() const
{
    if (Eof())
        throw std::runtime_error("No current row");
}

// The index is built from every stored row, hidden ones included, so visibility is checked at
// lookup; later calls reuse the built index.
DataSet::ColumnIndex& DataSet::IndexOf(int column)
{
    auto found = indexes_.find(column);
    if (found != indexes_.end())
        return found->second;
    ColumnIndex& index = indexes_[column];
    for (int row = 0; row < StoredRowCount(); ++row)
        index[IndexKey(rows_[row][column])].push_back(row);
    return index;
}

void DataSet::Unindex(int row, int column)
{
    ColumnIndex& index = indexes_.at(column);
    const auto found = index.find(IndexKey(rows_[row][column]));
    // A missing key or row is ignored; an emptied bucket is erased, so its key no longer appears
    // in the index.
    if (found == index.end())
        return;
    std::vector<int>& rows = found->second;
    const auto position = std::lower_bound(rows.begin(), rows.end(), row);
    if (position != rows.end() && *position == row)
        rows.erase(position);
    if (rows.empty())
        index.erase(found);
}

void DataSet::Reindex(int row, int column)
{
    std::vector<int>& rows = indexes_.at(column)[IndexKey(rows_[row][column])];
    // The row is inserted at its sorted position, keeping each bucket ascending.
    rows.insert(std::lower_bound(rows.begin(), rows.end(), row), row);
}
