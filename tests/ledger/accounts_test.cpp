/*
 * Tests the ledger's account functions against the SQLite book that AccountBookTest supplies. They
 * cover adding accounts with parent relations, extension values and search text, replacing
 * relations and extension values, and marking recalculation dates. Those dates only move earlier
 * until reset, and a TRecalcMarkDeferral scope can hold them back. Each test checks the outcome by
 * reading the book's tables through the fixture's ledger helpers. The failure cases show that a
 * refused statement gives result 1, with the statement's text in strSysError, while rows written
 * before it stay.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "ledger/accounts.h"
#include "tests/support/account_book.h"

namespace {

// In each test the fixture's book starts with a highest account id of 5, so the next new account
// takes 6.
class Accounts : public qvtest::AccountBookTest {
protected:
    // An ordinary account of `kind` as the account import fills it.
    static TAccountInfo NewAccount(std::int64_t kind, const std::string& name)
    {
        // Only kind, name and money type are set; AddAccountInfo writes the id it assigns back
        // into ACCOUNTID.
        TAccountInfo account;
        account.ACCOUNT_SPEC_ID = kind;
        account.ACCOUNT_NAME = name;
        account.MONEY_TYPE = "RMB";
        return account;
    }

    std::string RecalcDate(int account) const
    {
        // The result reads as empty when the account has no spec 999 row; if there were several
        // rows, group_concat would join their values with commas.
        return ledger.Scalar("SELECT group_concat(VAL) FROM ACCOUNT_EXT WHERE ACCOUNTID = " +
                             std::to_string(account) + " AND ACCOUNT_EXT_SPEC_ID = 999");
    }

    // Makes every insert into `table` fail.
    void Refuse(const std::string& table) const
    {
        // The trigger name carries the table name, so one test can refuse several tables;
        // RAISE(ABORT) makes each insert fail.
        ledger.Exec("CREATE TRIGGER refuse_" + table + " BEFORE INSERT ON " + table +
                    " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }
};

TEST_F(Accounts, FirstAccountOfAnEmptyBookIsStoredWithItsRelationValuesAndSearchText)
{
    // Emptying both tables makes the new account the first one. It gets id 1 and becomes its own
    // parent, because kind 27's default parent is account 1.
    ledger.Exec("DELETE FROM ACCOUNTINFO; DELETE FROM ACCOUNT_RELA;");
    TAccountInfo account = NewAccount(27, "O'Neil");
    account.ACCOUNT_DESC = "Savings";
    account.YEAR_RATE = 2.345;
    account.BALANCE = 12.5;
    account.LST_ACCOUNTEXTINFO.AddPair("62", "12");
    account.LST_ACCOUNTEXTINFO.AddPair("63", "月");

    TProcResultPtr result = AddAccountInfo(account);

    ASSERT_EQ(result->iResultId, 0) << result->strSysError;
    EXPECT_EQ(result->strResult, "成功");
    EXPECT_EQ(account.ACCOUNTID, 1);
    EXPECT_EQ(account.STATE, "10A");
    qvtest::SqlRow row = ledger.Row("ACCOUNTINFO", "ACCOUNTID = 1");
    EXPECT_EQ(row["SEQ_NBR"], "1");
    EXPECT_EQ(row["STATE"], "10A");
    EXPECT_EQ(row["ACCOUNT_NAME"], "O'Neil");
    // A rate of 2.345 is stored rounded to two places, as 2.35.
    EXPECT_EQ(row["YEAR_RATE"], "2.35");
    EXPECT_EQ(row["BALANCE"], "12.5");
    EXPECT_EQ(row["REG_DT"], "1900-01-01");
    EXPECT_EQ(ledger.Scalar("SELECT group_concat(ACCOUNT_EXT_SPEC_ID || '=' || VAL) FROM ACCOUNT_EXT "
                            "WHERE ACCOUNTID = 1"),
              "62=12,63=月");
    EXPECT_EQ(ledger.Count("ACCOUNT_RELA", "ACCOUNT_REAL_SPEC_ID = 1 AND ACCOUNTID_A = 1 AND ACCOUNTID_B = 1"), 1);
    // The search text is the description, then the name with its apostrophe turned into a space,
    // then a trailing space.
    EXPECT_EQ(ledger.Row("SEARCH_INFO", "ACCOUNTID = 1 AND DEAL_ID = 0")["FTS_INFO"], "Savings O Neil ");
}

TEST_F(Accounts, NextAccountTakesMaximumPlusOneAndKeepsGivenStateAndOrder)
{
    TAccountInfo account = NewAccount(5, "Cash");
    account.STATE = "10X";
    account.SEQ_NBR = 40;
    // With RECORD_SOURCE -1 no parent relation is written, whereas the same kind 5 with default
    // fields gets one in the failure test below.
    account.RECORD_SOURCE = -1;

    ASSERT_EQ(AddAccountInfo(account)->iResultId, 0);

    EXPECT_EQ(account.ACCOUNTID, 6);
    qvtest::SqlRow row = ledger.Row("ACCOUNTINFO", "ACCOUNTID = 6");
    EXPECT_EQ(row["STATE"], "10X");
    EXPECT_EQ(row["SEQ_NBR"], "40");
    EXPECT_EQ(ledger.Count("ACCOUNT_RELA", "ACCOUNTID_A = 6"), 0);
}

TEST_F(Accounts, AccountWithoutParentHangsBelowTheTopAccountOfItsKind)
{
    struct Case {
        std::int32_t kind;
        std::int32_t parent;
    };
    // Each kind maps to its default top account, and an add without UP_ACCOUNTID stores that
    // account as the parent. The first account added here gets id 6 and later serves as the
    // child's parent.
    for (Case c : {Case{27, 1}, Case{15, 2}, Case{20, 3}, Case{40, 4}, Case{502, 5}, Case{37, 1}, Case{8, 1}}) {
        EXPECT_EQ(DefaultParentAccountId(c.kind), c.parent) << "kind " << c.kind;
        TAccountInfo account = NewAccount(c.kind, "k" + std::to_string(c.kind));
        ASSERT_EQ(AddAccountInfo(account)->iResultId, 0);
        EXPECT_EQ(GetParentAccountId(account.ACCOUNTID), c.parent) << "kind " << c.kind;
    }
    TAccountInfo child = NewAccount(35, "Card in USD");
    child.UP_ACCOUNTID = 6;
    ASSERT_EQ(AddAccountInfo(child)->iResultId, 0);
    EXPECT_EQ(GetParentAccountId(child.ACCOUNTID), 6);
    // An account without a parent relation reads as -1.
    EXPECT_EQ(GetParentAccountId(999), -1);
}

TEST_F(Accounts, SecondParentRelationUpdatesTheFirstAndMarksItUpdated)
{
    // Stores parent 2 for account 10; the tracking row then links that relation to check key R10
    // so that its update can be seen.
    SaveAccountRela(1, 10, 2, 13);
    ledger.Exec("UPDATE ACCOUNT_RELA SET UPDATE_CHECK = 'R10' WHERE ACCOUNTID_A = 10;"
                "INSERT INTO TABLE_COL_INFO (TABLE_NAME, UPDATE_CHECK, KEY_ID, UPDATE_STATE, COL_VERSION)"
                " VALUES ('ACCOUNT_RELA', 'R10', 'k', '10A', 'v');");

    // A second parent relation for the same account replaces the row instead of adding one, and
    // its tracking row moves from 10A to 10U.
    SaveAccountRela(1, 10, 3, 13);

    EXPECT_EQ(ledger.Count("ACCOUNT_RELA", "ACCOUNTID_A = 10"), 1);
    EXPECT_EQ(GetParentAccountId(10), 3);
    EXPECT_EQ(ledger.Row("TABLE_COL_INFO", "UPDATE_CHECK = 'R10'")["UPDATE_STATE"], "10U");
    EXPECT_TRUE(AccountRelaExists(1, 10));

    // A parent of 0 is taken from the last argument's default: kind 502 gives account 5.
    SaveAccountRela(1, 10, 0, 502);
    EXPECT_EQ(GetParentAccountId(10), 5);

    // Other relation kinds are added as given, beside the parent relation.
    SaveAccountRela(7, 10, 0, 502);
    EXPECT_EQ(ledger.Count("ACCOUNT_RELA", "ACCOUNTID_A = 10"), 2);
    EXPECT_EQ(ledger.Count("ACCOUNT_RELA", "ACCOUNT_REAL_SPEC_ID = 7 AND ACCOUNTID_B = 0"), 1);
    EXPECT_FALSE(AccountRelaExists(1, 11));
}

TEST_F(Accounts, RecalculationDateOnlyMovesEarlierUntilReset)
{
    ledger.Exec("INSERT INTO ACCOUNT_EXT (ACCOUNTID, ACCOUNT_EXT_SPEC_ID, VAL) VALUES (3, 62, '12');");
    struct Step {
        const char* mark;  // nullptr: reset
        const char* stored;
    };
    // Trace: the first mark stores 2010-03-05. A later date is ignored, and an earlier one
    // replaces it. Reset writes 0000-00-00, after which even a later date is taken.
    for (Step step : {Step{"2010-03-05", "2010-03-05"}, Step{"2010-05-01", "2010-03-05"},
                      Step{"2009-12-31", "2009-12-31"}, Step{nullptr, "0000-00-00"},
                      Step{"2011-01-01", "2011-01-01"}}) {
        EXPECT_TRUE(step.mark ? MarkAccountRecalcDate(3, step.mark) : ResetAccountRecalcDate(3));
        EXPECT_EQ(RecalcDate(3), step.stored) << (step.mark ? step.mark : "reset");
    }
    std::string value;
    // An existing value reads back as stored, while a missing spec clears the out value to empty
    // rather than leaving the earlier 12.
    GetAccountExtVal(value, 3, 62);
    EXPECT_EQ(value, "12");
    GetAccountExtVal(value, 3, 61);
    EXPECT_EQ(value, "");
}

// Held back, the dates end as marking one by one leaves them, and the accounts' rows
// stand in the order of their last move (the order in which they are recomputed).
TEST_F(Accounts, HeldBackRecalculationDatesAreSavedOnceInTheOrderTheyLastMoved)
{
    // Written before the scope, so inside the scope account 5 still reads this date.
    MarkAccountRecalcDate(5, "2010-06-01");
    {
        // While this object lives, marks are held and the table keeps its earlier values; they are
        // written when it is destroyed at the closing brace.
        TRecalcMarkDeferral marks;
        EXPECT_TRUE(MarkAccountRecalcDate(4, "2010-03-05"));
        EXPECT_TRUE(MarkAccountRecalcDate(5, "2010-02-01"));
        EXPECT_TRUE(MarkAccountRecalcDate(3, "2010-04-01"));
        EXPECT_TRUE(MarkAccountRecalcDate(4, "2010-01-01"));
        EXPECT_TRUE(MarkAccountRecalcDate(5, "2010-09-09"));  // later: no move
        EXPECT_EQ(RecalcDate(4), "");
        EXPECT_EQ(RecalcDate(5), "2010-06-01");
    }
    EXPECT_EQ(RecalcDate(3), "2010-04-01");
    EXPECT_EQ(RecalcDate(4), "2010-01-01");
    EXPECT_EQ(RecalcDate(5), "2010-02-01");
    // The last moves are 5 to 2010-02-01, then 3, then 4 to 2010-01-01. Account 5's 2010-09-09
    // mark moved nothing, so the rowid order is 5, 3, 4.
    EXPECT_EQ(ledger.Scalar("SELECT group_concat(ACCOUNTID) FROM (SELECT ACCOUNTID FROM ACCOUNT_EXT WHERE "
                            "ACCOUNT_EXT_SPEC_ID = 999 ORDER BY rowid)"),
              "5,3,4");
}

TEST_F(Accounts, SavingExtensionValuesReplacesThemAndMarksTheOldOnesRemoved)
{
    ledger.Exec("INSERT INTO ACCOUNT_EXT (ACCOUNTID, ACCOUNT_EXT_SPEC_ID, VAL, UPDATE_CHECK) VALUES"
                " (3, 1, 'old', 'E1'), (3, 2, 'kept', 'E2'), (4, 1, 'other', 'E3');"
                "INSERT INTO TABLE_COL_INFO (TABLE_NAME, UPDATE_CHECK, UPDATE_STATE) VALUES"
                " ('ACCOUNT_EXT', 'E1', '10A'), ('ACCOUNT_EXT', 'E2', '10A'), ('ACCOUNT_EXT', 'E3', '10A');");
    TAccountInfo account;
    account.ACCOUNTID = 3;
    account.LST_ACCOUNTEXTINFO.AddPair("1", "O'Neil");

    // Only spec 1 of account 3 is given, so spec 2 and account 4's row stay as they are.
    ASSERT_EQ(SaveAccountExtInfo(account)->iResultId, 0);

    EXPECT_EQ(ledger.Scalar("SELECT group_concat(ACCOUNTID || ':' || ACCOUNT_EXT_SPEC_ID || '=' || VAL) "
                            "FROM (SELECT * FROM ACCOUNT_EXT ORDER BY ACCOUNTID, ACCOUNT_EXT_SPEC_ID)"),
              "3:1=O'Neil,3:2=kept,4:1=other");
    // The replaced value's tracking row turns 10D and the others keep 10A.
    EXPECT_EQ(ledger.Scalar("SELECT group_concat(UPDATE_CHECK || UPDATE_STATE) FROM "
                            "(SELECT * FROM TABLE_COL_INFO ORDER BY UPDATE_CHECK)"),
              "E110D,E210A,E310A");
}

TEST_F(Accounts, ANameThatIsNotANumberFailsTheSaveBeforeItWrites)
{
    TAccountInfo account = NewAccount(5, "Wallet");
    account.LST_ACCOUNTEXTINFO.AddPair("62", "12");
    // An extension spec name that is not a number must fail the whole save before any insert, so
    // no account or extension row is added.
    account.LST_ACCOUNTEXTINFO.AddPair("1, 'x'); DELETE FROM ACCOUNTINFO; --", "y");

    TProcResultPtr result = AddAccountInfo(account);

    EXPECT_EQ(result->iResultId, 1);
    EXPECT_EQ(result->strResult, "失败");
    EXPECT_EQ(ledger.Count("ACCOUNTINFO"), 6);
    EXPECT_EQ(ledger.Count("ACCOUNT_EXT"), 0);

    TAccountInfo values;
    values.ACCOUNTID = 1;
    // SaveAccountExtInfo applies the same check, and account 1's existing row survives.
    values.LST_ACCOUNTEXTINFO.AddPair("0) OR (1=1", "y");
    ledger.Exec("INSERT INTO ACCOUNT_EXT (ACCOUNTID, ACCOUNT_EXT_SPEC_ID, VAL) VALUES (1, 5, 'kept');");
    EXPECT_EQ(SaveAccountExtInfo(values)->iResultId, 1);
    EXPECT_EQ(ledger.Count("ACCOUNT_EXT", "ACCOUNTID = 1"), 1);
}

TEST_F(Accounts, AStatementThatDoesNotRunIsReportedAsFailureAndEarlierRowsStay)
{
    struct Case {
        const char* refused;
        long long accountRows;  // the template holds 5
        long long relations;
    };
    // Each case refuses one table in a fresh book. Rows are written in the order account,
    // relation, extension, and earlier rows stay: refusing ACCOUNT_EXT still leaves the new
    // account and its relation.
    for (Case c : {Case{"ACCOUNTINFO", 5, 0}, Case{"ACCOUNT_RELA", 6, 0}, Case{"ACCOUNT_EXT", 6, 1}}) {
        qvtest::TempLedger book;
        SetAccountBook(book.Path(), "");
        book.Exec(std::string("CREATE TRIGGER refuse BEFORE INSERT ON ") + c.refused +
                  " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
        TAccountInfo account = NewAccount(5, "Wallet");
        account.LST_ACCOUNTEXTINFO.AddPair("62", "12");

        TProcResultPtr result = AddAccountInfo(account);

        EXPECT_EQ(result->iResultId, 1) << c.refused;
        EXPECT_EQ(result->strResult, "失败") << c.refused;
        EXPECT_NE(result->strSysError.find(std::string("INSERT INTO ") + c.refused), std::string::npos)
            << result->strSysError;
        EXPECT_EQ(book.Count("ACCOUNTINFO"), c.accountRows) << c.refused;
        EXPECT_EQ(book.Count("ACCOUNT_RELA"), c.relations) << c.refused;
        // Ends this book's use before the next case switches to another book.
        Vexdb().Close();
    }
    // Points the functions back at the fixture's book for the checks below.
    SetAccountBook(ledger.Path(), "");

    Refuse("ACCOUNT_EXT");
    // A refused extension insert makes the mark return false, while a refused relation insert
    // makes SaveAccountRela throw std::runtime_error.
    EXPECT_FALSE(MarkAccountRecalcDate(2, "2010-01-01"));
    Refuse("ACCOUNT_RELA");
    EXPECT_THROW(SaveAccountRela(1, 9, 1, 5), std::runtime_error);
}

TEST_F(Accounts, ReadsOfMaximumAndBalance)
{
    ledger.Exec("UPDATE ACCOUNTINFO SET BALANCE = 1234.56 WHERE ACCOUNTID = 2");
    EXPECT_DOUBLE_EQ(GetAccountBalance(2), 1234.56);
    // A missing account reads as a zero balance, and GetMaxId over an empty table gives 0.
    EXPECT_DOUBLE_EQ(GetAccountBalance(99), 0);
    EXPECT_EQ(GetMaxId("ACCOUNTINFO", "ACCOUNTID"), 5);
    EXPECT_EQ(GetMaxId("CONTRACTINFO", "CONTRACT_ID"), 0);
    // A table name that is not a plain identifier is rejected with std::invalid_argument.
    EXPECT_THROW(GetMaxId("ACCOUNTINFO; DROP TABLE DEAL", "ACCOUNTID"), std::invalid_argument);
}

}  // namespace
