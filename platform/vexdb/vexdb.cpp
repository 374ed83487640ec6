// Vexdb over SQLite: one open database, one current result.
#include "platform/vexdb/vexdb.h"

#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/vexdb/statement_shape.h"

namespace {

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// The current result: a prepared query stepped once by Cmd. `pending` holds the first
// row until More hands it out; `onRow` says a row is current for the value functions.
// A statement of the shape cache is only reset when the result goes; any other is
// finalized.
struct Result {
    sqlite3_stmt* statement = nullptr;
    bool owned = false;
    bool hasFirstRow = false;
    bool pending = false;
    bool onRow = false;
    bool done = false;
};

// Prepared statements by shape (see statement_shape.h): statements built from one
// template with other values run without being parsed again.
struct CachedStatement {
    sqlite3_stmt* statement = nullptr;
    std::uint64_t lastUse = 0;
};
constexpr std::size_t kMaxCachedStatements = 256;

sqlite3* g_db = nullptr;
Result g_result;
std::unordered_map<std::string, CachedStatement> g_shapes;
std::uint64_t g_useCount = 0;
// The wrapper's own batch, transaction and savepoint statements, prepared once.
std::unordered_map<const char*, sqlite3_stmt*> g_controls;
std::string g_text;  // backs the text results until the next call
vexdb::StatementShape g_shape;  // the statement being run; kept to reuse its buffers

// Whether the open database (or one attached to it) may have triggers, so that an
// insert may write more than its row. Known until the next statement that may change
// the schema.
enum class Triggers { Unknown, None, Some };
Triggers g_triggers = Triggers::Unknown;
// Whether a column is its table's whole primary key, by "table.column"; known, as the
// triggers, until the next statement that may change the schema.
std::unordered_map<std::string, bool> g_wholeKeys;

// What is known of the schema is forgotten when it may change or the database closes.
void ForgetSchema()
{
    g_triggers = Triggers::Unknown;
    g_wholeKeys.clear();
}

// Write batching (SetCommitInterval): consecutive writes outside a caller's transaction
// share one transaction of the wrapper's own, committed when it is older than the
// interval, before anything that is not a plain read or write, on a failing statement,
// and on close. 0 means every statement commits by itself.
std::int32_t g_commitIntervalMs = 0;
bool g_batchOpen = false;
// A caller's transaction begun while batching: a savepoint inside the batch.
bool g_transactionInBatch = false;
std::chrono::steady_clock::time_point g_batchStart;
// The error of a batch whose writes never reached the file (its COMMIT failed, or an
// error made SQLite roll the whole batch back). The statements that ran in it were told
// they succeeded, so until batching is switched off every further write fails with this
// code instead of writing rows after a gap, and switching off returns it.
int g_batchLost = SQLITE_OK;

void SetErr(int32_t* err, int code)
{
    if (err != nullptr)
        *err = code;
}

void ReleaseStatement(sqlite3_stmt* statement, bool owned)
{
    if (statement == nullptr)
        return;
    if (owned) {
        sqlite3_finalize(statement);
        return;
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

void ClearCurrentResult()
{
    ReleaseStatement(g_result.statement, g_result.owned);
    g_result = Result{};
}

void ClearShapes()
{
    for (auto& entry : g_shapes)
        sqlite3_finalize(entry.second.statement);
    g_shapes.clear();
    for (auto& entry : g_controls)
        sqlite3_finalize(entry.second);
    g_controls.clear();
}

int Execute(const char* sql)
{
    return sqlite3_exec(g_db, sql, nullptr, nullptr, nullptr);
}

// Runs one fixed statement of the wrapper's own (`sql` is a string literal, known by its
// address) from a statement prepared on first use.
int ExecuteControl(const char* sql)
{
    auto known = g_controls.find(sql);
    if (known == g_controls.end())
        known = g_controls.emplace(sql, nullptr).first;
    sqlite3_stmt*& statement = known->second;
    if (statement == nullptr && sqlite3_prepare_v2(g_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        statement = nullptr;
        return Execute(sql);
    }
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// `text` as an SQL literal: between single quotes, those inside it doubled.
std::string Quoted(const char* text)
{
    std::string quoted(1, '\'');
    for (const char* p = text; *p != '\0'; ++p) {
        quoted += *p;
        if (*p == '\'')
            quoted += '\'';
    }
    return quoted + '\'';
}

int ApplyKey(const char* pragma, const char* key)
{
    std::string statement = std::string("PRAGMA ") + pragma + " = " + Quoted(key) + ";";
    return Execute(statement.c_str());
}

void NoteBatchLost(int rc)
{
    if (g_batchLost == SQLITE_OK)
        g_batchLost = rc != SQLITE_OK ? rc : SQLITE_ABORT;
}

// After a statement that failed with `rc`: an error that made SQLite roll back the whole
// transaction (an I/O error, a full disk) took the batch's earlier writes with it.
void CheckBatchSurvived(int rc)
{
    if (!g_batchOpen || g_db == nullptr || !sqlite3_get_autocommit(g_db))
        return;
    g_batchOpen = false;
    g_transactionInBatch = false;
    NoteBatchLost(rc);
}

// Commits the writes of the wrapper's own transaction. A COMMIT that fails (a full disk,
// a read-only file, an I/O error) loses the whole batch: what is left of it is rolled back
// and the loss is kept (g_batchLost). Returns the commit's code.
int EndBatch()
{
    if (!g_batchOpen || g_transactionInBatch)
        return SQLITE_OK;
    g_batchOpen = false;
    if (g_db == nullptr || sqlite3_get_autocommit(g_db))
        return SQLITE_OK;
    const int rc = ExecuteControl("COMMIT;");
    if (rc != SQLITE_OK) {
        if (!sqlite3_get_autocommit(g_db))
            ExecuteControl("ROLLBACK;");
        NoteBatchLost(rc);
    }
    return rc;
}

enum class StatementKind { Read, Write, Other };

StatementKind KindOf(const char* sql)
{
    while (*sql != '\0' && (std::isspace(static_cast<unsigned char>(*sql)) || *sql == ';'))
        ++sql;
    std::string word;
    while (std::isalpha(static_cast<unsigned char>(*sql)) && word.size() < 8)
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(*sql++)));
    if (word == "SELECT")
        return StatementKind::Read;
    if (word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "REPLACE")
        return StatementKind::Write;
    return StatementKind::Other;
}

// Before a statement: ends a batch that is due or that the statement must not run in,
// and opens one for a write when batching is on and no transaction is running. Returns
// the error the statement fails with without running: that of a lost batch, for anything
// but a read.
int PrepareBatch(const char* sql)
{
    const StatementKind kind = KindOf(sql);
    if (kind == StatementKind::Other)
        ForgetSchema();
    const auto now = std::chrono::steady_clock::now();
    if (g_batchOpen && (kind == StatementKind::Other ||
                        now - g_batchStart >= std::chrono::milliseconds(g_commitIntervalMs)))
        EndBatch();
    if (g_batchLost != SQLITE_OK && kind != StatementKind::Read)
        return g_batchLost;
    if (!g_batchOpen && kind == StatementKind::Write && g_commitIntervalMs > 0 && sqlite3_get_autocommit(g_db) &&
        ExecuteControl("BEGIN;") == SQLITE_OK) {
        g_batchOpen = true;
        g_batchStart = now;
    }
    return SQLITE_OK;
}

// The one integer a query of the wrapper's own gives with `texts` bound in order; 0 when
// it fails.
int QueryInteger(const char* sql, std::initializer_list<const char*> texts = {})
{
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(g_db, sql, -1, &raw, nullptr);
    Statement query(raw);
    int index = 0;
    for (const char* text : texts)
        sqlite3_bind_text(query.get(), ++index, text, -1, SQLITE_STATIC);
    return query && sqlite3_step(query.get()) == SQLITE_ROW ? sqlite3_column_int(query.get(), 0) : 0;
}

// Whether `column` is the whole primary key of `table`, so that "WHERE column = value"
// names at most one row.
bool IsWholeKey(const std::string& table, const std::string& column)
{
    const std::string name = table + '.' + column;
    auto known = g_wholeKeys.find(name);
    if (known != g_wholeKeys.end())
        return known->second;
    const bool whole = QueryInteger("SELECT count(*) = 1 AND max(name = ?2 COLLATE NOCASE) "
                                    "FROM pragma_table_info(?1) WHERE pk > 0",
                                    {table.c_str(), column.c_str()}) == 1;
    g_wholeKeys.emplace(name, whole);
    return whole;
}

// A statement that writes at most one row, which it writes whole or, failing, not at all.
bool WritesOneRow(const vexdb::StatementShape& shape)
{
    return shape.singleRowInsert || (!shape.keyTable.empty() && IsWholeKey(shape.keyTable, shape.keyColumn));
}

bool MayHaveTriggers()
{
    // Another database attached to this one may hold triggers too: then assume some.
    if (g_triggers == Triggers::Unknown)
        g_triggers = QueryInteger("SELECT (SELECT count(*) FROM pragma_database_list) <= 2 AND "
                                  "NOT EXISTS (SELECT 1 FROM sqlite_schema WHERE type = 'trigger') AND "
                                  "NOT EXISTS (SELECT 1 FROM sqlite_temp_schema WHERE type = 'trigger')") == 1
                         ? Triggers::None
                         : Triggers::Some;
    return g_triggers == Triggers::Some;
}

// Runs one write inside the batch under a savepoint, so that a failing statement is
// undone alone, as it would be when committing by itself. Inside a caller's transaction
// a statement runs as it does in any transaction: what a failing one leaves is the
// caller's to commit or roll back. A statement that writes one row needs none on a
// database without triggers: SQLite works out the row and checks every constraint
// before it writes, so it writes the row or, failing, nothing; and a savepoint costs a
// copy of every page the statement changes.
template <typename Run>
int RunGuarded(sqlite3_stmt* statement, bool oneRow, Run run)
{
    if (!g_batchOpen || g_transactionInBatch || sqlite3_stmt_readonly(statement) ||
        (oneRow && !MayHaveTriggers()))
        return run();
    if (ExecuteControl("SAVEPOINT vexdb_statement;") != SQLITE_OK)
        return run();
    const int rc = run();
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(g_db))
        ExecuteControl("ROLLBACK TO vexdb_statement;");
    if (!sqlite3_get_autocommit(g_db))
        ExecuteControl("RELEASE vexdb_statement;");
    return rc;
}

// After a statement: a failure commits what came before it, as it would stand without
// batching. Returns the statement's code, or the commit's when only that failed.
int FinishBatch(int rc)
{
    if (rc == SQLITE_OK)
        return rc;
    CheckBatchSurvived(rc);
    const int committed = EndBatch();
    return committed != SQLITE_OK ? committed : rc;
}

// Checkpoints the write-ahead log into the file and closes it.
void CloseDatabase()
{
    if (g_db == nullptr)
        return;
    ClearCurrentResult();
    ForgetSchema();
    // A caller's transaction left open is rolled back, as closing does without batching.
    if (g_transactionInBatch) {
        Execute("ROLLBACK TO vexdb_transaction; RELEASE vexdb_transaction;");
        g_transactionInBatch = false;
    }
    EndBatch();
    // Every statement is finalized before closing, or the connection would stay open.
    ClearShapes();
    Execute("PRAGMA journal_mode=DELETE;");
    sqlite3_close_v2(g_db);
    g_db = nullptr;
}

// sum() and total() as the ledgers' balances have always been added: row after row, one
// plain double addition each, integers also exactly while they fit 64 bits. SQLite's own
// (from 3.43) compensate the rounding of each addition, which moves the last bits of a
// sum, so a ledger's figures would depend on the SQLite underneath.
struct PlainSum {
    double real;
    sqlite3_int64 integer;
    sqlite3_int64 count;
    bool approximate;  // a non-integer was added
    bool overflow;     // the integer sum left 64 bits
};

PlainSum* SumOf(sqlite3_context* context, int bytes)
{
    // SQLite hands out zeroed memory on the first call of each group.
    return static_cast<PlainSum*>(sqlite3_aggregate_context(context, bytes));
}

void PlainSumStep(sqlite3_context* context, int, sqlite3_value** values)
{
    PlainSum* sum = SumOf(context, sizeof(PlainSum));
    const int type = sqlite3_value_numeric_type(values[0]);
    if (sum == nullptr || type == SQLITE_NULL)
        return;
    ++sum->count;
    if (type == SQLITE_INTEGER) {
        const sqlite3_int64 value = sqlite3_value_int64(values[0]);
        sum->real += static_cast<double>(value);
        if (!sum->approximate && !sum->overflow && __builtin_add_overflow(sum->integer, value, &sum->integer))
            sum->overflow = true;
        return;
    }
    sum->real += sqlite3_value_double(values[0]);
    sum->approximate = true;
}

void PlainSumFinal(sqlite3_context* context)
{
    const PlainSum* sum = SumOf(context, 0);
    if (sum == nullptr || sum->count == 0)
        return;  // NULL
    if (sum->overflow)
        sqlite3_result_error(context, "integer overflow", -1);
    else if (sum->approximate)
        sqlite3_result_double(context, sum->real);
    else
        sqlite3_result_int64(context, sum->integer);
}

void PlainTotalFinal(sqlite3_context* context)
{
    const PlainSum* sum = SumOf(context, 0);
    sqlite3_result_double(context, sum != nullptr ? sum->real : 0.0);
}

int UsePlainSums(sqlite3* db)
{
    constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    int rc = sqlite3_create_function(db, "sum", 1, kFlags, nullptr, nullptr, PlainSumStep, PlainSumFinal);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "total", 1, kFlags, nullptr, nullptr, PlainSumStep, PlainTotalFinal);
    return rc;
}

// The row functions need an open database, a current result and a current row.
int RowCheck(int32_t column)
{
    if (g_db == nullptr || !g_result.statement || !g_result.onRow)
        return SQLITE_MISUSE;
    if (column < 0 || column >= sqlite3_column_count(g_result.statement))
        return SQLITE_RANGE;
    return SQLITE_OK;
}

int ResultCheck(int32_t column)
{
    if (g_db == nullptr || !g_result.statement)
        return SQLITE_MISUSE;
    if (column < 0 || column >= sqlite3_column_count(g_result.statement))
        return SQLITE_RANGE;
    return SQLITE_OK;
}

int ColumnByName(const char* name)
{
    if (name == nullptr || !g_result.statement)
        return -1;
    int count = sqlite3_column_count(g_result.statement);
    for (int i = 0; i < count; ++i) {
        if (sqlite3_stricmp(sqlite3_column_name(g_result.statement, i), name) == 0)
            return i;
    }
    return -1;
}

// Runs one prepared statement (finalized afterwards when `owned`, else reset). A query
// becomes the current result, stepped to its first row; anything else runs to completion.
int RunStatement(sqlite3_stmt* statement, bool owned)
{
    int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        ReleaseStatement(statement, owned);
        return rc;
    }
    if (sqlite3_column_count(statement) == 0) {
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(statement);
        ReleaseStatement(statement, owned);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    ClearCurrentResult();
    g_result.hasFirstRow = rc == SQLITE_ROW;
    g_result.pending = g_result.hasFirstRow;
    g_result.onRow = g_result.hasFirstRow;
    g_result.done = !g_result.hasFirstRow;
    g_result.statement = statement;
    g_result.owned = owned;
    return SQLITE_OK;
}

bool BindLiterals(sqlite3_stmt* statement, const std::vector<vexdb::Literal>& literals)
{
    if (sqlite3_bind_parameter_count(statement) != static_cast<int>(literals.size()))
        return false;
    // A statement without result columns runs to its end before the next statement is
    // shaped, so its texts need not be copied out of g_shape; a query's rows may be read
    // after a later statement of the same text reused g_shape.
    const sqlite3_destructor_type lifetime = sqlite3_column_count(statement) == 0 ? SQLITE_STATIC : SQLITE_TRANSIENT;
    for (std::size_t i = 0; i < literals.size(); ++i) {
        const vexdb::Literal& literal = literals[i];
        const int index = static_cast<int>(i) + 1;
        int rc = SQLITE_OK;
        switch (literal.kind) {
        case vexdb::Literal::Kind::Integer: rc = sqlite3_bind_int64(statement, index, literal.integer); break;
        case vexdb::Literal::Kind::Real: rc = sqlite3_bind_double(statement, index, literal.real); break;
        case vexdb::Literal::Kind::Text:
            rc = sqlite3_bind_text(statement, index, literal.text.data(), static_cast<int>(literal.text.size()),
                                   lifetime);
            break;
        }
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

// The cached statement of `shape` with its values bound, or nullptr when the shape does
// not prepare or bind (the statement then runs from its own text).
sqlite3_stmt* ShapedStatement(const vexdb::StatementShape& shape)
{
    auto found = g_shapes.find(shape.text);
    if (found == g_shapes.end()) {
        sqlite3_stmt* prepared = nullptr;
        if (sqlite3_prepare_v2(g_db, shape.text.c_str(), -1, &prepared, nullptr) != SQLITE_OK || prepared == nullptr) {
            sqlite3_finalize(prepared);
            return nullptr;
        }
        if (g_shapes.size() >= kMaxCachedStatements) {
            for (auto it = g_shapes.begin(); it != g_shapes.end();) {
                if (it->second.statement == g_result.statement) {
                    ++it;
                    continue;
                }
                sqlite3_finalize(it->second.statement);
                it = g_shapes.erase(it);
            }
        }
        found = g_shapes.emplace(shape.text, CachedStatement{prepared, 0}).first;
    }
    found->second.lastUse = ++g_useCount;
    sqlite3_stmt* statement = found->second.statement;
    if (!BindLiterals(statement, shape.literals)) {
        sqlite3_clear_bindings(statement);
        return nullptr;
    }
    return statement;
}

const char* CopyText(const char* text)
{
    g_text.assign(text != nullptr ? text : "");
    return g_text.c_str();
}

// "VARCHAR(50)" -> "VARCHAR", 50; "DECIMAL(10,2)" -> "DECIMAL", 10; "TEXT" -> "TEXT", 0.
void ParseDeclaredType(const char* declared, std::string& name, int32_t& length)
{
    name.clear();
    length = 0;
    if (declared == nullptr)
        return;
    const char* open = std::strchr(declared, '(');
    name.assign(declared, open != nullptr ? static_cast<size_t>(open - declared) : std::strlen(declared));
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
        name.pop_back();
    if (open != nullptr)
        length = static_cast<int32_t>(std::strtol(open + 1, nullptr, 10));
}

template <typename T, typename Read>
T ValueById(int32_t column, int32_t* err, T defaultValue, Read read)
{
    int rc = RowCheck(column);
    SetErr(err, rc);
    if (rc != SQLITE_OK || sqlite3_column_type(g_result.statement, column) == SQLITE_NULL)
        return defaultValue;
    return read(g_result.statement, column);
}

int32_t NameToColumn(const char* name, int32_t* err)
{
    int column = ColumnByName(name);
    if (column < 0)
        SetErr(err, g_result.statement ? SQLITE_RANGE : SQLITE_MISUSE);
    return column;
}

}  // namespace

extern "C" {

int32_t Open(const char* path, const char* key, int32_t* err)
{
    CloseDatabase();
    if (path == nullptr || *path == '\0') {
        SetErr(err, SQLITE_CANTOPEN);
        return SQLITE_CANTOPEN;
    }
    sqlite3* db = nullptr;
    // Calls come from one thread (see the header), so SQLite need not lock its own.
    int rc = sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        g_db = db;
        rc = UsePlainSums(db);
        if (rc == SQLITE_OK && key != nullptr && *key != '\0')
            rc = ApplyKey("key", key);
        // Reading the schema is the first access that needs the right key.
        if (rc == SQLITE_OK)
            rc = Execute("SELECT count(*) FROM sqlite_master;");
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(g_db, 5000);
            // Best effort: a read-only folder keeps the file's own journal mode.
            Execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=16384;");
            // A page cache of 32 MB keeps the indexes of a large book in memory.
            Execute("PRAGMA cache_size=-32768;");
        }
        else {
            sqlite3_close_v2(g_db);
            g_db = nullptr;
        }
    }
    else {
        sqlite3_close_v2(db);
    }
    SetErr(err, rc);
    return rc;
}

bool IsOpen(void)
{
    return g_db != nullptr;
}

int32_t Close(void)
{
    CloseDatabase();
    return SQLITE_OK;
}

int32_t SetKey(const char* key, int32_t* err)
{
    if (g_db != nullptr)
        EndBatch();
    int rc = g_db == nullptr ? SQLITE_MISUSE : ApplyKey("key", key != nullptr ? key : "");
    SetErr(err, rc);
    return rc;
}

int32_t ResetKey(const char* newKey, int32_t* err)
{
    int rc = SQLITE_MISUSE;
    if (g_db != nullptr) {
        ClearCurrentResult();
        EndBatch();
        rc = ApplyKey("rekey", newKey != nullptr ? newKey : "");
    }
    SetErr(err, rc);
    return rc;
}

int32_t Cmd(const char* sql, int32_t* err)
{
    ClearCurrentResult();
    if (g_db == nullptr || sql == nullptr) {
        SetErr(err, SQLITE_MISUSE);
        return SQLITE_MISUSE;
    }
    // Every statement of the text runs, also after one failed; the first failure is the
    // text's result. Only a statement that cannot be parsed (its end is unknown) or a lost
    // batch stops the rest.
    int rc = PrepareBatch(sql);
    const char* rest = rc == SQLITE_OK ? sql : "";
    while (*rest != '\0') {
        int statementRc = SQLITE_OK;
        vexdb::StatementShape& shape = g_shape;
        const char* shapeTail = nullptr;
        sqlite3_stmt* cached = vexdb::Shape(rest, shape, shapeTail) ? ShapedStatement(shape) : nullptr;
        if (cached != nullptr) {
            rest = shapeTail;
            statementRc = RunGuarded(cached, WritesOneRow(shape), [cached] { return RunStatement(cached, false); });
        } else {
            sqlite3_stmt* raw = nullptr;
            const char* tail = nullptr;
            statementRc = sqlite3_prepare_v2(g_db, rest, -1, &raw, &tail);
            rest = statementRc == SQLITE_OK && tail != nullptr ? tail : "";
            if (statementRc == SQLITE_OK && raw != nullptr)
                statementRc = RunGuarded(raw, false, [raw] { return RunStatement(raw, true); });
            else
                sqlite3_finalize(raw);
        }
        if (statementRc == SQLITE_OK)
            continue;
        if (rc == SQLITE_OK)
            rc = statementRc;
        CheckBatchSurvived(statementRc);
        if (g_batchLost != SQLITE_OK)
            break;
    }
    rc = FinishBatch(rc);
    SetErr(err, rc);
    return rc;
}

int32_t ClearResult(void)
{
    ClearCurrentResult();
    return SQLITE_OK;
}

bool More(int32_t* err)
{
    SetErr(err, SQLITE_OK);
    if (g_db == nullptr || !g_result.statement) {
        SetErr(err, SQLITE_MISUSE);
        return false;
    }
    if (g_result.pending) {
        g_result.pending = false;
        return true;
    }
    if (g_result.done)
        return false;
    int rc = sqlite3_step(g_result.statement);
    g_result.onRow = rc == SQLITE_ROW;
    g_result.done = !g_result.onRow;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        SetErr(err, rc);
    return g_result.onRow;
}

double GetDoubleById(int32_t column, int32_t* err, double defaultValue)
{
    return ValueById(column, err, defaultValue, sqlite3_column_double);
}

double GetDoubleByName(const char* name, int32_t* err, double defaultValue)
{
    int32_t column = NameToColumn(name, err);
    return column < 0 ? defaultValue : GetDoubleById(column, err, defaultValue);
}

const char* GetById(int32_t column, int32_t* err, const char* defaultValue)
{
    return CopyText(ValueById(column, err, defaultValue, [](sqlite3_stmt* statement, int i) {
        return reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
    }));
}

const char* GetByName(const char* name, int32_t* err, const char* defaultValue)
{
    int32_t column = NameToColumn(name, err);
    return column < 0 ? CopyText(defaultValue) : GetById(column, err, defaultValue);
}

int32_t GetLongById(int32_t column, int32_t* err, int32_t defaultValue)
{
    return ValueById(column, err, defaultValue, sqlite3_column_int);
}

int32_t GetLongByName(const char* name, int32_t* err, int32_t defaultValue)
{
    int32_t column = NameToColumn(name, err);
    return column < 0 ? defaultValue : GetLongById(column, err, defaultValue);
}

const void* GetBlobById(int32_t column, int32_t* length, int32_t* err)
{
    if (length != nullptr)
        *length = 0;
    int rc = RowCheck(column);
    SetErr(err, rc);
    if (rc != SQLITE_OK)
        return nullptr;
    const void* bytes = sqlite3_column_blob(g_result.statement, column);
    if (length != nullptr)
        *length = sqlite3_column_bytes(g_result.statement, column);
    return bytes;
}

const void* GetBlobByName(const char* name, int32_t* length, int32_t* err)
{
    if (length != nullptr)
        *length = 0;
    int32_t column = NameToColumn(name, err);
    return column < 0 ? nullptr : GetBlobById(column, length, err);
}

int32_t SaveBlob(const char* sql, const void* data, int32_t length, int32_t* err)
{
    ClearCurrentResult();
    int rc = SQLITE_MISUSE;
    if (g_db != nullptr && sql != nullptr && length >= 0) {
        rc = PrepareBatch(sql);
        sqlite3_stmt* raw = nullptr;
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v2(g_db, sql, -1, &raw, nullptr);
        Statement statement(raw);
        if (rc == SQLITE_OK && !statement)
            rc = SQLITE_MISUSE;
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_blob(statement.get(), 1, data != nullptr ? data : "", length, SQLITE_TRANSIENT);
        if (rc == SQLITE_OK) {
            rc = RunGuarded(statement.get(), false, [&statement] {
                const int stepped = sqlite3_step(statement.get());
                return stepped == SQLITE_DONE || stepped == SQLITE_ROW ? SQLITE_OK : stepped;
            });
        }
        rc = FinishBatch(rc);
    }
    SetErr(err, rc);
    return rc;
}

// While batching, a transaction is a savepoint inside the batch: committing it releases
// the savepoint (the batch commits it with the rest), rolling it back undoes exactly its
// writes. Without batching it is a transaction of its own.
int32_t BeginTransaction(void)
{
    if (g_db == nullptr)
        return SQLITE_MISUSE;
    ClearCurrentResult();
    if (g_batchLost != SQLITE_OK)
        return g_batchLost;
    if (g_commitIntervalMs > 0 && !g_transactionInBatch) {
        if (!g_batchOpen && sqlite3_get_autocommit(g_db) && ExecuteControl("BEGIN;") == SQLITE_OK) {
            g_batchOpen = true;
            g_batchStart = std::chrono::steady_clock::now();
        }
        if (g_batchOpen) {
            const int rc = ExecuteControl("SAVEPOINT vexdb_transaction;");
            g_transactionInBatch = rc == SQLITE_OK;
            return rc;
        }
    }
    EndBatch();
    return ExecuteControl("BEGIN;");
}

int32_t Commit(void)
{
    if (g_db == nullptr)
        return SQLITE_MISUSE;
    ClearCurrentResult();
    // A transaction inside a batch that was lost went with it.
    if (g_batchLost != SQLITE_OK)
        return g_batchLost;
    if (g_transactionInBatch) {
        g_transactionInBatch = false;
        return ExecuteControl("RELEASE vexdb_transaction;");
    }
    return ExecuteControl("COMMIT;");
}

int32_t Rollback(void)
{
    if (g_db == nullptr)
        return SQLITE_MISUSE;
    ClearCurrentResult();
    if (g_transactionInBatch) {
        g_transactionInBatch = false;
        const int rc = ExecuteControl("ROLLBACK TO vexdb_transaction;");
        ExecuteControl("RELEASE vexdb_transaction;");
        return rc;
    }
    return ExecuteControl("ROLLBACK;");
}

int32_t NumFields(int32_t* err)
{
    if (g_db == nullptr || !g_result.statement) {
        SetErr(err, g_db == nullptr ? SQLITE_MISUSE : SQLITE_OK);
        return 0;
    }
    SetErr(err, SQLITE_OK);
    return sqlite3_column_count(g_result.statement);
}

int32_t FieldIndex(const char* name, int32_t* err)
{
    SetErr(err, SQLITE_OK);
    return NameToColumn(name, err);
}

int32_t FieldDataType(int32_t column, int32_t* err)
{
    int rc = ResultCheck(column);
    SetErr(err, rc);
    if (rc != SQLITE_OK || !g_result.onRow)
        return SQLITE_NULL;
    return sqlite3_column_type(g_result.statement, column);
}

const char* FieldName(int32_t column, int32_t* err)
{
    int rc = ResultCheck(column);
    SetErr(err, rc);
    return CopyText(rc == SQLITE_OK ? sqlite3_column_name(g_result.statement, column) : "");
}

int32_t FieldDeclType(int32_t column, char* typeName, int32_t* length, int32_t* err)
{
    int rc = ResultCheck(column);
    if (rc == SQLITE_OK && typeName == nullptr)
        rc = SQLITE_MISUSE;
    std::string name;
    int32_t declaredLength = 0;
    if (rc == SQLITE_OK)
        ParseDeclaredType(sqlite3_column_decltype(g_result.statement, column), name, declaredLength);
    if (typeName != nullptr) {
        size_t count = name.size() < 100 ? name.size() : 100;
        std::memcpy(typeName, name.data(), count);
        typeName[count] = '\0';
    }
    if (length != nullptr)
        *length = declaredLength;
    SetErr(err, rc);
    return rc;
}

bool FieldIsNullById(int32_t column, int32_t* err)
{
    int rc = RowCheck(column);
    SetErr(err, rc);
    return rc == SQLITE_OK && sqlite3_column_type(g_result.statement, column) == SQLITE_NULL;
}

bool FieldIsNullByName(const char* name, int32_t* err)
{
    int32_t column = NameToColumn(name, err);
    return column >= 0 && FieldIsNullById(column, err);
}

int32_t SetCommitInterval(int32_t milliseconds)
{
    g_commitIntervalMs = milliseconds > 0 ? milliseconds : 0;
    if (g_commitIntervalMs != 0)
        return SQLITE_OK;
    if (g_db != nullptr) {
        ClearCurrentResult();
        EndBatch();
    }
    const int lost = g_batchLost;
    g_batchLost = SQLITE_OK;
    return lost;
}

}  // extern "C"
