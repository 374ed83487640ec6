// templatebuild: builds the empty ledger template from its SQL files.
//
//   templatebuild OUTPUT FILE.sql...
//
// The files run in name order, all inside one transaction, into a fresh database next to
// OUTPUT, which then replaces OUTPUT. On any failure the program names the file and the
// database's message, leaves OUTPUT as it was and exits with status 1, so a broken SQL
// file can never leave a half-built template behind.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(path.string() + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Execute(sqlite3* db, const std::string& sql, const std::string& origin)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw std::runtime_error(origin + ": " + text);
    }
}

Database OpenFresh(const fs::path& path)
{
    fs::remove(path);
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Database db(raw);
    if (rc != SQLITE_OK)
        throw std::runtime_error(path.string() + ": " + (raw ? sqlite3_errmsg(raw) : "cannot be created"));
    return db;
}

void BuildTemplate(const fs::path& output, std::vector<fs::path> sqlFiles)
{
    std::sort(sqlFiles.begin(), sqlFiles.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    const fs::path staging = output.string() + ".building";
    try {
        Database db = OpenFresh(staging);
        Execute(db.get(), "BEGIN", "begin");
        for (const fs::path& file : sqlFiles)
            Execute(db.get(), ReadFile(file), file.filename().string());
        Execute(db.get(), "COMMIT", "commit");
        db.reset();
        fs::rename(staging, output);
    } catch (...) {
        std::error_code ignored;
        fs::remove(staging, ignored);
        throw;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: templatebuild OUTPUT FILE.sql...\n";
        return 2;
    }
    try {
        BuildTemplate(argv[1], std::vector<fs::path>(argv + 2, argv + argc));
    } catch (const std::exception& error) {
        std::cerr << "templatebuild: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
