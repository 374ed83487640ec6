/*
 * Turns a Jet OLE DB connection string into a read-only, in-memory SQLite copy of a legacy book
 * and answers queries against that copy. The constructor parses and checks the connection
 * parameters. It then has ReadBookTables produce the book's tables as one stream, and replays that
 * stream's frames ('T' table, 'R' row, 'E' table end, 'Z' stream end) into CREATE TABLE and INSERT
 * statements inside a single transaction. Along the way it records unreadable fields and tables
 * whose stored row count differs from the rows read. Query rewrites an outer ORDER BY so ties keep
 * stored order, maps declared column types back to field types and infers types for expression
 * columns.
 */
#include "platform/jet/legacy_db.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <regex>
#include <climits>
#include <string_view>

#include "platform/jet/book_reader.h"
#include "platform/jet/table_stream.h"

namespace {

// Compared with the Provider value after trimming and lower-casing both sides, so
// "microsoft.jet.oledb.4.0 " is accepted and any other provider is refused.
constexpr std::string_view kJetProvider = "Microsoft.Jet.OLEDB.4.0";
// The account Jet uses when a connection names none.
constexpr const char* kDefaultUser = "Admin";

// Strips isspace characters from both ends; a text of blanks alone gives an empty string.
std::string Trim(std::string_view text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return std::string(text.substr(first, last - first));
}

// Lower-cases byte by byte through std::tolower, so key comparisons ignore ASCII case.
std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Keys an OLE DB connection string for Jet may hold.
bool IsConnectionKey(const std::string& key)
{
    // Compared against the trimmed, lower-cased key; any key that starts with "jet oledb:" also
    // counts, through the prefix test below.
    static const char* const kKeys[] = {"provider", "password", "user id", "data source",
                                        "persist security info", "mode", "extended properties",
                                        "locale identifier", "prompt", "location",
                                        "initial catalog", "connect timeout", "file name"};
    const std::string name = Lower(Trim(key));
    for (const char* known : kKeys) {
        if (name == known)
            return true;
    }
    // rfind at position 0 is a starts-with test: "Jet OLEDB:System database" matches.
    return name.rfind("jet oledb:", 0) == 0;
}

// A piece of a connection string that does not start a new "key=value" continues the
// value before it: a path may contain ";" (and "=").
bool ContinuesValue(std::string_view piece)
{
    // Example: in "Data Source=C:\a;b.mdb;User ID=x" the piece "b.mdb" has no '=' and continues
    // the path, while "User ID=x" starts a known key and ends it. "x=y" continues too, because "x"
    // is no connection key.
    const auto equals = piece.find('=');
    return equals == std::string_view::npos ||
           !IsConnectionKey(std::string(piece.substr(0, equals)));
}

// Keys arrive trimmed and are matched without regard to case. Keys it does not store are dropped,
// and a key given twice keeps its last value.
void Assign(JetConnectionParams& params, const std::string& key, std::string value)
{
    const std::string name = Lower(key);
    if (name == "provider")
        params.provider = std::move(value);
    else if (name == "user id")
        params.user_id = std::move(value);
    else if (name == "password")
        params.password = std::move(value);
    else if (name == "data source")
        params.data_source = std::move(value);
    else if (name == "jet oledb:system database")
        params.system_database = std::move(value);
}

// stat follows symbolic links, so a link to a regular file passes; directories and devices do not.
bool IsFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ---- the in-memory copy ----

struct StatementCloser {
    // Lets StatementPtr finalize a prepared statement on every exit path, including throws.
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// Doubles each embedded quote, so a"b becomes "a""b" and any table or column name can be used as
// an identifier.
std::string QuoteIdentifier(const std::string& name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// Declared types of the copy; DeclaredFieldType reads them back.
std::string DeclaredType(int jet_type, std::uint32_t size)
{
    // Each name is one that DeclaredFieldType recognises, so a column read straight from a table
    // gets its Jet type back. A text column's size is in bytes: size 100 gives TEXT(50).
    switch (jet_type) {
    case jet::kJetBool: return "BOOLEAN";
    case jet::kJetByte: return "TINYINT";
    case jet::kJetInt16: return "SMALLINT";
    case jet::kJetInt32: return "INTEGER";
    case jet::kJetMoney: return "CURRENCY";
    case jet::kJetFloat: return "SINGLE";
    case jet::kJetDouble: return "DOUBLE";
    case jet::kJetDateTime: return "DATETIME";
    case jet::kJetText: return "TEXT(" + std::to_string(size / 2) + ")";  // two bytes a character
    case jet::kJetMemo: return "LONGTEXT";
    case jet::kJetGuid: return "GUIDTEXT";
    case jet::kJetNumeric: return "DECIMAL";
    default: return "BLOB";
    }
}

// True when `text` begins with `prefix`; compare past the end just compares the shorter text.
bool StartsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The field type of a result column from its declared type; false for an expression.
bool DeclaredFieldType(const char* declared, FieldType& type, int& size)
{
    // SQLite gives no declared type for an expression or computed column; Query then infers its
    // type from the values.
    if (!declared)
        return false;
    const std::string name = declared;
    size = 0;
    if (name == "BOOLEAN")
        type = FieldType::Bool;
    else if (name == "TINYINT" || name == "SMALLINT" || name == "INTEGER")
        type = FieldType::Int32;
    else if (name == "CURRENCY" || name == "SINGLE" || name == "DOUBLE" || name == "DECIMAL")
        type = FieldType::Double;
    else if (name == "DATETIME")
        type = FieldType::DateTime;
    else if (StartsWith(name, "TEXT(")) {
        type = FieldType::Text;
        // atoi stops at the ')', so "TEXT(50)" gives 50.
        size = std::atoi(name.c_str() + 5);
    } else if (name == "LONGTEXT" || name == "GUIDTEXT")
        type = FieldType::Text;
    else if (name == "BLOB")
        type = FieldType::Blob;
    else
        return false;
    return true;
}

// Runs SQL that returns no rows. An SQLite failure becomes a LegacyDbError carrying SQLite's
// message, after the message buffer is freed.
void Exec(sqlite3* db, const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw LegacyDbError("内存副本出错：" + text);
    }
}

// The tables a statement reads, each with the name it goes by in the statement (its
// alias, or its own name).
std::vector<std::pair<std::string, std::string>> StatementTables(const std::string& statement)
{
    // Example: "FROM [Acct] AS a" yields ("Acct", "a"); in "FROM Acct WHERE ..." the word after
    // the name is a keyword, so the pair becomes ("Acct", "Acct").
    static const std::regex kTable(R"((?:FROM|JOIN)[\s(]+\[?(\w+)\]?(?:\s+(?:AS\s+)?(\w+))?)", std::regex::icase);
    static const std::regex kKeyword(R"(LEFT|RIGHT|INNER|OUTER|JOIN|ON|WHERE|ORDER|GROUP|UNION)", std::regex::icase);
    std::vector<std::pair<std::string, std::string>> tables;
    for (std::sregex_iterator it(statement.begin(), statement.end(), kTable), end; it != end; ++it) {
        const std::string table = (*it)[1];
        const std::string alias = (*it)[2];
        tables.emplace_back(table, alias.empty() || std::regex_match(alias, kKeyword) ? table : alias);
    }
    return tables;
}

// Why a statement over the copy failed, in the user's words. The copy holds the book's
// tables and columns under their own names, so a statement fails on a sound copy only
// when the book lacks a table or column the import reads; the statement's text means
// nothing to the user and stays out of the message.
std::string StatementFailure(sqlite3* db, const std::string& statement)
{
    // Recognises SQLite's "no such table: " and "no such column: " messages by prefix and takes
    // the name that follows.
    const std::string message = sqlite3_errmsg(db);
    const auto named = [&](const char* prefix) -> std::string {
        const std::string start(prefix);
        return message.compare(0, start.size(), start) == 0 ? message.substr(start.size()) : std::string();
    };
    if (const std::string table = named("no such table: "); !table.empty())
        return "旧账簿中没有表 " + table;
    if (std::string column = named("no such column: "); !column.empty()) {
        const auto tables = StatementTables(statement);
        std::string table;
        // For "a.Name" the qualifier "a" is matched, ignoring case, against each table's alias or
        // name. The last match wins, and only "Name" is reported as the column.
        if (const auto dot = column.find('.'); dot != std::string::npos) {
            const std::string qualifier = column.substr(0, dot);
            column.erase(0, dot + 1);
            for (const auto& [name, alias] : tables)
                if (Lower(alias) == Lower(qualifier) || Lower(name) == Lower(qualifier))
                    table = name;
        } else if (tables.size() == 1) {
            table = tables.front().first;
        }
        return table.empty() ? "旧账簿的表中没有列 " + column : "旧账簿的表 " + table + " 中没有列 " + column;
    }
    // Any other failure passes SQLite's own message through.
    return "旧账簿的查询无法执行：" + message;
}

StatementPtr Prepare(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    // Only the first statement in `sql` is prepared; text after it is ignored.
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK)
        throw LegacyDbError(StatementFailure(db, sql));
    return StatementPtr(statement);
}

// A double as the copy keeps it. SQLite stores NaN as NULL, which would turn a damaged
// number into an absent one; NaN is kept as its eight bytes instead, which ValueOf
// turns back into the number.
void BindDouble(sqlite3_stmt* insert, int slot, double value)
{
    // Finite and infinite values go in as REAL; only NaN takes the blob path.
    if (!std::isnan(value)) {
        sqlite3_bind_double(insert, slot, value);
        return;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since `value` is a local that ends with this
    // call.
    sqlite3_bind_blob(insert, slot, &value, sizeof value, SQLITE_TRANSIENT);
}

// A text without NUL characters: no text of the book means one, and the statements the
// import builds from these texts would end at it.
void BindText(sqlite3_stmt* insert, int slot, const char* data, std::size_t size)
{
    // SQLITE_STATIC binds without copying; `data` points into the stream that the constructor
    // keeps alive until every row is inserted.
    if (std::memchr(data, '\0', size) == nullptr) {
        sqlite3_bind_text(insert, slot, data, static_cast<int>(size), SQLITE_STATIC);
        return;
    }
    std::string text(data, size);
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    // The stripped copy is local, so SQLite must take its own copy.
    sqlite3_bind_text(insert, slot, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Binds one value; false when the reader could not read it (it is bound as an empty
// text).
bool BindWireValue(jet::WireReader& in, jet::WireKind kind, sqlite3_stmt* insert, int slot)
{
    // Each value starts with a flag byte: absent, damaged (no payload follows) or present (a
    // payload of the column's kind follows).
    const std::uint8_t flag = in.Byte();
    if (flag == jet::kWireNull) {
        sqlite3_bind_null(insert, slot);
        return true;
    }
    if (flag == jet::kWireDamaged) {
        // An empty text rather than NULL, so a damaged field stays distinct from an absent one.
        sqlite3_bind_text(insert, slot, "", 0, SQLITE_STATIC);
        return false;
    }
    // Reads exactly the payload the column's kind carries. Reading a different shape would
    // misalign every later value in the stream.
    switch (kind) {
    case jet::WireKind::Bool: sqlite3_bind_int(insert, slot, in.Byte() ? 1 : 0); break;
    case jet::WireKind::Int32: sqlite3_bind_int(insert, slot, in.I32()); break;
    case jet::WireKind::Double:
    case jet::WireKind::DateTime: BindDouble(insert, slot, in.F64()); break;
    case jet::WireKind::Text: {
        const auto [data, size] = in.TextView();
        BindText(insert, slot, data, size);
        break;
    }
    case jet::WireKind::Blob: {
        const auto [data, size] = in.TextView();
        // Also bound without copying, on the same lifetime grounds as texts.
        sqlite3_bind_blob(insert, slot, data, static_cast<int>(size), SQLITE_STATIC);
        break;
    }
    }
    return true;
}

// Copies one 'T' ... 'E' table frame into the database. Sets `live` to the rows copied
// and `stored` to the row count the table's definition states; the fields the reader
// could not read are added to `damaged`.
std::string LoadTable(sqlite3* db, jet::WireReader& in, std::uint32_t& live, std::uint32_t& stored,
                      std::vector<LegacyDamagedField>& damaged)
{
    // A table frame holds the name, the column count, then per column its name, Jet type byte and
    // size. Rows follow as 'R' frames until 'E', and the frame ends with the row count and the
    // stored count.
    const std::string name = in.Text();
    const std::uint32_t count = in.U32();
    std::vector<jet::WireKind> kinds;
    std::vector<std::string> columns;
    std::string create = "CREATE TABLE " + QuoteIdentifier(name) + " (";
    std::string insert = "INSERT INTO " + QuoteIdentifier(name) + " VALUES (";
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string column = in.Text();
        const int jet_type = in.Byte();
        const std::uint32_t size = in.U32();
        kinds.push_back(jet::WireKindOf(jet_type));
        columns.push_back(column);
        create += (i ? ", " : "") + QuoteIdentifier(column) + " " + DeclaredType(jet_type, size);
        insert += i ? ", ?" : "?";
    }
    // Fails, and throws, when the table or a column name repeats, since SQLite refuses duplicates.
    Exec(db, (create + ")").c_str());
    // Prepared once and reused for every row through reset.
    StatementPtr statement = Prepare(db, insert + ")");
    std::uint32_t rows = 0;
    for (;;) {
        const char frame = static_cast<char>(in.Byte());
        if (frame == 'E')
            break;
        if (frame != 'R')
            throw std::runtime_error("读取程序的输出不完整");
        for (std::uint32_t i = 0; i < count; ++i) {
            // Rows are numbered from 1 in insertion order, which matches the rowid SQLite gives
            // each row of this fresh table, so RowKey can find the row later.
            if (!BindWireValue(in, kinds[i], statement.get(), static_cast<int>(i + 1)))
                damaged.push_back({name, rows + 1, "", columns[i]});
        }
        if (sqlite3_step(statement.get()) != SQLITE_DONE)
            throw LegacyDbError("内存副本出错：" + std::string(sqlite3_errmsg(db)));
        // reset keeps the old bindings, but every slot is bound again on the next row anyway.
        sqlite3_reset(statement.get());
        ++rows;
    }
    // The trailing count must equal the 'R' frames seen; a mismatch means the stream is out of
    // step.
    if (in.U32() != rows)
        throw std::runtime_error("读取程序的输出不完整");
    live = rows;
    // The count stated by the table definition can differ from the rows actually read; the caller
    // records that case.
    stored = in.U32();
    return name;
}

// ---- statements ----

bool IsWordChar(char c)
{
    // Bytes of 0x80 and above count as word characters, so UTF-8 names tokenise as whole words.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Only what WithStoredOrder needs: the word text for keyword tests, the depth for telling
// top-level clauses from subqueries.
struct Token {
    std::string text;   // a word (brackets and quotes removed) or one punctuation character
    std::size_t end;    // offset just after the token
    int depth;          // parenthesis depth at the token
    bool word;
};

// Splits a statement into words and punctuation, skipping string literals.
std::vector<Token> Tokenize(const std::string& sql)
{
    std::vector<Token> tokens;
    int depth = 0;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '\'') {
            // A doubled quote inside a literal is an escaped quote. The literal becomes a single
            // non-word token, so words inside it are never taken as keywords.
            for (++i; i < sql.size(); ++i) {
                if (sql[i] == '\'' && (i + 1 >= sql.size() || sql[i + 1] != '\''))
                    break;
                if (sql[i] == '\'')
                    ++i;
            }
            ++i;
            tokens.push_back({"'", i, depth, false});
        } else if (c == '[' || c == '"' || c == '`') {
            // Bracketed, double-quoted and backquoted names become word tokens without their
            // delimiters; an unclosed one runs to the end.
            const char close = c == '[' ? ']' : c;
            const std::size_t end = sql.find(close, i + 1);
            const std::size_t stop = end == std::string::npos ? sql.size() : end;
            tokens.push_back({sql.substr(i + 1, stop - i - 1), stop + 1, depth, true});
            i = stop + 1;
        } else if (IsWordChar(c)) {
            std::size_t j = i;
            while (j < sql.size() && IsWordChar(sql[j]))
                ++j;
            tokens.push_back({sql.substr(i, j - i), j, depth, true});
            i = j;
        } else {
            // ')' is decremented before it is pushed and '(' is incremented after, so both
            // parentheses of a pair carry the depth outside them.
            if (c == ')')
                --depth;
            tokens.push_back({std::string(1, c), i + 1, depth, false});
            if (c == '(')
                ++depth;
            ++i;
        }
    }
    return tokens;
}

bool Is(const Token& token, std::string_view keyword)
{
    return token.word && Lower(token.text) == keyword;
}

bool IsClauseWord(const Token& token)
{
    // Words that can follow a table name but are no alias.
    static const char* const kWords[] = {"left", "right", "inner", "outer", "join", "on",
                                         "where", "order", "group", "having", "cross", "full",
                                         "union", "limit", "natural"};
    for (const char* word : kWords) {
        if (Is(token, word))
            return true;
    }
    return false;
}

// Ties of an outer ORDER BY keep the stored order of the rows, as a scan of the book
// would: the row numbers of the outer tables are appended as last sort keys.
std::string WithStoredOrder(const std::string& sql)
{
    // Example: "SELECT * FROM Acct a ORDER BY Name;" becomes "SELECT * FROM Acct a ORDER BY Name,
    // "a".rowid". Statements with no top-level ORDER BY, or with a top-level LIMIT, are returned
    // unchanged.
    const std::vector<Token> tokens = Tokenize(sql);
    int order_at = -1;
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        // order_at is overwritten on each match, so the last top-level ORDER BY is used.
        if (tokens[i].depth == 0 && Is(tokens[i], "order") && Is(tokens[i + 1], "by"))
            order_at = static_cast<int>(i);
        if (tokens[i].depth == 0 && Is(tokens[i], "limit"))
            return sql;
    }
    if (order_at < 0)
        return sql;
    std::vector<std::string> sources;
    // Collects the names by which each top-level FROM or JOIN source can be referenced before the
    // ORDER BY.
    for (int i = 0; i < order_at; ++i) {
        if (tokens[i].depth != 0 || !(Is(tokens[i], "from") || Is(tokens[i], "join")))
            continue;
        // A source that is no plain name, such as a parenthesised subquery, has no rowid to sort
        // by, so the statement is left as written.
        if (i + 1 >= order_at || !tokens[i + 1].word)
            return sql;
        std::string source = tokens[i + 1].text;
        int next = i + 2;
        // An optional AS before the alias is skipped.
        if (next < order_at && Is(tokens[next], "as"))
            ++next;
        if (next < order_at && tokens[next].word && !IsClauseWord(tokens[next]))
            source = tokens[next].text;
        sources.push_back(source);
    }
    if (sources.empty())
        return sql;
    std::string out = sql;
    // Trailing blanks and semicolons are dropped so the appended keys land inside the ORDER BY
    // rather than after the statement's end.
    while (!out.empty() && (std::isspace(static_cast<unsigned char>(out.back())) || out.back() == ';'))
        out.pop_back();
    for (const std::string& source : sources)
        out += ", " + QuoteIdentifier(source) + ".rowid";
    return out;
}

// With `typed`, the declared field type decides how the value is read. Without it, SQLite's
// storage class decides: integers become Int32 when they fit, else Int64.
Variant ValueOf(sqlite3_stmt* statement, int column, FieldType type, bool typed)
{
    const int storage = sqlite3_column_type(statement, column);
    if (storage == SQLITE_NULL)
        return Variant();
    if (!typed) {
        switch (storage) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 v = sqlite3_column_int64(statement, column);
            if (v >= INT32_MIN && v <= INT32_MAX)
                return Variant(static_cast<std::int32_t>(v));
            return Variant(static_cast<std::int64_t>(v));
        }
        case SQLITE_FLOAT: return Variant(sqlite3_column_double(statement, column));
        // An untyped blob or text falls through to the typed handling below as Blob or Text.
        case SQLITE_BLOB: type = FieldType::Blob; break;
        default: type = FieldType::Text; break;
        }
    }
    // An eight-byte blob in a numeric or date column is a NaN that BindDouble stored as raw bytes.
    if (storage == SQLITE_BLOB && sqlite3_column_bytes(statement, column) == sizeof(double) &&
        (type == FieldType::Double || type == FieldType::Date || type == FieldType::DateTime)) {
        double value;  // a NaN as BindDouble kept it
        std::memcpy(&value, sqlite3_column_blob(statement, column), sizeof value);
        return type == FieldType::Double ? Variant(value)
               : type == FieldType::Date ? Variant::Date(value)
                                         : Variant::DateTime(value);
    }
    switch (type) {
    case FieldType::Bool: return Variant(sqlite3_column_int(statement, column) != 0);
    case FieldType::Int32: return Variant(static_cast<std::int32_t>(sqlite3_column_int64(statement, column)));
    case FieldType::Int64: return Variant(static_cast<std::int64_t>(sqlite3_column_int64(statement, column)));
    case FieldType::Double: return Variant(sqlite3_column_double(statement, column));
    case FieldType::Date: return Variant::Date(sqlite3_column_double(statement, column));
    case FieldType::DateTime: return Variant::DateTime(sqlite3_column_double(statement, column));
    case FieldType::Blob: {
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
        return Variant(Blob(data, data + sqlite3_column_bytes(statement, column)));
    }
    case FieldType::Text: break;
    }
    // The length is asked for after the text, so it is the length of the text SQLite returned.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return Variant(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
}

