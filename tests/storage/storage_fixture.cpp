/*
 * Fixture plumbing for storage tests. Each test gets its own temporary folder and makes sure the
 * staged Vexdb library is loaded, loading it only if it is not already. Book files are created and
 * read through a direct SQLite connection that goes around the wrapper.
 */
#include "storage_fixture.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "storage/zr_database.h"

std::string StagedVexdbPath()
{
    return std::string(QV_PRODUCT_DIR) + "/Bin/libVexdb.so";
}

void StorageTest::SetUp()
{
    // mkdtemp fills in the trailing XXXXXX in place, so pattern then holds the path of the folder
    // it created.
    std::string pattern = (std::filesystem::temp_directory_path() / "storage-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    if (!IsVexdbLoaded())
        LoadVexdbFrom(StagedVexdbPath());
}

void StorageTest::TearDown()
{
    // Closing here spares the next test the pause of a database switch.
    if (IsVexdbLoaded())
        Vexdb().Close();
    SetAccountBook("", "");
    // Setting QV_KEEP_TEST_FILES leaves the folder in place for inspection.
    if (std::getenv("QV_KEEP_TEST_FILES") == nullptr)
        std::filesystem::remove_all(folder_);
}

void StorageTest::CreateBook(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open(path.c_str(), &db);
    char* message = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    // The error text is copied before sqlite3_free releases it. The handle is closed even when
    // opening failed, since sqlite3_open may still hand one back.
    std::string error = message != nullptr ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot create " + path + ": " + error);
}

std::string StorageTest::Scalar(const std::string& path, const std::string& sql, const std::string& key)
{
    sqlite3* db = nullptr;
    std::string value;
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    // A non-empty key is applied before anything is prepared or read.
    if (ok && !key.empty())
        ok = sqlite3_exec(db, ("PRAGMA key = '" + key + "';").c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* statement = nullptr;
    if (ok)
        ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK;
    // Only the first column of the first row is read. No row, or a NULL value, yields an empty
    // string, while a failure to open, key or prepare throws.
    if (ok && sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr)
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (!ok)
        throw std::runtime_error("cannot read " + path + ": " + sql);
    return value;
}
