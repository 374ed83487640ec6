// The binding to Korvex: loading messages and the result packet built from what the
// staged libKorvex.so delivers for a real ledger.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

#include "healthindex/daily_log.h"
#include "healthindex/korvex_binding.h"
#include "platform/korvex/korvex.h"
#include "test_support.h"

namespace {

// Runs LoadKorvexProc and returns its exception text, or "loaded" when it succeeds; the handle and
// proc it fills are discarded.
std::string LoadError(const std::string& path, const std::string& function)
{
    void* handle = nullptr;
    void* proc = nullptr;
    try {
        LoadKorvexProc(path, handle, function, proc);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "loaded";
}

class KorvexBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Relative library paths such as ./Bin/libKorvex.so are resolved against the working
        // folder, so every test here runs from the product folder.
        ASSERT_EQ(::chdir(QV_PRODUCT_DIR), 0);
        // The library is also opened directly so that the test can call proSetLedger and point it
        // at a fresh ledger.
        korvex_ = ::dlopen(QV_PRODUCT_DIR "/Bin/libKorvex.so", RTLD_NOW);
        ASSERT_NE(korvex_, nullptr) << ::dlerror();
        setLedger_ = reinterpret_cast<KorvexSetLedgerProc>(::dlsym(korvex_, "proSetLedger"));
        ledger_ = temp_.Path() + "book.zrm";
        // One row with a value of each storage class and one row of NULLs exercise the type
        // mapping and NULL handling.
        ExecOnLedger(ledger_, "CREATE TABLE T (I INTEGER, R REAL, S VARCHAR(20), B BLOB);"
                              "INSERT INTO T VALUES (7, 2.5, '诊断', x'00ff'), (NULL, NULL, NULL, NULL);");
        char error[256] = "";
        // A zero return means the ledger is attached; otherwise the buffer receives the message.
        ASSERT_EQ(setLedger_(ledger_.c_str(), "", error, sizeof error), 0) << error;
    }

    void TearDown() override
    {
        // Null arguments detach the ledger before the binding releases the library and the handle
        // is closed.
        setLedger_(nullptr, nullptr, nullptr, 0);
        ReleaseKorvex();
        ::dlclose(korvex_);
    }

    TempFolder temp_;
    std::string ledger_;
    void* korvex_ = nullptr;
    KorvexSetLedgerProc setLedger_ = nullptr;
};

}  // namespace

TEST_F(KorvexBindingTest, MessagesNameThePathLastTried)
{
    // A missing library is reported as the program folder joined with the relative path, while a
    // missing function names only the relative path.
    EXPECT_EQ(LoadError("./Bin/libAbsent.so", "proSelectSql"),
              ProgramFolder() + "./Bin/libAbsent.so not found in path");
    EXPECT_EQ(LoadError("./Bin/libKorvex.so", "proMissing"), "./Bin/libKorvex.so missing function proMissing");
    EXPECT_EQ(LoadError("./Bin/libKorvex.so", "proExecSql"), "loaded");
}

TEST_F(KorvexBindingTest, PacketCarriesColumnsTypesAndValues)
{
    // The count column N is an expression rather than a table column, yet it must still come back
    // typed as Int64.
    DataSet packet = KorvexSelectSql("SELECT I, R, S, B, (SELECT COUNT(*) FROM T) AS N FROM T ORDER BY rowid");
    ASSERT_EQ(packet.FieldCount(), 5);
    const FieldType expected[] = {FieldType::Int64, FieldType::Double, FieldType::Text, FieldType::Blob,
                                  FieldType::Int64};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(packet.FieldAt(i).type, expected[i]) << packet.FieldAt(i).name;
    ASSERT_EQ(packet.RecordCount(), 2);
    // Field lookup ignores case: "i" finds column I.
    EXPECT_EQ(packet.AsLargeInt("i"), 7);
    EXPECT_EQ(packet.AsFloat("R"), 2.5);
    EXPECT_EQ(packet.AsString("S"), "诊断");
    EXPECT_EQ(packet.Value("B").AsBlob(), (Blob{0x00, 0xff}));
    EXPECT_EQ(packet.AsLargeInt("N"), 2);
    // Next moves to the second row, where every table column is NULL.
    packet.Next();
    for (const char* column : {"I", "R", "S", "B"})
        EXPECT_TRUE(packet.IsNull(column)) << column;

    DataSet empty = KorvexSelectSql("SELECT S FROM T WHERE 0");
    EXPECT_EQ(empty.FieldCount(), 1);
    // A query that returns no rows still reports its columns.
    EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(KorvexBindingTest, FailingStatementsThrowTheLedgersMessage)
{
    EXPECT_THROW(
        {
            try {
                KorvexSelectSql("SELECT absent FROM T");
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "no such column: absent");
                // Rethrowing lets EXPECT_THROW check the exception type after the message has been
                // checked.
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(KorvexExecSql("INSERT INTO Absent VALUES (1)"), std::runtime_error);
    KorvexExecSql("SELECT * FROM T");  // a query is accepted and its rows dropped

    // Once the ledger is detached, any statement must throw.
    setLedger_(nullptr, nullptr, nullptr, 0);
    EXPECT_THROW(KorvexExecSql("SELECT 1"), std::runtime_error);
}

// A database keyed by SQLCipher 3.4.1, the library of earlier builds, opens with its key
// (and not without it); the key is handed over through sqlite3_key.
TEST_F(KorvexBindingTest, ALedgerKeyedByTheEarlierLibraryOpensWithItsKey)
{
    const std::string keyed = temp_.Path() + "keyed.zrm";
    std::filesystem::copy_file(QV_SOURCE_DIR "/tests/storage/data/sqlcipher3-config.cfg", keyed);
    char error[256] = "";
    // Without its key the ledger fails to open, and the call returns nonzero.
    EXPECT_NE(setLedger_(keyed.c_str(), "", error, sizeof error), 0);
    ASSERT_EQ(setLedger_(keyed.c_str(), "c4e07b1f93d25a68e0f4b7c2915d3a8f", error, sizeof error), 0) << error;
    DataSet rows = KorvexSelectSql("SELECT VAL2 FROM MONEY_DICT WHERE COL_NAME = 'LAST_ACCOUNT_BOOK'");
    ASSERT_EQ(rows.RecordCount(), 1);
    EXPECT_EQ(rows.AsString("VAL2"), "账簿口令 it's");
}
