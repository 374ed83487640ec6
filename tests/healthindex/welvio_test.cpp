// The health-index library as a host sees it: libWelvio.so loaded with dlopen, running
// its statements on a real ledger through the staged libKorvex.so.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "healthindex/daily_log.h"
#include "healthindex/welvio.h"
#include "platform/korvex/korvex.h"
#include "test_support.h"

namespace {

// Selects every health-index row in insertion order, using the same conditions as the library's
// statements.
const char* const kHealthRows =
    "SELECT COL_DESC, VAL1_DESC FROM MONEY_DICT WHERE TABLE_NAME = 'SYS' AND "
    "COL_NAME = 'DIAGNOSE_CENTER' AND VAL1 = 'HEALTH_INDEX' ORDER BY rowid";

class WelvioTest : public ::testing::Test {
protected:
    // The suite loads both libraries once; proSetLedger from the Korvex handle chooses the ledger
    // that Welvio's calls then run on.
    static void SetUpTestSuite()
    {
        // Welvio looks for ./Bin/libKorvex.so under the working folder first.
        ASSERT_EQ(::chdir(QV_PRODUCT_DIR), 0);
        korvex_ = ::dlopen(QV_PRODUCT_DIR "/Bin/libKorvex.so", RTLD_NOW);
        ASSERT_NE(korvex_, nullptr) << ::dlerror();
        welvio_ = ::dlopen(QV_PRODUCT_DIR "/Bin/libWelvio.so", RTLD_NOW);
        ASSERT_NE(welvio_, nullptr) << ::dlerror();
        setLedger_ = reinterpret_cast<KorvexSetLedgerProc>(::dlsym(korvex_, "proSetLedger"));
        get_ = reinterpret_cast<GetHealthIndexProc>(::dlsym(welvio_, "GetHealthIndex"));
        save_ = reinterpret_cast<SaveHealthIndexProc>(::dlsym(welvio_, "SaveHealthIndex"));
        // All three entry points must resolve before any test calls through them.
        ASSERT_TRUE(setLedger_ && get_ && save_);
    }

    static void TearDownTestSuite()
    {
        ::dlclose(welvio_);
        ::dlclose(korvex_);
    }

    // Each test gets a new ledger with no health-index row; it is attached here and detached in
    // TearDown.
    void SetUp() override
    {
        ledger_ = temp_.Path() + "book.zrm";
        CreateLedger(ledger_);
        char error[256] = "";
        ASSERT_EQ(setLedger_(ledger_.c_str(), "", error, sizeof error), 0) << error;
    }

    void TearDown() override { setLedger_(nullptr, nullptr, nullptr, 0); }

    // The raw result pointer is wrapped at once in TProcResultPtr, which then owns it.
    TProcResultPtr Get(std::int32_t& index) { return TProcResultPtr(get_(&index)); }
    TProcResultPtr Save(std::int32_t index) { return TProcResultPtr(save_(index)); }

    void ExpectSuccess(const TProcResultPtr& result)
    {
        ASSERT_TRUE(result);
        // On failure strSysError is printed to show the cause.
        EXPECT_EQ(result->iResultId, 0) << result->strSysError;
        EXPECT_EQ(result->strResult, "成功");
    }

    // Reads the index expecting success.
    std::int32_t ReadIndex()
    {
        // A value that no test stores, so an output left unchanged shows up as a mismatch.
        std::int32_t index = 12345;
        ExpectSuccess(Get(index));
        return index;
    }

    TempFolder temp_;
    std::string ledger_;