// How the report names a row of the copy: by its ID column, else by the account it
// belongs to, else by its position in the table.
std::string RowKey(sqlite3* db, const std::string& table, std::uint32_t row)
{
    // ID is tried before AcctID; the first one that exists and is not NULL for the row names it.
    for (const char* column : {"ID", "AcctID"}) {
        sqlite3_stmt* raw = nullptr;
        // Brackets, not quotes: a quoted name that is no column would read as a text.
        const std::string sql = "SELECT [" + std::string(column) + "] FROM " + QuoteIdentifier(table) +
                                " WHERE rowid = " + std::to_string(row);
        // Preparing fails when the table has no such column; finalize is then called on the
        // pointer SQLite filled in.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
            sqlite3_finalize(raw);
            continue;  // no such column
        }
        StatementPtr statement(raw);
        // A NULL key falls through to the next column, and then to the row's position.
        if (sqlite3_step(raw) == SQLITE_ROW && sqlite3_column_type(raw, 0) != SQLITE_NULL)
            return std::string(column) + "=" +
                   reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
    }
    // `row` is the 1-based rowid that LoadTable recorded.
    return "第 " + std::to_string(row) + " 行";
}

// The type an expression column takes: that of its first value (Text when all are NULL).
FieldType InferredType(const std::vector<std::vector<Variant>>& rows, int column)
{
    // Values of an untyped column come from ValueOf, so only Int32, Int64, Double, Blob and Text
    // occur. Any other type falls to Text.
    for (const auto& row : rows) {
        switch (row[column].Type()) {
        case VariantType::Null: continue;
        case VariantType::Int32: return FieldType::Int32;
        case VariantType::Int64: return FieldType::Int64;
        case VariantType::Double: return FieldType::Double;
        case VariantType::Blob: return FieldType::Blob;
        default: return FieldType::Text;
        }
    }
    return FieldType::Text;
}

}  // namespace

