// The text description format of a legacy book (see legacy_book.h and
// docs/legacy-book.md): one statement per line, values typed by their column.
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <strings.h>

#include "tools/legacybook/jet_values.h"
#include "tools/legacybook/legacy_book.h"

namespace legacybook {
namespace {

// One cell as split from a row statement; quoted tells whether the text came from double quotes,
// so a quoted "NULL" or "" stays text while the bare forms mean NULL.
struct Field {
    std::string text;
    bool quoted = false;
};

// A separate type for the reader's own failures; ReadDescription catches std::exception, so on its
// way out it becomes a plain runtime_error with source and line in front.
class DescriptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& reason) { throw DescriptionError(reason); }

// Strips spaces, tabs and carriage returns at both ends, which also drops the \r of CRLF files
// read in binary mode; all-blank text gives "".
std::string Trim(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Type names match case-insensitively, so "long" and "LONG" both give Long, and YesNo is a second
// spelling of Boolean; with no match, type is left untouched and false is returned.
bool ParseType(const std::string& word, ColumnType& type)
{
    static const std::pair<const char*, ColumnType> kTypes[] = {
        {"Boolean", ColumnType::Boolean},   {"YesNo", ColumnType::Boolean},    {"Byte", ColumnType::Byte},
        {"Integer", ColumnType::Integer},   {"Long", ColumnType::Long},        {"Currency", ColumnType::Currency},
        {"Single", ColumnType::Single},     {"Double", ColumnType::Double},    {"DateTime", ColumnType::DateTime},
        {"Text", ColumnType::Text},         {"Memo", ColumnType::Memo},        {"Binary", ColumnType::Binary},
        {"LongBinary", ColumnType::LongBinary},
    };
    for (const auto& [name, value] : kTypes)
        if (strcasecmp(word.c_str(), name) == 0) {
            type = value;
            return true;
        }
    return false;
}

// Splits "a | "b|c" | NULL" at the bars outside quotes; quoted fields lose their quotes
// and escapes.
std::vector<Field> SplitFields(const std::string& text)
{
    // Worked: `1 | "a|b" | NULL` gives "1", quoted "a|b" and bare "NULL". Empty text still yields
    // one empty field, so a split never returns an empty vector.
    std::vector<Field> fields;
    Field current;
    std::string bare;
    bool in_quotes = false;
    bool had_quotes = false;
    // Closes the current field. Bare text is trimmed and used only when no quotes were seen; after
    // a closing quote only whitespace may remain, so `"a" b` fails.
    auto finish = [&]() {
        const std::string rest = Trim(bare);
        if (had_quotes && !rest.empty()) Fail("text after a closing quote: " + rest);
        if (!had_quotes) current.text = rest;
        current.quoted = had_quotes;
        fields.push_back(current);
        current = Field();
        bare.clear();
        had_quotes = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_quotes) {
            // Inside quotes a backslash takes the next character: \n and \t become control
            // characters and any other, such as \" or \\, stands for itself. A backslash as the
            // very last character is kept literally, and the missing closing quote then fails
            // below.
            if (c == '\\' && i + 1 < text.size()) {
                const char e = text[++i];
                current.text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            } else if (c == '"') {
                in_quotes = false;
            } else {
                current.text += c;
            }
        } else if (c == '"') {
            // A quote may only open a field: leading whitespace is allowed, but `ab"c"` or a
            // second quoted part in one field fails.
            if (had_quotes || !Trim(bare).empty()) Fail("a quote inside a bare value");
            in_quotes = had_quotes = true;
            bare.clear();
        } else if (c == '|') {
            finish();
        } else {
            bare += c;
        }
    }
    // The last field has no trailing bar, so it is finished here.
    if (in_quotes) Fail("unterminated quoted text");
    finish();
    return fields;
}

// Decoding starts after the two-character prefix the caller has checked. The odd-length test
// counts that prefix too, so "0xABC" fails and "0x" alone gives an empty blob. Each pair goes
// through strtol and must be consumed whole.
Blob ParseHex(const std::string& text)
{
    Blob blob;
    if (text.size() % 2 != 0) Fail("odd number of hex digits: " + text);
    for (std::size_t i = 2; i < text.size(); i += 2) {
        const std::string pair = text.substr(i, 2);
        char* end = nullptr;
        const long v = std::strtol(pair.c_str(), &end, 16);
        if (end != pair.c_str() + 2) Fail("not a hex value: " + text);
        blob.push_back(static_cast<std::uint8_t>(v));
    }
    return blob;
}

// NaN, INF and -INF: values only a damaged book holds, written for the readers' tests.
bool NonFinite(const std::string& text, double& value)
{
    // Only these exact, case-sensitive spellings match; anything else leaves value untouched and
    // returns false so the caller can try ordinary parsing.
    if (text == "NaN")
        value = std::numeric_limits<double>::quiet_NaN();
    else if (text == "INF")
        value = std::numeric_limits<double>::infinity();
    else if (text == "-INF")
        value = -std::numeric_limits<double>::infinity();
    else
        return false;
    return true;
}

Variant TypedValue(const Column& column, const Field& field)
{
    // Only an unquoted empty field or NULL gives the null Variant; a quoted "" in a Text column is
    // an empty string.
    if (!field.quoted && (field.text.empty() || field.text == "NULL")) return Variant();
    const std::string& t = field.text;
    Variant value;
    switch (column.type) {
    case ColumnType::Boolean:
        // Yes/No texts go through the writer's own converter, so descriptions accept exactly the
        // spellings the writer does.
        value = Variant(detail::BooleanOf(Variant(t)));
        break;
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long: {
        double v;
        if (!detail::ParseNumberText(t, v)) Fail("not a number: \"" + t + "\"");
        // Whole numbers are kept as Int64; a fraction keeps its double so the final check can name
        // it. Worked: "12.5" becomes 12.5 and fails as not a whole number, while "300" in a Byte
        // column fails on range.
        value = Variant(static_cast<std::int64_t>(v));
        if (static_cast<double>(value.AsInt64()) != v) value = Variant(v);  // reported by the check
        break;
    }
    case ColumnType::Currency:
        value = Variant(t);  // decimal text keeps exact cents
        break;
    case ColumnType::Single:
    case ColumnType::Double: {
        double v;
        // Single and Double also take NaN, INF and -INF; integer columns do not, since
        // ParseNumberText rejects non-finite values.
        if (!NonFinite(t, v) && !detail::ParseNumberText(t, v)) Fail("not a number: \"" + t + "\"");
        value = Variant(v);
        break;
    }
    case ColumnType::DateTime: {
        double days;
        if (NonFinite(t, days)) {
            value = Variant::DateTime(days);
            break;
        }
        if (!detail::ParseDateText(t, days)) Fail("not a date (yyyy-mm-dd[ hh:nn[:ss]]): \"" + t + "\"");
        // The text length picks the kind: "2020-01-05" or "2020-1-5" (10 characters or fewer)
        // stays a Date, while any text with a time part is longer and becomes a DateTime.
        value = t.size() > 10 ? Variant::DateTime(days) : Variant::Date(days);
        break;
    }
    case ColumnType::Text:
    case ColumnType::Memo:
        value = Variant(t);
        break;
    case ColumnType::Binary:
    case ColumnType::LongBinary:
        // rfind at position 0 is a prefix test: the value must start with "0x".
        if (t.rfind("0x", 0) != 0) Fail("binary values are written 0x followed by hex digits");
        value = Variant(ParseHex(t));
        break;
    }
    // Encodes the value once into scratch so range, length and UTF-8 errors surface here, tied to
    // a description line, instead of when the file is written.
    detail::CheckCellValue(column, value);
    return value;
}

// Applies statements one line at a time; its only state is the book, whose last table is the one
// column, row and set statements act on.
class DescriptionReader {
public:
    explicit DescriptionReader(Book& book) : book_(book) {}