    static void* korvex_;
    static void* welvio_;
    static KorvexSetLedgerProc setLedger_;
    static GetHealthIndexProc get_;
    static SaveHealthIndexProc save_;
};

void* WelvioTest::korvex_ = nullptr;
void* WelvioTest::welvio_ = nullptr;
KorvexSetLedgerProc WelvioTest::setLedger_ = nullptr;
GetHealthIndexProc WelvioTest::get_ = nullptr;
SaveHealthIndexProc WelvioTest::save_ = nullptr;

using Rows = std::vector<std::vector<std::string>>;

// Today's daily log of this test program and the size it has now.
std::string TodaysLogOfThisProgram()
{
    // The log file that a failing call in this process is expected to append to, found by the same
    // folder and day-name rules.
    std::tm now{};
    std::time_t t = std::time(nullptr);
    localtime_r(&t, &now);
    return DailyLogFolder(ProgramFolder()) + DailyLogFileName(now);
}

std::vector<std::string> LinesAddedTo(const std::string& path, size_t oldSize)
{
    std::string content = ReadFile(path);
    // Only the bytes past oldSize are split, so entries written by earlier tests are ignored.
    return SplitCrLfLines(content.size() > oldSize ? content.substr(oldSize) : "");
}

}  // namespace

TEST_F(WelvioTest, LoadingSetsTheDateSeparator)
{
    // Loading libWelvio.so sets this variable in the process environment.
    const char* separator = std::getenv(kDateSeparatorVariable);
    ASSERT_NE(separator, nullptr);
    EXPECT_STREQ(separator, "-");
}

TEST_F(WelvioTest, WithoutRowReadsZeroAndSaveInsertsTheRow)
{
    // With no row the read succeeds and gives 0.
    EXPECT_EQ(ReadIndex(), 0);
    ExpectSuccess(Save(12));
    // The insert also sets COL_DESC to the fixed description shown.
    EXPECT_EQ(QueryLedger(ledger_, kHealthRows), (Rows{{"诊断中心", "12"}}));
    EXPECT_EQ(ReadIndex(), 12);
}

TEST_F(WelvioTest, NegativeIndexIsStoredAsTextAndReadBack)
{
    ExpectSuccess(Save(-5));
    // Saving twice leaves one row: the second save updates the existing row instead of inserting
    // another.
    ExpectSuccess(Save(-5));
    EXPECT_EQ(QueryLedger(ledger_, kHealthRows), (Rows{{"诊断中心", "-5"}}));
    EXPECT_EQ(ReadIndex(), -5);
}

TEST_F(WelvioTest, StoredTextsReadAsTheirLeadingNumberOrZero)
{
    const struct {
        const char* stored;  // SQL literal
        std::int32_t index;
    } cases[] = {{"NULL", 0}, {"'abc'", 0}, {"'12abc'", 12}, {"'2147483647'", 2147483647}};
    for (const auto& c : cases) {
        // The table is cleared first so that each case has exactly one row.
        ExecOnLedger(ledger_, std::string("DELETE FROM MONEY_DICT; "
                                          "INSERT INTO MONEY_DICT (TABLE_NAME, COL_NAME, VAL1, VAL1_DESC) "
                                          "VALUES ('SYS', 'DIAGNOSE_CENTER', 'HEALTH_INDEX', ") +
                                  c.stored + ")");
        EXPECT_EQ(ReadIndex(), c.index) << c.stored;
    }
}

TEST_F(WelvioTest, StoredNumberBeyondTheIndexRangeIsAFailure)
{
    ExecOnLedger(ledger_, "INSERT INTO MONEY_DICT (TABLE_NAME, COL_NAME, VAL1, VAL1_DESC) "
                          "VALUES ('SYS', 'DIAGNOSE_CENTER', 'HEALTH_INDEX', '9999999999')");
    std::int32_t index = 5;
    TProcResultPtr result = Get(index);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->iResultId, 1);
    // The stored number exceeds int32, so the call fails, the output keeps its 5, and the message
    // names the number.
    EXPECT_EQ(result->strSysError,
              std::string(kTextCallFailed) + "\rhealth index 9999999999 is out of range");
    EXPECT_EQ(index, 5);
}

TEST_F(WelvioTest, TwoMatchingRowsAreBothUpdatedAndTheFirstIsRead)
{
    ExecOnLedger(ledger_, "INSERT INTO MONEY_DICT (TABLE_NAME, COL_NAME, VAL1, VAL1_DESC) VALUES "
                          "('SYS', 'DIAGNOSE_CENTER', 'HEALTH_INDEX', '3'), "
                          "('SYS', 'DIAGNOSE_CENTER', 'HEALTH_INDEX', '4')");
    // With two matching rows, the value of the first inserted row, 3, is read.
    EXPECT_EQ(ReadIndex(), 3);
    // The update's conditions match both rows, so both become 40.
    ExpectSuccess(Save(40));
    const Rows rows = QueryLedger(ledger_, kHealthRows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], "40");
    EXPECT_EQ(rows[1][1], "40");
    EXPECT_EQ(ReadIndex(), 40);
}

