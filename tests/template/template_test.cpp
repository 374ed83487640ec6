/*
 * Checks the built empty ledger template: it passes SQLite's integrity check, the template build
 * tool rebuilds the same schema from the SQL files and leaves an earlier output untouched when a
 * file fails, the columns and declared types the import relies on exist, the seeded accounts,
 * account kinds, dictionary lists, categories and rates are present, and the per-row statements
 * get plans that avoid full scans. Each test works on the fixture's private copy through
 * TempLedger's helpers, so rows one test inserts never reach another. The build test also runs the
 * tool as a child process through a shell pipe and reads what it wrote with sqlite3 directly.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_ledger.h"

namespace fs = std::filesystem;
using TemplateTest = qvtest::LedgerTest;
using qvtest::SqlRow;

namespace {

// Collects the ".sql" files directly inside the folder named by QV_TEMPLATE_SQL_DIR, without
// descending into subfolders, and sorts them by path. Within one folder that is file name order,
// which the build test treats as the expected run order.
std::vector<fs::path> TemplateSqlFiles()
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(QV_TEMPLATE_SQL_DIR))
        if (entry.path().extension() == ".sql")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// status holds the tool's exit code, or -1 when the process could not be started or did not exit
// normally. output holds its standard output and error merged.
struct RunResult {
    int status;
    std::string output;
};

// Each argument is wrapped in single quotes so that a path containing spaces reaches the tool as
// one argument; the output path comes before the input files.
RunResult RunTemplateBuild(const fs::path& output, const std::vector<fs::path>& files)
{
    std::string command = std::string("'") + QV_TEMPLATEBUILD + "' '" + output.string() + "'";
    for (const fs::path& file : files)
        command += " '" + file.string() + "'";
    // Standard error is sent into the pipe as well, so the failure messages the build test
    // searches for end up in output.
    command += " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {-1, "cannot start " + command};
    std::string text;
    char buffer[512];
    // fgets reads at most 511 characters per call; longer lines arrive in several pieces that are
    // appended in order, so the text is still complete.
    while (fgets(buffer, sizeof buffer, pipe))
        text += buffer;
    // pclose returns a wait status rather than an exit code. A child ended by a signal fails
    // WIFEXITED and is reported as -1.
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// Names and creating statements of everything in the database at `path`, read directly.
std::vector<std::string> SchemaOf(const fs::path& path)
{
    std::vector<std::string> schema;
    sqlite3* db = nullptr;
    // Opening read-only never creates a missing file, so a build that wrote nothing leaves the
    // schema empty. The build test catches that case with EXPECT_FALSE(rebuilt.empty()).
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        // Ordering by name makes two databases compare equal regardless of the order their objects
        // were created in. ifnull turns the NULL sql of SQLite's automatic indexes into empty
        // text, so the concatenation is never NULL.
        if (sqlite3_prepare_v2(db, "SELECT name || ': ' || ifnull(sql, '') FROM sqlite_master ORDER BY name",
                               -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW)
                schema.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
        sqlite3_finalize(stmt);
    }
    // sqlite3_close is called even when the open failed, because the open can still hand back a
    // handle; closing a null handle does nothing.
    sqlite3_close(db);
    return schema;
}

// Reads the file in binary mode so the comparison is byte for byte. If the file cannot be opened,
// nothing is streamed and the result is empty text.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST_F(TemplateTest, BuiltTemplateIsIntact)
{
    // integrity_check returns a single "ok" row for a sound file; otherwise its first row
    // describes a problem and the comparison fails.
    EXPECT_EQ(ledger.Scalar("PRAGMA integrity_check"), "ok");
}

// The rebuilt schema must equal the shipped copy's even though the files are passed in reverse. A
// later run with an extra failing file must exit with 1, name that file and the missing table,
// keep the earlier output's bytes, and leave no ".building" file behind.
TEST_F(TemplateTest, TemplateBuildRunsFilesInNameOrderAndLeavesNothingBehindOnFailure)
{
    std::vector<fs::path> files = TemplateSqlFiles();
    // At least two files are needed for the reversal to change the order at all.
    ASSERT_GE(files.size(), 2u);
    const fs::path output = fs::path(ledger.Dir()) / "rebuilt.dat";

    // Given in reverse order, the files still run by name (indexes need their tables).
    std::vector<fs::path> reversed(files.rbegin(), files.rend());
    RunResult built = RunTemplateBuild(output, reversed);
    ASSERT_EQ(built.status, 0) << built.output;
    std::vector<std::string> rebuilt = SchemaOf(output);
    EXPECT_FALSE(rebuilt.empty());
    EXPECT_EQ(rebuilt, SchemaOf(ledger.Path()));

    // The file inserts into a table that no file creates, so the run fails when it reaches this
    // statement.
    const fs::path broken = fs::path(ledger.Dir()) / "99-broken.sql";
    std::ofstream(broken) << "INSERT INTO NO_SUCH_TABLE VALUES (1);\n";
    // The output is given known contents first, so the test can show that a failed build leaves
    // them as they were.
    std::ofstream(output, std::ios::trunc) << "previous template";
    files.push_back(broken);
    RunResult failed = RunTemplateBuild(output, files);
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.output.find("99-broken.sql"), std::string::npos) << failed.output;
    EXPECT_NE(failed.output.find("NO_SUCH_TABLE"), std::string::npos) << failed.output;
    EXPECT_EQ(ReadAll(output), "previous template");
    EXPECT_FALSE(fs::exists(output.string() + ".building"));
}

namespace {

// Columns the import reads and writes, by table, with the kind of value each holds:
// i integer, r double, t text, d "yyyy-mm-dd" text.
const std::map<std::string, std::string> kRequiredColumns = {
    {"ACCOUNTINFO",
     "ACCOUNTID:i ACCOUNT_SPEC_ID:i CONTACT_ID:i DEPART_ID:i ALERT_DT:i ACCOUNT_NAME:t MONEY_TYPE:t "
     "ACCOUNT_DESC:t STATISTICS:t BUSINESS_TYPE:t IS_AUTO_DEPOSIT:t STATE:t REG_DT:d STATE_DATE:d "
     "END_DATE:d BUSINESS_BEGIN_DT:d BUSINESS_DATE:d BALANCE:r ACCOUNT_CODE:t BUSINESS_MONEY:r "
     "YEAR_RATE:r RATE_TAX:r SEQ_NBR:i UPDATE_CHECK:t"},
    {"ACCOUNT_EXT", "ACCOUNTID:i ACCOUNT_EXT_SPEC_ID:i VAL:t UPDATE_CHECK:t"},
    {"ACCOUNT_RELA", "RELA_ID:i ACCOUNT_REAL_SPEC_ID:i ACCOUNTID_A:i ACCOUNTID_B:i UPDATE_CHECK:t"},
    {"ACCOUNT_PROD_RELA", "RELA_ID:i PRODID:i ACCOUNTID:i RELA_TYPE:t UPDATE_CHECK:t"},
    {"PROD",
     "PRODID:i ACCOUNTID:i PROD_SPEC_ID:i PAY_ACCOUNTID:i INSURANT_ID:i DEBTOR:i DEBTEE:i ACTOR:i "
     "CAUTIONER:i PROD_NAME:t PROD_CODE:t PROD_DESC:t STATISTICS:t PAY_TYPE:t LENDING_TYPE:t "
     "MONEY_TYPE:t DIVIDENDS:t BALANCE:r COST:r LOT:r UNIT_PRICE:r POUNDAGE:r PRIZE:r PAYMENT:r "
     "EACH_MONEY:r BYE_MONEY:r LENDING_MONEY:r PAY_YEARS:i MATURITY_ALERT:i USE_DT:i BUY_DT:d "
     "MATURITY:d REG_DT:d EFF_DT:d PAY_BEGIN:d STATE:t STATE_DATE:d UPDATE_CHECK:t"},
    {"PROD_EXT", "PRODID:i PROD_EXT_SPEC_ID:i VAL:t"},
    {"DEAL",
     "DEAL_ID:i ACCOUNTID:i PRODID:i ACCOUNT_REAL:i TRUCK:t MONEY_TYPE:t DEAL_TYPE:t DEAL_CODE:t "
     "DEAL_DESC:t SUBJECTS:i AMOUNT:r CASH_CHANGE:r CASH:r PRICE:r TAX:r FEE:r INVEST:r RECOVER:r "
     "RATE:r DEAL_DATE:d STATE:t STATE_DATE:d SEQ_NBR:i UPDATE_CHECK:t"},
    {"DEAL_EXT", "DEAL_ID:i DEAL_SPEC_ID:i VAL:t"},
    {"DEAL_RELA", "DEAL_RELA_ID:i DEAL_ID:i RELA_TYPE:t OBJ_TYPE:t OBJ_ID:i VAL:t"},
    {"SUBJECT_USED", "OBJ_TYPE:t OBJ_ID:i SUBJECT_ID:i"},
    {"CONTRACTINFO",
     "CONTRACT_ID:i DEPART_ID:i CONTRACT_NAME:t CONTRACT_TYPE:t CONTRACT_SUBTYPE:t CONTRACT_SEX:t "
     "CONTRACT_BIRTHDAY:d INCOME_TYPE:t CONTRACT_INCOME:r CONTRACT_ADDR:t CONTRACT_PHONE:t "
     "CONTRACT_MOBILE:t CONTRACT_QQ:i CONTRACT_WEB:t CONTRACT_EMAIL:t CONTRACT_MSN:t UPDATE_CHECK:t "
     "IS_HIDE:i"},
    {"MONEY_DICT",
     "TABLE_NAME:t COL_NAME:t COL_DESC:t VAL1:t VAL1_DESC:t VAL2:t VAL2_DESC:t VAL3:t VAL3_DESC:t "
     "VAL4:t VAL4_DESC:t COMMON_TYPE:t IS_HIDE:i ISSYSTEM:t STATE:t STATE_DATE:d UPDATE_CHECK:t"},
    {"SEARCH_INFO", "ACCOUNTID:i DEAL_ID:i FTS_INFO:t UPDATE_DT:t"},
    {"TABLE_COL_INFO", "TABLE_NAME:t UPDATE_CHECK:t KEY_ID:t UPDATE_STATE:t COL_VERSION:t"},
    {"SUBJECT", "SUBJECT_ID:i SUBJECT_NAME:t SUBJECT_TYPE:t"},
    {"ACCOUNT_SPEC", "ACCOUNT_SPEC_ID:i UP_ACCOUNT_SPEC_ID:i"},
    {"MONEY_RATE_HIS", "MONEY_TYPE_1:t MONEY_TYPE_2:t RATE_VALUE:r RATE_HIS_DT:d"},
    {"USEFUL_INFO", "OBJ_TYPE:t OBJ_ID:t UPDATE_DT:t"},
    {"DEPART", "DEPART_NAME:t"},
};

// Maps a kind letter to the declared types it accepts: 'i' needs exactly INTEGER, 'r' exactly
// REAL, 't' any VARCHAR(n), CHAR(n) or TEXT, and 'd' VARCHAR(10) or DATE. For example,
// "VARCHAR(20)" fits 't' but not 'd'. Matching is case-sensitive and covers the whole text, so
// "varchar(10)" or "INT" fail, and an unknown letter returns false.
bool FitsKind(const std::string& declared, char kind)
{
    static const std::regex text(R"((VARCHAR|CHAR)\(\d+\)|TEXT)");
    switch (kind) {
    case 'i': return declared == "INTEGER";
    case 'r': return declared == "REAL";
    case 't': return std::regex_match(declared, text);
    case 'd': return declared == "VARCHAR(10)" || declared == "DATE";
    }
    return false;
}

}  // namespace

// table_info returns no rows for a table that does not exist, so an empty map means the table is
// missing. Each list item has the form NAME:k. Dropping the last two characters gives the column,
// and the last character gives the kind: "REG_DT:d" yields column REG_DT and kind 'd'. The ASSERTs
// stop the test at the first missing table or column.
TEST_F(TemplateTest, EveryRequiredColumnExistsWithAFittingDeclaredType)
{
    for (const auto& [table, columns] : kRequiredColumns) {
        std::map<std::string, std::string> declared;
        for (const SqlRow& row : ledger.Rows("PRAGMA table_info(" + table + ")"))
            declared[row.at("name")] = row.at("type");
        ASSERT_FALSE(declared.empty()) << "missing table " << table;

        std::istringstream list(columns);
        std::string item;
        while (list >> item) {
            const std::string column = item.substr(0, item.size() - 2);
            auto found = declared.find(column);
            ASSERT_NE(found, declared.end()) << table << "." << column << " is missing";
            EXPECT_TRUE(FitsKind(found->second, item.back()))
                << table << "." << column << " is declared " << found->second;
        }
    }
}

TEST_F(TemplateTest, EveryColumnHasADeclaredTypeTheStorageLayerMaps)
{
    // regex_match requires the whole declared type to be one of these forms; an unlisted spelling
    // such as "NUMERIC" or lowercase "integer" fails.
    static const std::regex mapped(R"((VARCHAR|CHAR)\(\d+\)|DATE|DATETIME|INTEGER|REAL|TEXT)");
    // Names starting with "sqlite_" are SQLite's own tables and are left out.
    for (const SqlRow& table : ledger.Rows("SELECT name FROM sqlite_master WHERE type = 'table' "
                                           "AND name NOT LIKE 'sqlite_%'"))
        for (const SqlRow& column : ledger.Rows("PRAGMA table_info(" + table.at("name") + ")"))
            EXPECT_TRUE(std::regex_match(column.at("type"), mapped))
                << table.at("name") << "." << column.at("name") << " is declared " << column.at("type");
}

// Each table must fill its identifier column itself when an insert leaves it out. Traced: an empty
// table gives max 0 through ifnull, the first insert gives 1 and the second gives 2. The count of
// 2 shows that repeating the same insert added a row rather than being refused or replacing the
// first.
TEST_F(TemplateTest, DatabaseAssignsIdentifiersThatTheMaximumQueryReturns)
{
    struct Case {
        const char* table;
        const char* id;
        const char* insert;
    };
    const Case cases[] = {
        {"PROD", "PRODID", "INSERT INTO PROD(ACCOUNTID, PROD_SPEC_ID, PROD_CODE) VALUES(6, 13, '600000')"},
        {"CONTRACTINFO", "CONTRACT_ID", "INSERT INTO CONTRACTINFO(CONTRACT_NAME, CONTRACT_TYPE) VALUES('张三', 'HOME')"},
        {"ACCOUNT_RELA", "RELA_ID", "INSERT INTO ACCOUNT_RELA(ACCOUNT_REAL_SPEC_ID, ACCOUNTID_A, ACCOUNTID_B) VALUES(1, 6, 1)"},
        {"ACCOUNT_PROD_RELA", "RELA_ID", "INSERT INTO ACCOUNT_PROD_RELA(PRODID, ACCOUNTID, RELA_TYPE) VALUES(1, 6, 'CSGX')"},
        {"DEAL_RELA", "DEAL_RELA_ID", "INSERT INTO DEAL_RELA(DEAL_ID, RELA_TYPE, OBJ_TYPE, OBJ_ID, VAL) VALUES(2, 'ZZ', 'DEAL', 1, '100')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const std::string maxId = std::string("select ifnull(max(") + c.id + "), 0) from " + c.table;
        EXPECT_EQ(ledger.Scalar(maxId), "0");
        ledger.Exec(c.insert);
        EXPECT_EQ(ledger.Scalar(maxId), "1");
        ledger.Exec(c.insert);
        EXPECT_EQ(ledger.Scalar(maxId), "2");
        EXPECT_EQ(ledger.Count(c.table), 2);
    }
    // Identifiers the import gives itself: maximum plus one over the template's rows.
    EXPECT_EQ(ledger.Scalar("select max(ACCOUNTID) from ACCOUNTINFO"), "5");
    // DEAL starts empty, so the import's first transaction identifier is 0 + 1 = 1; with accounts
    // up to 5, its first new account is 6.
    EXPECT_EQ(ledger.Scalar("select ifnull(max(DEAL_ID), 0) from DEAL"), "0");
}

TEST_F(TemplateTest, TopAccountsAndEveryAccountKindResolveToTheirCenterKind)
{
    // Maps account identifier to expected ACCOUNT_SPEC_ID: accounts 1 to 4 carry the kind equal to
    // their own identifier, and account 5 carries 601.
    const std::map<int, int> topKindOfAccount = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 601}};
    for (const auto& [id, kind] : topKindOfAccount) {
        SqlRow top = ledger.Row("ACCOUNTINFO", "ACCOUNTID = " + std::to_string(id));
        EXPECT_EQ(top.at("ACCOUNT_SPEC_ID"), std::to_string(kind));
        EXPECT_EQ(top.at("STATE"), "10A");
        EXPECT_EQ(top.at("MONEY_TYPE"), "RMB");
    }
    // Exactly five account rows, so no account beyond the five checked above exists in the
    // template.
    EXPECT_EQ(ledger.Count("ACCOUNTINFO"), 5);

    std::vector<std::string> centers;
    // The center kinds are those whose parent is 100; ordering by the first column fixes the list
    // order for the comparison.
    for (const SqlRow& row : ledger.Rows("SELECT ACCOUNT_SPEC_ID FROM ACCOUNT_SPEC "
                                         "WHERE UP_ACCOUNT_SPEC_ID = 100 ORDER BY 1"))
        centers.push_back(row.at("ACCOUNT_SPEC_ID"));
    EXPECT_EQ(centers, (std::vector<std::string>{"1", "2", "3", "4", "601"}));

    // Kind -> center kind it must resolve to through UP_ACCOUNT_SPEC_ID.
    std::map<int, int> expected;
    for (int kind : {5, 6, 8, 27, 28, 29, 30, 31, 35})
        expected[kind] = 1;
    for (int kind : {13, 14, 18})
        expected[kind] = 2;
    for (int kind : {19, 20, 21, 22})
        expected[kind] = 3;
    for (int kind : {25, 26, 36, 37, 38, 39, 40, 41, 42, 43})
        expected[kind] = 4;
    expected[502] = 601;
    // Follows UP_ACCOUNT_SPEC_ID upward until the next parent would be 100, leaving current on the
    // center. For example, if kind 5's parent is 1 and 1's parent is 100, current moves from 5 to
    // 1 and then stops. A missing kind yields -1, which ends the loop and fails the check. The
    // depth limit of 5 stops a cyclic chain.
    for (const auto& [kind, center] : expected) {
        int current = kind;
        for (int depth = 0; depth < 5 && current > 0; ++depth) {
            int up = std::stoi(ledger.Scalar("SELECT ifnull((SELECT UP_ACCOUNT_SPEC_ID FROM ACCOUNT_SPEC "
                                             "WHERE ACCOUNT_SPEC_ID = " + std::to_string(current) + "), -1)"));
            if (up == 100)
                break;
            current = up;
        }
        EXPECT_EQ(current, center) << "account kind " << kind;
    }
}

TEST_F(TemplateTest, DictionaryHoldsTheListsTheImportLooksUp)
{
    // Reads one list's code-to-name pairs from MONEY_DICT and flags any repeated code or empty
    // name as it goes. Callers then check the returned map for membership and size.
    auto names = [&](const std::string& table, const std::string& list) {
        std::map<std::string, std::string> codes;
        for (const SqlRow& row : ledger.Rows("SELECT VAL1, VAL1_DESC FROM MONEY_DICT WHERE TABLE_NAME = '" + table +
                                             "' AND COL_NAME = '" + list + "'")) {
            EXPECT_TRUE(codes.emplace(row.at("VAL1"), row.at("VAL1_DESC")).second)
                << table << "/" << list << " repeats code " << row.at("VAL1");
            EXPECT_FALSE(row.at("VAL1_DESC").empty()) << table << "/" << list << " code " << row.at("VAL1");
        }
        return codes;
    };

    auto currencies = names("SYS", "MONEY_TYPE");
    const std::map<std::string, std::string> knownCurrencies = {
        {"RMB", "人民币"}, {"USD", "美元"}, {"HKD", "港币"}, {"EUR", "欧元"}, {"JPY", "日元"}, {"GBP", "英镑"}};
    for (const auto& [code, name] : knownCurrencies)
        EXPECT_EQ(currencies[code], name) << code;
    // Exactly one currency row may have VAL4 = '1', and it must be RMB; a second such row would
    // make the concatenation read "RMB,..." or similar.
    EXPECT_EQ(ledger.Scalar("SELECT group_concat(VAL1) FROM MONEY_DICT WHERE TABLE_NAME = 'SYS' "
                            "AND COL_NAME = 'MONEY_TYPE' AND VAL4 = '1'"),
              "RMB");

    auto dealTypes = names("DEAL", "DEAL_TYPE");
    std::vector<int> codes = {2, 5, 6, 15, 18, 23, 24, 25, 27, 28, 30, 31, 33, 34, 36, 111, 112, 131, 132, 201, 202};
    // Each range is inclusive; for example, 37 to 44 adds eight codes.
    for (auto [from, to] : {std::pair{37, 44}, {50, 66}, {121, 127}, {141, 145}, {181, 189}})
        for (int code = from; code <= to; ++code)
            codes.push_back(code);
    for (int code : codes)
        EXPECT_EQ(dealTypes.count(std::to_string(code)), 1u) << "DEAL_TYPE " << code << " has no name";

    auto functions = names("SYS", "FUNCTION");
    // FUNCTION must hold exactly the codes 1 to 5, with at least one of them hidden and at least
    // one shown.
    EXPECT_EQ(functions.size(), 5u);
    for (const char* number : {"1", "2", "3", "4", "5"})
        EXPECT_EQ(functions.count(number), 1u) << "function " << number;
    EXPECT_GT(ledger.Count("MONEY_DICT", "COL_NAME = 'FUNCTION' AND IS_HIDE = 1"), 0);
    EXPECT_GT(ledger.Count("MONEY_DICT", "COL_NAME = 'FUNCTION' AND IS_HIDE = 0"), 0);

    auto banks = names("SYS", "BANK");
    // Sorting by length first puts numeric codes in numeric order ("9" before "10" before "12"),
    // so the last row is the highest code, 12.
    EXPECT_EQ(banks.size(), 12u);
    // The import numbers new institutions from the last code of this order.
    std::vector<SqlRow> bankOrder = ledger.Rows("Select * From MONEY_DICT where col_name ='BANK' "
                                                "order by length(VAL1), VAL1 ");
    ASSERT_FALSE(bankOrder.empty());
    EXPECT_EQ(bankOrder.back().at("VAL1"), "12");
    // Every USEFUL_INFO row of type BANK must name a code that exists in the BANK list.
    EXPECT_EQ(ledger.Count("USEFUL_INFO U", "U.OBJ_TYPE = 'BANK' AND NOT EXISTS (SELECT 1 FROM MONEY_DICT B "
                                            "WHERE B.COL_NAME = 'BANK' AND B.VAL1 = U.OBJ_ID)"),
              0);

    EXPECT_FALSE(names("SYS", "ASSET_DEPART").empty());
    EXPECT_FALSE(names("SYS", "ROLE").empty());
    // Every ROLE entry's VAL2 must be either '1' or '2'.
    EXPECT_EQ(ledger.Count("MONEY_DICT", "COL_NAME = 'ROLE' AND VAL2 NOT IN ('1', '2')"), 0);
    EXPECT_GT(ledger.Count("DEPART"), 0);

    // Dictionary updates address entries with VAL3 = '': no template row may hold NULL.
    EXPECT_EQ(ledger.Count("MONEY_DICT", "VAL3 IS NULL OR VAL4 IS NULL OR IS_HIDE IS NULL"), 0);

    // The latest rate of a currency, as the balance roll-up reads it.
    EXPECT_EQ(ledger.Scalar("SELECT RATE_VALUE FROM MONEY_RATE_HIS WHERE  MONEY_TYPE_1='USD'  "
                            "AND MONEY_TYPE_2='RMB' ORDER BY RATE_HIS_DT DESC LIMIT 1"),
              "6.8271");
}

TEST_F(TemplateTest, CounterpartySeedingAddsEachInstitutionNameOnceWithEmptyDefaults)
{
    // Runs the counterparty seeding statement against the template. Names from the ASSET_DEPART
    // list and from DEPART become TRUCK entries, and UNION drops duplicates, so a name found in
    // both sources is added only once. VAL3 and IS_HIDE are not set by the insert, so the second
    // count shows the table supplies '' and 0 for them.
    ledger.Exec("INSERT INTO MONEY_DICT(TABLE_NAME, COL_NAME, COL_DESC, VAL1, ISSYSTEM)  SELECT DISTINCT 'SYS', "
                "'TRUCK', '往来方', VAL1_DESC, 'N'  FROM MONEY_DICT  WHERE TABLE_NAME = 'SYS' AND COL_NAME = "
                "'ASSET_DEPART'  UNION SELECT DISTINCT 'SYS', 'TRUCK', '往来方', DEPART_NAME, 'N' FROM DEPART ");
    const std::string names = "(SELECT VAL1_DESC FROM MONEY_DICT WHERE COL_NAME = 'ASSET_DEPART' "
                              "UNION SELECT DEPART_NAME FROM DEPART)";
    // The expected count is the same UNION of names, so a missing or repeated entry changes one
    // side of the comparison and fails the test.
    EXPECT_EQ(ledger.Count("MONEY_DICT", "COL_NAME = 'TRUCK'"), ledger.Count(names));
    EXPECT_EQ(ledger.Count("MONEY_DICT", "COL_NAME = 'TRUCK' AND VAL3 = '' AND IS_HIDE = 0 AND VAL1 <> ''"),
              ledger.Count(names));
}

TEST_F(TemplateTest, CategoryTreeHasTheFallbacksAndCommonHouseholdNames)
{
    const std::map<std::string, std::pair<std::string, std::string>> fixed = {
        {"300107", {"其他收入", "Income"}},
        {"400701", {"其他支出", "Payout"}},
    };
    for (const auto& [id, expected] : fixed) {
        SqlRow row = ledger.Row("SUBJECT", "SUBJECT_ID = " + id);
        EXPECT_EQ(row.at("SUBJECT_NAME"), expected.first);
        EXPECT_EQ(row.at("SUBJECT_TYPE"), expected.second);
    }
    EXPECT_EQ(ledger.Scalar("SELECT SUBJECT_TYPE FROM SUBJECT WHERE SUBJECT_ID = 400702"), "Payout");
    // Scalar throws when no row matches, so this also requires category 300109 to exist.
    EXPECT_NE(ledger.Scalar("SELECT SUBJECT_TYPE FROM SUBJECT WHERE SUBJECT_ID = 300109"), "Payout");

    // Exactly the spending categories take money out of an account.
    EXPECT_EQ(ledger.Count("SUBJECT", "substr(SUBJECT_ID, 1, 1) = '3' AND SUBJECT_TYPE = 'Payout'"), 0);
    EXPECT_EQ(ledger.Count("SUBJECT", "substr(SUBJECT_ID, 1, 1) = '4' AND ifnull(SUBJECT_TYPE, '') <> 'Payout'"), 0);
    EXPECT_EQ(ledger.Count("SUBJECT", "substr(SUBJECT_ID, 1, 1) NOT IN ('3', '4')"), 0);
    // Legacy categories are matched by name, so a name must identify one category.
    EXPECT_EQ(ledger.Scalar("SELECT COUNT(*) - COUNT(DISTINCT SUBJECT_NAME) FROM SUBJECT"), "0");
    // Every category with a nonzero parent must point to a category that exists.
    EXPECT_EQ(ledger.Count("SUBJECT S", "S.UP_SUBJECT_ID <> 0 AND NOT EXISTS (SELECT 1 FROM SUBJECT P "
                                        "WHERE P.SUBJECT_ID = S.UP_SUBJECT_ID)"),
              0);
    // Each common name must match exactly one category, not merely be present.
    for (const char* name : {"工资", "奖金", "利息收入", "餐饮", "交通", "房租", "水电煤"})
        EXPECT_EQ(ledger.Count("SUBJECT", std::string("SUBJECT_NAME = '") + name + "'"), 1) << name;
}

namespace {

// A statement the import runs for each legacy row (or each account), with sample values.
struct PerRowQuery {
    // what labels the query in failure messages, and sql is the statement run with sample literal
    // values.
    const char* what;
    const char* sql;
    bool orderFromIndex;  // the ORDER BY must come from the index, not from a sort
    const char* uses = nullptr;  // a search the plan must contain, where a weaker index would also avoid a scan
};

// The statements only run behind EXPLAIN QUERY PLAN, so the template rows are not changed and the
// sample identifiers need not exist.
const PerRowQuery kPerRowQueries[] = {
    {"new transaction id", "select max(deal_id) AS DEAL_ID from deal", false},
    {"new account id", "select max(ACCOUNTID) AS ACCOUNTID from ACCOUNTINFO", false},
    {"next transaction by date",
     "SELECT DEAL_ID, DEAL_DATE, SEQ_NBR FROM DEAL   WHERE DEAL_DATE> '2010-01-05' AND SEQ_NBR IS NOT NULL "
     "ORDER BY DEAL_DATE, SEQ_NBR LIMIT 1            ",
     true, "(DEAL_DATE>?)"},
    {"previous transaction by date",
     "SELECT DEAL_ID, DEAL_DATE, SEQ_NBR FROM DEAL   WHERE DEAL_DATE<= '2010-01-05' AND SEQ_NBR IS NOT NULL "
     "ORDER BY DEAL_DATE DESC, SEQ_NBR DESC LIMIT 1  ",
     true},
    {"sequence shift", "UPDATE DEAL SET SEQ_NBR = SEQ_NBR + 1 WHERE SEQ_NBR>=1000", false},
    {"category use refresh", "DELETE FROM SUBJECT_USED WHERE OBJ_ID=7 AND SUBJECT_ID=400701", false},
    {"recalculation date",
     "SELECT * FROM ACCOUNT_EXT where ACCOUNTID=6 AND ACCOUNT_EXT_SPEC_ID = 999", false},
    {"extension tracking rows",
     "UPDATE TABLE_COL_INFO SET UPDATE_STATE = '10D' WHERE UPDATE_CHECK IN (SELECT UPDATE_CHECK FROM ACCOUNT_EXT "
     "WHERE ACCOUNTID = 6 AND ACCOUNT_EXT_SPEC_ID IN (999))",
     false},
    {"extension replace", "DELETE FROM ACCOUNT_EXT WHERE ACCOUNTID = 6 AND ACCOUNT_EXT_SPEC_ID IN (999)", false},
    {"tracking row", "Select * from TABLE_COL_INFO Where TABLE_NAME = 'PROD' And UPDATE_CHECK = 'X'; ", false},
    {"search text exists",
     "SELECT COUNT(ACCOUNTID) AS IDNUM FROM SEARCH_INFO WHERE ACCOUNTID = 6 AND DEAL_ID = 7 ", false},
    {"search text update",
     "update SEARCH_INFO  set [FTS_INFO] = 'a', [UPDATE_DT] = 'b' where ACCOUNTID = 6 and DEAL_ID = 7", false},
    {"transaction read back",
     "select D.*,A.ACCOUNT_NAME,P.PROD_NAME, P.DIVIDENDS,AE.ACCOUNT_NAME as ACCOUNT_RELA_NAME,MM.VAL1_DESC as "
     "MONEY_TYPE_NAME,MD.VAL1_DESC as DEAL_TYPE_NAME,S.SUBJECT_NAME as SUBJECTS_NAME from DEAL D left outer join "
     "ACCOUNTINFO A on  D.ACCOUNTID=A.ACCOUNTID left outer join PROD P on D.PRODID=P.PRODID left outer join "
     "ACCOUNTINFO AE on D.ACCOUNT_REAL=AE.ACCOUNTID left outer join MONEY_DICT MM on D.MONEY_TYPE=MM.VAL1 and "
     "MM.COL_NAME='MONEY_TYPE' and MM.TABLE_NAME='SYS' left outer join MONEY_DICT MD on D.DEAL_TYPE=MD.VAL1 and "
     "MD.COL_NAME='DEAL_TYPE' and MD.TABLE_NAME='DEAL' left outer join SUBJECT S on D.SUBJECTS=S.SUBJECT_ID "
     "WHERE D.DEAL_ID=7",
     false},
    {"transaction extensions", "select * from DEAL_EXT where DEAL_ID=7", false},
    {"relations of a transaction", "SELECT * FROM DEAL_RELA WHERE DEAL_ID=7", false},
    {"relations to a transaction", "SELECT * FROM DEAL_RELA WHERE OBJ_ID=7 AND OBJ_TYPE='DEAL'", false},
    {"parent relation exists",
     "SELECT COUNT(*) AS RELA_COUNT FROM ACCOUNT_RELA WHERE ACCOUNT_REAL_SPEC_ID = 1 AND ACCOUNTID_A = 6", false},
    {"parent account", "SELECT ACCOUNTID_B FROM ACCOUNT_RELA WHERE ACCOUNTID_A=6 AND ACCOUNT_REAL_SPEC_ID=1", false},
    {"duplicate person",
     "SELECT COUNT(CONTRACT_ID) AS IDNUM FROM CONTRACTINFO WHERE CONTRACT_NAME = '张三' AND CONTRACT_TYPE = 'HOME'",
     false},
    {"new person id", "select ifnull(max(CONTRACT_ID), 0) as MaxID from CONTRACTINFO", false},
    {"new product id", "select ifnull(max(PRODID), 0) as MaxID from PROD", false},
    {"holding of a trade",
     "SELECT * FROM PROD WHERE PROD_SPEC_ID = 13 AND ACCOUNTID = 6 AND PROD_CODE = '600000' ", false,
     "(ACCOUNTID=? AND PROD_SPEC_ID=? AND PROD_CODE=?)"},
    {"trades of a holding",
     "SELECT A.PRODID, A.DEAL_TYPE, A.AMOUNT, A.FEE, A.INVEST FROM DEAL A INNER JOIN PROD P ON "
     "(P.PRODID=A.PRODID AND P.ACCOUNTID=A.ACCOUNTID) WHERE P.PRODID = 3 ORDER BY A.DEAL_DATE, A.DEAL_ID",
     true, "(PRODID=? AND ACCOUNTID=?)"},
    {"product extensions", "select * from PROD_EXT where PRODID=3 ", false},
    {"product tracking", "SELECT UPDATE_CHECK FROM PROD WHERE PRODID=3", false},
    {"dictionary entry",
     "SELECT * FROM MONEY_DICT WHERE TABLE_NAME = 'SYS' AND COL_NAME = 'FUNCTION' AND VAL1 = '2' ", false},
    {"starting cash",
     "SELECT DEAL_ID, ACCOUNTID, DEAL_DATE, CASH     FROM DEAL WHERE ACCOUNTID = 6 "
     " AND DEAL_TYPE NOT IN('34','18','201','202')  AND DEAL_DATE<'2010-01-05' "
     "ORDER BY DEAL_DATE DESC, SEQ_NBR DESC LIMIT 1; ",
     true, "(ACCOUNTID=? AND DEAL_DATE<?)"},
    {"running cash",
     "SELECT DEAL_ID, CASH_CHANGE, (SELECT SUBJECT_TYPE FROM SUBJECT WHERE SUBJECT_ID  = A.SUBJECTS) AS "
     "SUBJECT_TYPE FROM DEAL A WHERE ACCOUNTID = 6  AND DEAL_TYPE NOT IN('34','18','201','202')  "
     "AND DEAL_DATE>='2010-01-05' ORDER BY DEAL_DATE, SEQ_NBR ",
     true, "(ACCOUNTID=? AND DEAL_DATE>?)"},
    {"cash update", "UPDATE DEAL SET CASH = 100.00 WHERE DEAL_ID = 7;", false},
    {"sum of an account's transactions",
     "select total(case when (DEAL_TYPE='50') then CASH_CHANGE end) as sumCash from DEAL where ACCOUNTID=6", false},
    {"product values of an account",
     "update prod set PRIZE=ifnull((select sum(CASH_CHANGE+ifnull(FEE,0)) from deal d  where prod.prodid=prodid "
     "and prod.accountid=accountid and deal_type in('43','44')  and not exists(select 1 from deal where "
     "d.prodid=prodid and d.accountid=accountid  and DEAL_TYPE IN('40','41','42','33','36') )),0) where "
     "accountid=6 ",
     false},
    {"latest rate",
     "SELECT RATE_VALUE FROM MONEY_RATE_HIS WHERE  MONEY_TYPE_1='USD'  AND MONEY_TYPE_2='RMB' "
     "ORDER BY RATE_HIS_DT DESC LIMIT 1",
     true, "(MONEY_TYPE_1=? AND MONEY_TYPE_2=?)"},
};

}  // namespace

TEST_F(TemplateTest, PerRowQueriesUseAnIndex)
{
    for (const PerRowQuery& query : kPerRowQueries) {
        std::string plan;
        // Joins the detail column of every plan step into one text so the checks below can search
        // it.
        for (const SqlRow& step : ledger.Rows(std::string("EXPLAIN QUERY PLAN ") + query.sql))
            plan += step.at("detail") + "\n";
        // A "SCAN TABLE" step means a full table scan. For correlated subqueries this also covers
        // the inner table, as its plan steps appear in the same output.
        EXPECT_EQ(plan.find("SCAN TABLE"), std::string::npos) << query.what << ":\n" << plan;
        if (query.uses) {
            // uses is compared with the parenthesised search terms of a "SEARCH ... USING INDEX"
            // step, so the index must cover those columns in that order.
            EXPECT_NE(plan.find(query.uses), std::string::npos) << query.what << ":\n" << plan;
        }
        if (query.orderFromIndex) {
            // A "TEMP B-TREE" step means a separate sort, so the ORDER BY did not come from index
            // order.
            EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << query.what << ":\n" << plan;
        }
    }
}
