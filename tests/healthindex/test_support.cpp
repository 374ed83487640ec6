/*
 * Implements the test helpers: a temporary folder made with mkdtemp and removed on destruction,
 * ledger helpers that open a SQLite database through a small holder, and readers for whole files
 * and CR LF lines. Each ledger call opens and closes its own connection, so no handle lives past a
 * call.
 */
#include "test_support.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempFolder::TempFolder()
{
    std::string pattern = (fs::temp_directory_path() / "healthindex-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a mutable string
    // passed through data().
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern + "/";
}

TempFolder::~TempFolder()
{
    // Any value of QV_KEEP_TEST_FILES keeps the folder for inspection; removal uses an error code
    // so that a failure does not throw from the destructor.
    if (!std::getenv("QV_KEEP_TEST_FILES")) {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
}

namespace {

struct Ledger {
    explicit Ledger(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
    }
    // Closes the connection when the holder leaves scope, including when a statement throws.
    ~Ledger() { sqlite3_close_v2(db); }
    sqlite3* db = nullptr;
};

}  // namespace

void ExecOnLedger(const std::string& path, const std::string& sql)
{
    Ledger ledger(path);
    char* message = nullptr;
    if (sqlite3_exec(ledger.db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // sqlite3 allocates the message, so it is copied before sqlite3_free releases it.
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw std::runtime_error(text);
    }
}

std::vector<std::vector<std::string>> QueryLedger(const std::string& path, const std::string& sql)
{
    Ledger ledger(path);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(ledger.db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(ledger.db));
    std::vector<std::vector<std::string>> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const unsigned char* text = sqlite3_column_text(statement, i);
            // NULL cells become "<NULL>"; every other value is taken in its text form.
            row.push_back(text ? reinterpret_cast<const char*>(text) : "<NULL>");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
}

void CreateLedger(const std::string& path)
{
    const fs::path ledgerTemplate = fs::path(QV_PRODUCT_DIR) / "ZoVovur.dat";
    if (fs::exists(ledgerTemplate)) {
        // copy_file with default options fails if the destination exists, so path must name a new
        // file.
        fs::copy_file(ledgerTemplate, path);
        // Removing every DIAGNOSE_CENTER row means each test starts without a health index.
        ExecOnLedger(path, "DELETE FROM MONEY_DICT WHERE COL_NAME = 'DIAGNOSE_CENTER'");
        return;
    }
    ExecOnLedger(path,
                 "CREATE TABLE MONEY_DICT (TABLE_NAME TEXT, COL_NAME TEXT, COL_DESC TEXT, VAL1 TEXT, "
                 "VAL1_DESC TEXT, VAL2 TEXT, VAL2_DESC TEXT, VAL3 TEXT, VAL3_DESC TEXT, VAL4 TEXT, "
                 "VAL4_DESC TEXT, COMMON_TYPE TEXT, IS_HIDE INTEGER, ISSYSTEM TEXT, STATE TEXT, "
                 "STATE_DATE TEXT, UPDATE_CHECK TEXT)");
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> SplitCrLfLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The search resumes two characters past each CR LF, so text that ends in CR LF yields no
    // empty last line.
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}
