/*
 * Reads a ledger over a read-only SQLite connection and turns each row into a canonical text line.
 * DigestLedger folds those lines into a per-table row count and 64-bit FNV-1a hash, and
 * CanonicalRows returns them as they are. ForEachRow drives both: it lists the user tables by
 * name, walks each one by rowid, and hands every line to a callback, with one empty line before
 * each table's rows. A single Canonicalizer lives for the whole walk, so GUID numbers run across
 * all tables in the order the GUIDs are met. FormatDigest and ParseDigest turn a digest into hex
 * text lines and back.
 */
#include "tests/robustness/ledger_digest.h"

#include <sqlite3.h>

#include <cctype>
#include <ctime>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace qvtest {
namespace {

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// The handle is wrapped before rc is checked, because sqlite3_open_v2 can return a handle even
// when it fails. The unique_ptr then closes that handle as the throw unwinds.
Database OpenReadOnly(const std::string& path)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    Database db(raw);
    if (rc != SQLITE_OK)
        throw std::runtime_error(path + ": " + (raw ? sqlite3_errmsg(raw) : "cannot be opened"));
    return db;
}

Statement Prepare(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(db));
    return Statement(raw);
}

// Accepts only the 8-4-4-4-12 layout: 36 characters, dashes at positions 8, 13, 18 and 23, and hex
// digits of either case everywhere else.
bool IsGuid(const std::string& text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// Formats a time as a local YYYY-MM-DD date, the prefix that Value compares text against.
std::string Day(std::time_t when)
{
    std::tm local {};
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// Replaces run-dependent values so that two runs of one import compare equal.
class Canonicalizer {
public:
    // Today and yesterday are both covered, so an import that began before midnight still matches
    // when the digest is taken after it.
    Canonicalizer()
    {
        const std::time_t now = std::time(nullptr);
        days_ = {Day(now), Day(now - 86400)};
    }

    // Each value is prefixed with its storage class, so integer 5 (I5) and text '5' (T5) stay
    // distinct. Floats use 17 significant digits so that distinct doubles print differently. Blobs
    // are reduced to std::hash of their bytes.
    std::string Value(sqlite3_stmt* statement, int column)
    {
        switch (sqlite3_column_type(statement, column)) {
        case SQLITE_NULL: return "N";
        case SQLITE_INTEGER: return "I" + std::to_string(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT: {
            char text[40];
            std::snprintf(text, sizeof text, "F%.17g", sqlite3_column_double(statement, column));
            return text;
        }
        case SQLITE_BLOB: {
            const int length = sqlite3_column_bytes(statement, column);
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
            return "B" + std::to_string(std::hash<std::string>{}(std::string(bytes ? bytes : "", length)));
        }
        default: break;
        }
        // Only text reaches this point. The length is read after sqlite3_column_text, so it is the
        // length of the UTF-8 form just fetched, and passing it explicitly keeps any embedded NUL
        // bytes.
        const std::string text(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                               static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
        if (IsGuid(text)) {
            // emplace keeps the first number given to a GUID. The first distinct GUID becomes G0
            // and the next G1, and a repeat maps back to its number, so rows that refer to each
            // other still compare equal.
            auto found = guids_.emplace(text, guids_.size());
            return "G" + std::to_string(found.first->second);
        }
        // Any text that merely starts with the day also becomes TODAY, so a time stamp such as
        // 'YYYY-MM-DD hh:mm:ss' loses its time as well.
        for (const std::string& day : days_) {
            if (text.compare(0, day.size(), day) == 0)
                return "TODAY";
        }
        return "T" + text;
    }

private:
    std::vector<std::string> days_;
    std::unordered_map<std::string, std::size_t> guids_;
};

// One chained FNV-1a pass: the caller passes in the previous hash, so each row extends its table's
// running hash.
std::uint64_t Fnv1a(std::uint64_t hash, const std::string& text)
{
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Calls `onRow(table, line)` for every row of every table, tables by name, rows by rowid.
void ForEachRow(const std::string& path, const std::function<void(const std::string&, const std::string&)>& onRow)
{
    Database db = OpenReadOnly(path);
    std::vector<std::string> tables;
    // Internal sqlite_ tables are left out. Ordering by name makes the result independent of the
    // order in which tables were created.
    Statement names = Prepare(db.get(), "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE "
                                        "'sqlite_%' ORDER BY name");
    while (sqlite3_step(names.get()) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(names.get(), 0)));
    Canonicalizer canonical;
    for (const std::string& table : tables) {
        // An empty line announces each table before its rows, so even an empty table gets an
        // entry. A real row is never empty, because even a single NULL column yields "N".
        onRow(table, std::string());
        // The name is double-quoted so keyword names still work. Rowid order makes insertion order
        // part of the digest.
        Statement rows = Prepare(db.get(), "SELECT * FROM \"" + table + "\" ORDER BY rowid");
        const int columns = sqlite3_column_count(rows.get());
        int rc;
        while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
            std::string line;
            for (int i = 0; i < columns; ++i) {
                if (i > 0)
                    line += '\x1f';
                line += canonical.Value(rows.get(), i);
            }
            onRow(table, line);
        }
        // A step error is thrown rather than silently ending the table early with a truncated
        // digest.
        if (rc != SQLITE_DONE)
            throw std::runtime_error(path + ": reading " + table + ": " + sqlite3_errmsg(db.get()));
    }
}

}  // namespace

LedgerDigest DigestLedger(const std::string& path)
{
    LedgerDigest digest;
    ForEachRow(path, [&digest](const std::string& table, const std::string& line) {
        TableDigest& entry = digest[table];
        if (line.empty()) {
            // The table's empty header line seeds the FNV-1a offset basis. Each row then adds its
            // line plus a newline, so a 3-row table ends with rows 3 and a hash over three lines.
            entry.hash = 14695981039346656037ull;
            return;
        }
        ++entry.rows;
        entry.hash = Fnv1a(entry.hash, line + '\n');
    });
    return digest;
}

std::string CanonicalRows(const std::string& path)
{
    std::string out;
    ForEachRow(path, [&out](const std::string& table, const std::string& line) {
        // The 0x1e record separator splits the table name from the row. A table's header line
        // shows as the name and the separator alone.
        out += table + '\x1e' + line + '\n';
    });
    return out;
}

std::string FormatDigest(const LedgerDigest& digest)
{
    std::ostringstream out;
    for (const auto& [table, entry] : digest)
        out << table << ' ' << entry.rows << ' ' << std::hex << entry.hash << std::dec << '\n';
    return out.str();
}

LedgerDigest ParseDigest(const std::string& text)
{
    LedgerDigest digest;
    std::istringstream in(text);
    std::string table;
    TableDigest entry;
    // Reads whitespace-separated triples until one fails, so a malformed line quietly ends
    // parsing. A repeated table name keeps its last entry.
    while (in >> table >> entry.rows >> std::hex >> entry.hash >> std::dec)
        digest[table] = entry;
    return digest;
}

}  // namespace qvtest