// Reads key=value pairs separated by ';'. A quoted value may contain ';' and doubled quote
// characters. An unquoted value extends across ';' until a piece starts a known key, so "Data
// Source=C:\a;b.mdb;User ID=x" gives the path "C:\a;b.mdb". Text after the last '=' with no
// further '=' is ignored.
JetConnectionParams ParseConnectionString(const std::string& text)
{
    JetConnectionParams params;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t equals = text.find('=', i);
        if (equals == std::string::npos)
            break;
        const std::string key = Trim(std::string_view(text).substr(i, equals - i));
        std::size_t at = equals + 1;
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        std::string value;
        // Text between the closing quote and the next ';' is dropped.
        if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
            const char quote = text[at];
            for (++at; at < text.size(); ++at) {
                if (text[at] == quote) {
                    if (at + 1 < text.size() && text[at + 1] == quote) {
                        value += quote;
                        ++at;
                        continue;
                    }
                    break;
                }
                value += text[at];
            }
            const std::size_t semicolon = text.find(';', at);
            i = semicolon == std::string::npos ? text.size() : semicolon + 1;
        } else {
            std::size_t end = text.find(';', at);
            // An empty or blank piece, as in ";;" or a trailing ";", ends the value.
            while (end != std::string::npos) {
                const std::size_t next = text.find(';', end + 1);
                const std::string_view piece = std::string_view(text).substr(
                    end + 1, (next == std::string::npos ? text.size() : next) - end - 1);
                if (Trim(piece).empty() || !ContinuesValue(piece))
                    break;
                end = next;
            }
            const std::size_t stop = end == std::string::npos ? text.size() : end;
            // Leading blanks were skipped above; trailing blanks are trimmed here.
            value = Trim(std::string_view(text).substr(at, stop - at));
            i = end == std::string::npos ? text.size() : end + 1;
        }
        Assign(params, key, std::move(value));
    }
    // Every connection needs a book; the missing key is named in the error.
    if (params.data_source.empty())
        throw LegacyDbError("连接字符串没有指定数据源（Data Source）");
    return params;
}