TEST_F(WelvioTest, FailingQueryGivesFailureResultAndLogsStatementAndAccount)
{
    // Dropping the table makes the count query fail.
    ExecOnLedger(ledger_, "DROP TABLE MONEY_DICT");
    const std::string log = TodaysLogOfThisProgram();
    // The log size before the call, so that only this call's lines are checked.
    const size_t oldSize = ReadFile(log).size();

    std::int32_t index = 33;
    TProcResultPtr result = Get(index);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->iResultId, 1);
    EXPECT_EQ(result->strResult, "失败");
    EXPECT_EQ(result->strSysError, std::string(kTextCallFailed) + "\rno such table: MONEY_DICT");
    EXPECT_EQ(index, 33);

    const auto lines = LinesAddedTo(log, oldSize);
    // Five lines: separator, the failed statement, separator, then the failure account split at
    // its CR into the fixed text and the ledger's message.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "SELECT COUNT(TABLE_NAME) AS IDNUM FROM MONEY_DICT  WHERE TABLE_NAME = 'SYS'  "
                        "AND COL_NAME = 'DIAGNOSE_CENTER' AND VAL1='HEALTH_INDEX' ");
    EXPECT_EQ(lines[3], kTextCallFailed);
    EXPECT_EQ(lines[4], "no such table: MONEY_DICT");
}

TEST_F(WelvioTest, FailingWriteLogsTheStatementItRan)
{
    // One case blocks updates while a row exists, and the other blocks inserts when there is none,
    // so both write paths of a save are made to fail.
    const struct {
        const char* setup;
        const char* loggedStatement;
    } cases[] = {
        {"INSERT INTO MONEY_DICT (TABLE_NAME, COL_NAME, VAL1, VAL1_DESC) "
         "VALUES ('SYS', 'DIAGNOSE_CENTER', 'HEALTH_INDEX', '8');"
         "CREATE TRIGGER frozen BEFORE UPDATE ON MONEY_DICT "
         "BEGIN SELECT RAISE(ABORT, 'dictionary is frozen'); END;",
         "update MONEY_DICT  set [VAL1_DESC] = '9'  WHERE TABLE_NAME = 'SYS'  "
         "AND COL_NAME = 'DIAGNOSE_CENTER' AND VAL1='HEALTH_INDEX' "},
        {"CREATE TRIGGER frozen BEFORE INSERT ON MONEY_DICT "
         "BEGIN SELECT RAISE(ABORT, 'dictionary is frozen'); END;",
         "insert into MONEY_DICT(TABLE_NAME, COL_NAME, COL_DESC, VAL1, VAL1_DESC) values  "
         "('SYS', 'DIAGNOSE_CENTER', '诊断中心', 'HEALTH_INDEX', '9')"},
    };
    for (const auto& c : cases) {
        // Dropping the trigger and the rows resets the ledger between cases.
        ExecOnLedger(ledger_, "DROP TRIGGER IF EXISTS frozen; DELETE FROM MONEY_DICT;");
        ExecOnLedger(ledger_, c.setup);
        const Rows before = QueryLedger(ledger_, kHealthRows);
        const std::string log = TodaysLogOfThisProgram();
        const size_t oldSize = ReadFile(log).size();

        TProcResultPtr result = Save(9);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->iResultId, 1);
        EXPECT_EQ(result->strSysError, std::string(kTextCallFailed) + "\rdictionary is frozen");
        // The ledger rows are unchanged after the failed save.
        EXPECT_EQ(QueryLedger(ledger_, kHealthRows), before);

        const auto lines = LinesAddedTo(log, oldSize);
        ASSERT_EQ(lines.size(), 5u);
        // The logged statement carries the value 9 being saved.
        EXPECT_EQ(lines[1], c.loggedStatement);
    }
}