    void Line(const std::string& raw)
    {
        const std::string line = Trim(raw);
        // Blank lines and lines starting with # are skipped; a # later in a line is not a comment.
        if (line.empty() || line[0] == '#') return;
        // The keyword is the text up to the first space or tab; the trimmed rest goes to the
        // statement.
        const auto space = line.find_first_of(" \t");
        const std::string keyword = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : Trim(line.substr(space));
        if (keyword == "table")
            StartTable(rest);
        else if (keyword == "column")
            AddColumn(rest);
        else if (keyword == "row")
            AddRow(rest);
        else if (keyword == "set")
            AddNamedRow(rest);
        else
            Fail("unknown statement \"" + keyword + "\" (table, column, row, set or # comment)");
    }

private:
    void StartTable(const std::string& name)
    {
        if (name.empty() || name.find_first_of(" \t") != std::string::npos) Fail("table needs one name");
        // A second table statement with the same name fails rather than adding to the first table.
        if (book_.Find(name)) Fail("table " + name + " is described twice");
        Table table;
        table.name = name;
        book_.tables.push_back(std::move(table));
    }

    Table& Current()
    {
        // Column, row and set statements before any table statement fail here.
        if (book_.tables.empty()) Fail("a table statement must come first");
        return book_.tables.back();
    }

    // The table rows go to; a table without column lines takes the legacy schema's.
    Table& RowTable()
    {
        Table& table = Current();
        // The legacy schema is consulted only while the table has no columns; once copied, the
        // table has columns and then rows, so a later column statement fails on the rows check.
        if (table.columns.empty()) {
            const Book schema = LegacySchema();
            const Table* known = schema.Find(table.name);
            if (!known) Fail("table " + table.name + " has no columns and is not a legacy table");
            table.columns = known->columns;
        }
        return table;
    }