namespace {

// A connection string must name the workgroup file, as Jet's provider requires.
const JetConnectionParams& WithWorkgroup(const JetConnectionParams& params)
{
    // Only the connection-string constructor demands a workgroup file; the parameter constructor
    // accepts none, and then no workgroup file is checked.
    if (params.system_database.empty())
        throw LegacyDbError("连接字符串没有指定安全认证文件（Jet OLEDB:System database）");
    return params;
}

}  // namespace

// Owns the SQLite handle; closing a handle that never opened is a no-op in SQLite.
struct LegacyConnection::Copy {
    sqlite3* db = nullptr;
    ~Copy() { sqlite3_close(db); }
};

LegacyConnection::LegacyConnection(const std::string& connection_string,
                                   const LegacyReadLimits& limits)
    : LegacyConnection(WithWorkgroup(ParseConnectionString(connection_string)), limits)
{
}

LegacyConnection::LegacyConnection(const JetConnectionParams& params,
                                   const LegacyReadLimits& limits)
    : params_(params), copy_(std::make_unique<Copy>())
{
    // The checks here come before the child process runs, so a wrong provider or a missing file
    // never starts a read.
    if (Lower(Trim(params_.provider)) != Lower(kJetProvider))
        throw LegacyDbError("未注册的数据提供程序“" + params_.provider + "”（只支持 " +
                            std::string(kJetProvider) + "）");
    if (!IsFile(params_.data_source))
        throw LegacyDbError("找不到数据库文件：" + params_.data_source);
    if (!params_.system_database.empty() && !IsFile(params_.system_database))
        throw LegacyDbError("找不到安全认证文件：" + params_.system_database);

    jet::ReadRequest request;
    request.book = params_.data_source;
    request.workgroup = params_.system_database;
    // With no User ID, Jet's default account is the one the workgroup file must know.
    request.user = params_.user_id.empty() ? kDefaultUser : params_.user_id;
    // Throws LegacyDbError for any child failure before the copy is created.
    const std::string stream = jet::ReadBookTables(request, limits);

    if (sqlite3_open_v2(":memory:", &copy_->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
        throw LegacyDbError("无法建立内存副本");
    // All tables load in one transaction. If loading throws there is no COMMIT, and the database
    // is closed along with copy_.
    Exec(copy_->db, "BEGIN");
    try {
        jet::WireReader in(stream.data(), stream.size());
        for (;;) {
            // The stream is a sequence of 'T' frames closed by 'Z'; anything else here means the
            // stream is out of step.
            const char frame = static_cast<char>(in.Byte());
            if (frame == 'Z')
                break;
            if (frame != 'T')
                throw std::runtime_error("读取程序的输出不完整");
            std::uint32_t live = 0;
            std::uint32_t stored = 0;
            tables_.push_back(LoadTable(copy_->db, in, live, stored, damaged_));
            // Records tables whose definition states a row count other than the rows read.
            if (stored != live)
                stale_counts_.push_back({tables_.back(), stored, live});
        }
        // Bytes after 'Z' also mean the stream is not the one the reader writes.
        if (!in.AtEnd())
            throw std::runtime_error("读取程序的输出不完整");
    } catch (const std::exception& error) {
        // A sound book cannot fail to copy: two tables or columns of one name, or a
        // stream cut short, come from damage the structure checks let through.
        throw LegacyDbError("数据库文件已损坏或不完整：" + params_.data_source + "（" +
                            error.what() + "）");
    }
    // Committed before RowKey runs its look-ups against the loaded rows.
    Exec(copy_->db, "COMMIT");
    // Row keys need the finished tables, so damaged fields are named only once every row is in.
    for (LegacyDamagedField& field : damaged_)
        field.key = RowKey(copy_->db, field.table, field.row);
}

LegacyConnection::~LegacyConnection() = default;

// Runs one statement over the copy and returns every row with field types. Failures during
// stepping are reported against the statement as the caller wrote it.
DataSet LegacyConnection::Query(const std::string& statement) const
{
    // Rewritten so that ties in an outer ORDER BY come back in stored order.
    StatementPtr prepared = Prepare(copy_->db, WithStoredOrder(statement));
    sqlite3_stmt* s = prepared.get();
    const int columns = sqlite3_column_count(s);
    std::vector<FieldDef> fields(static_cast<std::size_t>(columns));
    std::vector<bool> typed(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        fields[c].name = sqlite3_column_name(s, c);
        // Columns with no known declared type are marked untyped and get a type from their values
        // below.
        typed[c] = DeclaredFieldType(sqlite3_column_decltype(s, c), fields[c].type, fields[c].size);
    }
    std::vector<std::vector<Variant>> rows;
    int step;
    while ((step = sqlite3_step(s)) == SQLITE_ROW) {
        std::vector<Variant> row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c)
            row.push_back(ValueOf(s, c, fields[c].type, typed[c]));
        rows.push_back(std::move(row));
    }
    if (step != SQLITE_DONE)
        throw LegacyDbError(StatementFailure(copy_->db, statement));
    // Inference waits until all rows are read, because it needs the first non-NULL value, which
    // may be in any row.
    for (int c = 0; c < columns; ++c) {
        if (!typed[c])
            fields[c].type = InferredType(rows, c);
    }
    // The field definitions are fixed before any row is appended.
    DataSet result(std::move(fields));
    for (auto& row : rows)
        result.AppendRow(std::move(row));
    return result;
}
