// Test support for everything that works on a ledger: a private copy of the product's
// empty ledger template in a temporary folder, and direct sqlite3 reads of that copy for
// assertions, independent of the storage layer under test.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qvtest {

// One row of a query result: column name -> value as text. NULL reads as the empty
// text; test for NULL with Count(table, "COL IS NULL") where it matters.
using SqlRow = std::map<std::string, std::string>;

// Owns a temporary folder holding "ledger.zrm", a copy of ZoVovur.dat from the staged
// product tree (QV_PRODUCT_DIR). The folder is removed by the destructor unless the
// environment variable QV_KEEP_TEST_FILES is set, in which case its path is printed.
// The constructor throws std::runtime_error when the template is missing or cannot be
// copied. The helpers open the copy for each call and throw std::runtime_error with
// the statement and the database's message when a statement fails, so a mistaken
// assertion query fails the test loudly.
class TempLedger {
public:
    TempLedger();
    ~TempLedger();
    TempLedger(const TempLedger&) = delete;
    TempLedger& operator=(const TempLedger&) = delete;

    // The temporary folder, and the ledger file inside it.
    const std::string& Dir() const { return dir_; }
    const std::string& Path() const { return path_; }

    // Number of rows of `table`, restricted by the SQL condition `where` when not empty.
    long long Count(const std::string& table, const std::string& where = "") const;
    // The one row of `table` matching `where`; throws when none or several match.
    SqlRow Row(const std::string& table, const std::string& where = "") const;
    // First column of the first row of `sql` as text (empty for NULL); throws when the
    // query returns no row.
    std::string Scalar(const std::string& sql) const;
    // All rows of `sql`, in the order returned.
    std::vector<SqlRow> Rows(const std::string& sql) const;
    // Runs one or several statements, for arranging a test's starting rows.
    void Exec(const std::string& sql) const;

private:
    std::string dir_;
    std::string path_;
};

// Path of the built template in the staged product tree.
std::string TemplatePath();

// Fixture giving each test its own ledger copy in `ledger`. Fixtures that need the copy
// as the storage layer's current account book derive from this one and do that in their
// SetUp.
class LedgerTest : public ::testing::Test {
protected:
    TempLedger ledger;
};

}  // namespace qvtest