    void AddColumn(const std::string& rest)
    {
        Table& table = Current();
        if (!table.rows.empty()) Fail("columns must come before the rows");
        std::istringstream words(rest);
        std::string name, type_word, size_word, extra;
        // Stream extraction splits at whitespace; missing words stay empty, and a fourth word is
        // rejected below.
        words >> name >> type_word >> size_word >> extra;
        Column column;
        column.name = name;
        if (name.empty() || !ParseType(type_word, column.type))
            Fail("column needs a name and a type (Boolean Byte Integer Long Currency Single Double "
                 "DateTime Text Memo Binary LongBinary)");
        if (!extra.empty()) Fail("too many words in a column statement");
        // A size is accepted for any type and must be a whole number from 1 to 255, so "12.5" or
        // "0" fail; without one, Text gets 255 and other types keep the Column default.
        if (!size_word.empty()) {
            double size;
            if (!detail::ParseNumberText(size_word, size) || size < 1 || size > 255 || size != static_cast<int>(size))
                Fail("column size must be 1 to 255");
            column.size = static_cast<int>(size);
        } else if (column.type == ColumnType::Text) {
            column.size = 255;
        }
        // The duplicate check runs against the columns already added, before this one is pushed.
        if (table.ColumnIndex(name) >= 0) Fail("column " + name + " appears twice");
        table.columns.push_back(column);
    }

    void AddRow(const std::string& rest)
    {
        Table& table = RowTable();
        const std::vector<Field> fields = SplitFields(rest);
        // A row must give one field per column, in column order; NULL or an empty field fills a
        // gap.
        if (fields.size() != table.columns.size())
            Fail("row has " + std::to_string(fields.size()) + " values for " + std::to_string(table.columns.size()) +
                 " columns of " + table.name);
        std::vector<Variant> row;
        row.reserve(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) row.push_back(Checked(table.columns[i], fields[i]));
        table.rows.push_back(std::move(row));
    }

    void AddNamedRow(const std::string& rest)
    {
        Table& table = RowTable();
        // Columns no assignment names keep the default Variant; a column assigned twice keeps the
        // last value.
        std::vector<Variant> row(table.columns.size());
        for (const std::string& assignment : Assignments(rest)) {
            const auto equals = assignment.find('=');
            if (equals == std::string::npos) Fail("set needs COLUMN=VALUE pairs separated by |");
            const std::string name = Trim(assignment.substr(0, equals));
            const int index = table.ColumnIndex(name);
            if (index < 0) Fail("table " + table.name + " has no column " + name);
            // Assignments has already split at the unquoted bars, so the value part decodes to a
            // single field here.
            const std::vector<Field> value = SplitFields(assignment.substr(equals + 1));
            row[index] = Checked(table.columns[index], value.front());
        }
        table.rows.push_back(std::move(row));
    }

    // "A=1 | B="x|y"" split at the bars outside quotes, quotes kept.
    static std::vector<std::string> Assignments(const std::string& rest)
    {
        // Starts with one empty part so text without a bar gives one assignment. Backslash pairs
        // inside quotes are copied whole, so an escaped quote does not toggle in_quotes, and
        // SplitFields decodes them later.
        std::vector<std::string> parts(1);
        bool in_quotes = false;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            const char c = rest[i];
            if (in_quotes && c == '\\' && i + 1 < rest.size()) {
                parts.back() += c;
                parts.back() += rest[++i];
                continue;
            }
            if (c == '"') in_quotes = !in_quotes;
            if (c == '|' && !in_quotes)
                parts.emplace_back();
            else
                parts.back() += c;
        }
        if (in_quotes) Fail("unterminated quoted text");
        return parts;
    }

    // Prefixes the column name to any conversion error, e.g. column Price: not a number: "x".
    static Variant Checked(const Column& column, const Field& field)
    {
        try {
            return TypedValue(column, field);
        } catch (const std::exception& e) {
            Fail("column " + column.name + ": " + e.what());
        }
    }

    Book& book_;
};

}  // namespace

// Every line is counted, blank and comment lines included, so numbers match an editor's; the first
// failure stops the read and is reported as source:line: reason.
Book ReadDescription(const std::string& text, const std::string& source)
{
    Book book;
    DescriptionReader reader(book);
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        try {
            reader.Line(line);
        } catch (const std::exception& e) {
            throw std::runtime_error(source + ":" + std::to_string(number) + ": " + e.what());
        }
    }
    return book;
}

Book ReadDescriptionFile(const std::string& path)
{
    // Binary mode keeps the bytes as stored; carriage returns are removed later by Trim.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot open the description");
    std::ostringstream text;
    text << in.rdbuf();
    return ReadDescription(text.str(), path);
}

}  // namespace legacybook
