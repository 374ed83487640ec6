// The shape of an SQL statement: its text with literal values replaced by parameters,
// and those values, so that statements built from one template with different values
// can share one prepared statement. A shape binds to exactly the values the literals
// had: integers as 64-bit integers, texts byte for byte, reals as the double SQLite's
// parser makes of them. A parameter has no affinity, as a literal has none, so
// comparisons stay the same.
//
// Only plain INSERT, UPDATE, DELETE, REPLACE and SELECT statements get a shape. Literals
// stay in the text where a parameter would mean something else or name the result:
// everything of a SELECT before its first FROM (result column names), everything from
// an ORDER BY or GROUP BY on (column numbers); a real of more than 18 significant digits
// or beyond the normal doubles, whose rounding is SQLite's own. A statement with its own
// parameters, a hexadecimal or blob literal, an integer beyond 64 bits or more than 999
// literals gets none (Shape returns false) and runs as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexdb {

struct Literal {
    enum class Kind { Integer, Real, Text };
    Kind kind = Kind::Text;
    std::int64_t integer = 0;
    double real = 0;
    std::string text;  // a text's value (empty for numbers)
};

struct StatementShape {
    std::string text;              // the statement with a parameter for each literal
    std::vector<Literal> literals;
    // "INSERT INTO name [(columns)] VALUES (one row)" and nothing more: without triggers
    // such a statement writes one row or, when it fails, nothing at all.
    bool singleRowInsert = false;
    // "UPDATE keyTable SET ... WHERE keyColumn = integer" and nothing more: when the
    // column is the table's whole primary key, the statement changes at most one row.
    // Empty otherwise.
    std::string keyTable;
    std::string keyColumn;
};

// Shapes the first statement of `sql`; `tail` receives where the next one starts (past
// its ";"). False when the statement is not one to shape; `tail` is then still set.
bool Shape(const char* sql, StatementShape& shape, const char*& tail);

}  // namespace vexdb
