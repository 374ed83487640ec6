/*
 * Gives each test its own copy of the product's ledger template in a fresh temporary folder, named
 * after the test; the folder is removed when the TempLedger is destroyed unless QV_KEEP_TEST_FILES
 * is set. Reads and writes for assertions go straight to the copy through plain SQLite. Each call
 * opens its own read-write connection and closes it before returning, so no connection outlives a
 * call. Values come back as text, and every failure is thrown as std::runtime_error naming the
 * SQL.
 */
#include "tests/support/temp_ledger.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace fs = std::filesystem;

namespace qvtest {

namespace {

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

Database Open(const std::string& path)
{
    sqlite3* raw = nullptr;
    // Opened read-write without the create flag, so a missing ledger file fails here instead of
    // being created empty.
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // Taken into the guard before the check, because SQLite can hand back a handle even when the
    // open fails; its message is read before the guard closes it.
    Database db(raw);
    if (rc != SQLITE_OK)
        throw std::runtime_error(path + ": " + (raw ? sqlite3_errmsg(raw) : "cannot be opened"));
    return db;
}

// Folder name part from the running test's name, so kept folders can be told apart.
std::string CurrentTestLabel()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string label = info ? std::string(info->test_suite_name()) + "-" + info->name() : "ledger";
    for (char& c : label) {
        // Anything other than a letter, digit or '-' becomes '_', for example suite Ledger with
        // test Posts/2 gives Ledger-Posts_2, usable inside a folder name.
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!plain)
            c = '_';
    }
    return label;
}

std::string MakeTempDir()
{
    std::string pattern = (fs::temp_directory_path() / ("qv-" + CurrentTestLabel() + "-XXXXXX")).string();
    // mkdtemp fills in XXXXXX in place and creates the folder, so the pattern becomes the folder's
    // path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder from " + pattern);
    return pattern;
}

std::string Text(sqlite3_stmt* stmt, int column)
{
    const unsigned char* text = sqlite3_column_text(stmt, column);
    // A NULL column reads as an empty string, so NULL and '' cannot be told apart.
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

}  // namespace

std::string TemplatePath()
{
    return (fs::path(QV_PRODUCT_DIR) / "ZoVovur.dat").string();
}

TempLedger::TempLedger()
    : dir_(MakeTempDir()), path_((fs::path(dir_) / "ledger.zrm").string())
{
    std::error_code error;
    fs::copy_file(TemplatePath(), path_, error);
    if (error) {
        // Removed here because a constructor that throws never runs the destructor.
        fs::remove_all(dir_, error);
        throw std::runtime_error("cannot copy the ledger template " + TemplatePath() + ": " + error.message());
    }
}

TempLedger::~TempLedger()
{
    // Setting QV_KEEP_TEST_FILES keeps the folder for inspection and prints the copy's path.
    if (std::getenv("QV_KEEP_TEST_FILES")) {
        std::cerr << "test ledger kept: " << path_ << '\n';
        return;
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

std::vector<SqlRow> TempLedger::Rows(const std::string& sql) const
{
    Database db = Open(path_);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(db.get()));
    // Declared after the connection, so the statement is finalized before the connection closes,
    // on the throwing paths too.
    Statement stmt(raw);
    std::vector<SqlRow> rows;
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        SqlRow row;
        for (int i = 0; i < sqlite3_column_count(stmt.get()); ++i)
            row[sqlite3_column_name(stmt.get(), i)] = Text(stmt.get(), i);
        rows.push_back(std::move(row));
    }
    // Any stop other than SQLITE_DONE is an error partway through; the rows already read are
    // discarded.
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(db.get()));
    return rows;
}

std::string TempLedger::Scalar(const std::string& sql) const
{
    Database db = Open(path_);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(db.get()));
    Statement stmt(raw);
    int rc = sqlite3_step(stmt.get());
    // An empty result throws instead of returning an empty string.
    if (rc == SQLITE_DONE)
        throw std::runtime_error(sql + ": no row");
    if (rc != SQLITE_ROW)
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(db.get()));
    return Text(stmt.get(), 0);
}

long long TempLedger::Count(const std::string& table, const std::string& where) const
{
    std::string sql = "SELECT COUNT(*) FROM " + table;
    // `table` and `where` are pasted into the SQL as given; an empty `where` counts every row.
    if (!where.empty())
        sql += " WHERE " + where;
    return std::stoll(Scalar(sql));
}

SqlRow TempLedger::Row(const std::string& table, const std::string& where) const
{
    std::string sql = "SELECT * FROM " + table;
    if (!where.empty())
        sql += " WHERE " + where;
    std::vector<SqlRow> rows = Rows(sql);
    // Zero rows and several rows both throw, with the count in the message.
    if (rows.size() != 1)
        throw std::runtime_error(sql + ": " + std::to_string(rows.size()) + " rows, expected exactly one");
    return rows.front();
}

void TempLedger::Exec(const std::string& sql) const
{
    Database db = Open(path_);
    char* message = nullptr;
    // sqlite3_exec runs the statements of `sql` in turn and stops at the first one that fails.
    if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errmsg(db.get());
        sqlite3_free(message);
        throw std::runtime_error(sql + ": " + text);
    }
}

}  // namespace qvtest
