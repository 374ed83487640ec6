/*
 * Writes a legacy book's tables as JSON lines. DumpBook opens a LegacyConnection with Jet OLE DB
 * parameters taken from the request, walks its table names, and passes each selected table to
 * DumpTable, which queries every row and writes the column names and each row's values. WriteValue
 * picks the JSON form from the variant's type, WriteString escapes text, and WriteNumber writes
 * doubles. Table names are compared without regard to case, and a requested name that matches no
 * table is raised as an error only after the whole walk.
 */
#include "tools/legacybook/book_dump.h"

#include <charconv>
#include <ostream>

#include "platform/jet/legacy_db.h"

namespace legacybook {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void WriteString(std::ostream& out, const std::string& text)
{
    out << '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out << '\\' << c;
        else if (c == '\n')
            out << "\\n";
        else if (c == '\t')
            out << "\\t";
        else if (c == '\r')
            out << "\\r";
        else if (byte < 0x20)
            out << "\\u00" << kHex[byte >> 4] << kHex[byte & 0xF];
        else
            out << c;
    }
    out << '"';
}

// The shortest text that reads back as the same double.
void WriteNumber(std::ostream& out, double value)
{
    char buffer[64];
    // to_chars without a format writes the shortest text that reads back to the same double; 64
    // bytes is more than any such text needs.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.write(buffer, result.ptr - buffer);
}

void WriteValue(std::ostream& out, const Variant& value)
{
    switch (value.Type()) {
    case VariantType::Null: out << "null"; return;
    case VariantType::Bool: out << (value.AsBool() ? "true" : "false"); return;
    case VariantType::Int32:
    case VariantType::Int64: out << value.AsInt64(); return;
    case VariantType::Double: WriteNumber(out, value.AsDouble()); return;
    case VariantType::Date:
    case VariantType::DateTime:
        out << "{\"days\": ";
        WriteNumber(out, value.AsDateTime());
        out << '}';
        return;
    case VariantType::Blob:
        out << "{\"blob\": \"";
        // Each byte becomes two lowercase hex digits, high half first; for example, 0xAB becomes
        // "ab".
        for (const std::uint8_t byte : value.AsBlob())
            out << kHex[byte >> 4] << kHex[byte & 0xF];
        out << "\"}";
        return;
    case VariantType::Text: WriteString(out, value.AsString()); return;
    }
}

// Doubles every ']' inside the name, so a table named a]b is queried as [a]]b].
std::string Bracketed(const std::string& name)
{
    std::string out = "[";
    for (const char c : name) {
        out += c;
        if (c == ']')
            out += ']';
    }
    return out + "]";
}

void DumpTable(const LegacyConnection& connection, const std::string& table, std::ostream& out)
{
    const DataSet rows = connection.Query("SELECT * FROM " + Bracketed(table));
    out << "{\"table\": ";
    WriteString(out, table);
    out << ", \"columns\": [";
    for (int c = 0; c < rows.FieldCount(); ++c) {
        out << (c ? ", " : "");
        WriteString(out, rows.FieldAt(c).name);
    }
    out << "], \"rows\": [";
    for (int r = 0; r < rows.StoredRowCount(); ++r) {
        out << (r ? ", [" : "[");
        for (int c = 0; c < rows.FieldCount(); ++c) {
            out << (c ? ", " : "");
            WriteValue(out, rows.ValueAt(r, c));
        }
        out << ']';
    }
    out << "]}\n";
}

// Names of different lengths never match; otherwise the bytes are compared after std::tolower, so
// "Deal" matches "DEAL".
bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

void DumpBook(const DumpRequest& request, std::ostream& out)
{
    JetConnectionParams params;
    params.provider = "Microsoft.Jet.OLEDB.4.0";
    params.data_source = request.book;
    params.system_database = request.workgroup;
    params.user_id = request.user;
    const LegacyConnection connection(params);
    // found starts true when no table is requested, so a book without tables is not an error then.
    // With a request it turns true on the first match, and every matching table is dumped.
    bool found = request.table.empty();
    for (const std::string& table : connection.TableNames()) {
        if (!request.table.empty() && !SameName(table, request.table))
            continue;
        DumpTable(connection, table, out);
        found = true;
    }
    if (!found)
        throw LegacyDbError("账簿中没有表 " + request.table + "：" + request.book);
}

}  // namespace legacybook
