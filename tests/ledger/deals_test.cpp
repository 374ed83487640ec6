/*
 * Tests AddDealInfo, GetDealById and AddDealRela against a ledger that holds one account, 10,
 * created in SetUp. The Deal helper builds each transaction, AddDealInfo writes it, and the tests
 * read the DEAL, DEAL_EXT, SUBJECT_USED, SEARCH_INFO and account extension rows back. Several
 * tests add triggers that abort one kind of write, to show which failures make the result a
 * failure and which leave it a success.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ledger/accounts.h"
#include "ledger/deals.h"
#include "tests/support/account_book.h"

namespace {

class Deals : public qvtest::AccountBookTest {
protected:
    void SetUp() override
    {
        qvtest::AccountBookTest::SetUp();
        ledger.Exec("INSERT INTO ACCOUNTINFO (ACCOUNTID, ACCOUNT_SPEC_ID, ACCOUNT_NAME, MONEY_TYPE, STATE, BALANCE)"
                    " VALUES (10, 6, '工资卡', 'USD', '10A', 0);");
    }

    // Each transaction built here belongs to account 10 and has DEAL_TYPE "2". The cash change
    // defaults to 100.
    static TDeal Deal(const std::string& date, double cashChange = 100)
    {
        TDeal deal;
        deal.ACCOUNTID = 10;
        deal.DEAL_TYPE = "2";
        deal.DEAL_DATE = date;
        deal.CASH_CHANGE = cashChange;
        return deal;
    }

    std::string SeqOf(int dealId) const
    {
        // Returns the stored SEQ_NBR as text, which shows where a row sits in the ledger order.
        return ledger.Scalar("SELECT SEQ_NBR FROM DEAL WHERE DEAL_ID = " + std::to_string(dealId));
    }
};

TEST_F(Deals, FirstTransactionWritesItsRowExtensionsCategoryAndSearchText)
{
    TDeal deal = Deal("2010-3-5 08:30:00", 0.125);
    deal.MONEY_TYPE = "EUR";  // not written: the account's currency wins
    deal.PRICE = 10.125;
    deal.DEAL_DESC = "O'Neil 午餐";
    deal.SUBJECTS = 400701;
    deal.LST_DEALEXTINFO = {"17=WSXF", "18=0.00", "17=other", "25=it's"};

    TProcResultPtr result = AddDealInfo(deal);

    ASSERT_EQ(result->iResultId, 0) << result->strSysError;
    EXPECT_EQ(result->strResult, "成功");
    EXPECT_EQ(deal.DEAL_ID, 1);
    // The date is normalized on the object itself: "2010-3-5 08:30:00" becomes "2010-03-05" and
    // the time is dropped.
    EXPECT_EQ(deal.DEAL_DATE, "2010-03-05");
    qvtest::SqlRow row = ledger.Row("DEAL", "DEAL_ID = 1");
    // In an empty ledger the first transaction is numbered 999.
    EXPECT_EQ(row["SEQ_NBR"], "999");
    EXPECT_EQ(row["MONEY_TYPE"], "USD");
    // A cash change of 0.125 is stored rounded to two places as 0.13, while PRICE keeps all of
    // 10.125.
    EXPECT_EQ(row["CASH_CHANGE"], "0.13");
    EXPECT_EQ(row["PRICE"], "10.125");
    EXPECT_EQ(row["DEAL_DESC"], "O'Neil 午餐");
    EXPECT_EQ(row["DEAL_DATE"], "2010-03-05");
    EXPECT_EQ(row["STATE"], "");
    // STATE_DATE was never set on the deal, so it is stored as the default date.
    EXPECT_EQ(row["STATE_DATE"], "1900-01-01");

    // A name given twice writes the value of its first line twice.
    std::vector<qvtest::SqlRow> ext = ledger.Rows("SELECT DEAL_SPEC_ID, VAL FROM DEAL_EXT WHERE DEAL_ID = 1 ORDER BY rowid");
    ASSERT_EQ(ext.size(), 4u);
    EXPECT_EQ(ext[0]["VAL"], "WSXF");
    EXPECT_EQ(ext[1]["VAL"], "0.00");
    EXPECT_EQ(ext[2]["DEAL_SPEC_ID"], "17");
    EXPECT_EQ(ext[2]["VAL"], "WSXF");
    EXPECT_EQ(ext[3]["VAL"], "it's");

    EXPECT_EQ(ledger.Count("SUBJECT_USED", "OBJ_TYPE = 'DEAL' AND OBJ_ID = 1 AND SUBJECT_ID = 400701"), 1);
    std::string recalcDate;
    // Adding a transaction also records its date in the account's kExtRecalcDate extension.
    GetAccountExtVal(recalcDate, 10, kExtRecalcDate);
    EXPECT_EQ(recalcDate, "2010-03-05");
    // The search row carries the description text, so a LIKE match on part of a name finds it.
    EXPECT_EQ(ledger.Count("SEARCH_INFO", "ACCOUNTID = 10 AND DEAL_ID = 1 AND FTS_INFO LIKE '%Neil%'"), 1);
}

TEST_F(Deals, NoCategoryWritesNoCategoryUseAndAMissingAccountGivesNoCurrency)
{
    TDeal deal = Deal("2010-01-01");
    // Account 77 does not exist. The insert still succeeds, but there is no currency to copy, so
    // MONEY_TYPE stays NULL.
    deal.ACCOUNTID = 77;
    ASSERT_EQ(AddDealInfo(deal)->iResultId, 0);
    // SUBJECTS was never set, so no category use row is written.
    EXPECT_EQ(ledger.Count("SUBJECT_USED"), 0);
    EXPECT_EQ(ledger.Count("DEAL", "DEAL_ID = 1 AND MONEY_TYPE IS NULL"), 1);
}

TEST_F(Deals, NewTransactionsTakeTheirPlaceInTheLedgerOrder)
{
    struct Case {
        const char* date;
        const char* expectedSeq;
        const char* movedSeqs;  // of the three existing transactions, in order
    };
    // The existing rows are dated 01-01, 01-05 and 01-09 and numbered 999, 1000 and 1001. A new
    // 2010-01-05 row goes after the row with the equal date: it takes 1001 and pushes the 01-09
    // row to 1002. A 2009-12-31 row takes 999 and shifts all three rows. A 2010-02-01 row takes
    // 1002 and shifts none.
    const Case cases[] = {
        {"2010-01-05", "1001", "999,1000,1002"},
        {"2009-12-31", "999", "1000,1001,1002"},
        {"2010-02-01", "1002", "999,1000,1001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        // The table is reset in each round, so each case starts from the same three rows and the
        // new row gets DEAL_ID 4.
        ledger.Exec("DELETE FROM DEAL; INSERT INTO DEAL (DEAL_ID, ACCOUNTID, DEAL_DATE, SEQ_NBR) VALUES"
                    " (1, 10, '2010-01-01', 999), (2, 10, '2010-01-05', 1000), (3, 10, '2010-01-09', 1001);");
        TDeal deal = Deal(c.date);
        ASSERT_EQ(AddDealInfo(deal)->iResultId, 0);
        EXPECT_EQ(deal.DEAL_ID, 4);
        EXPECT_EQ(SeqOf(4), c.expectedSeq);
        EXPECT_EQ(ledger.Scalar("SELECT group_concat(SEQ_NBR) FROM (SELECT SEQ_NBR FROM DEAL WHERE DEAL_ID < 4 "
                                "ORDER BY DEAL_ID)"),
                  c.movedSeqs);
    }
}

TEST_F(Deals, ATransactionWithoutDateFailsAfterTheLaterNumbersMoved)
{
    ledger.Exec("INSERT INTO DEAL (DEAL_ID, ACCOUNTID, DEAL_DATE, SEQ_NBR) VALUES (1, 10, '2010-01-01', 999);");
    // Both the default date and an empty text count as a missing date.
    for (const char* date : {"1900-01-01", ""}) {
        SCOPED_TRACE(date);
        TDeal deal = Deal(date);
        TProcResultPtr result = AddDealInfo(deal);
        EXPECT_EQ(result->iResultId, 1);
        EXPECT_EQ(result->strResult, "失败");
        EXPECT_NE(result->strSysError.find("时间不能为空"), std::string::npos);
        EXPECT_EQ(ledger.Count("DEAL"), 1);
    }
    // The existing row still moved from 999 to 1001, one step for each failed attempt. Renumbering
    // runs before the date check and is not undone.
    EXPECT_EQ(SeqOf(1), "1001");
}

TEST_F(Deals, AStatementThatDoesNotRunFailsTheInsert)
{
    // Every DEAL_EXT insert aborts, so the extension write fails and the whole result is reported
    // as a failure.
    ledger.Exec("CREATE TRIGGER refuse_ext BEFORE INSERT ON DEAL_EXT BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    TDeal deal = Deal("2010-01-01");
    deal.LST_DEALEXTINFO = {"17=WSXF"};
    TProcResultPtr result = AddDealInfo(deal);
    EXPECT_EQ(result->iResultId, 1);
    EXPECT_EQ(result->strResult, "失败");

    // An extension name goes into the statement unquoted; one that is not a number is
    // refused before anything is written.
    TDeal unsafe = Deal("2010-01-02");
    unsafe.LST_DEALEXTINFO = {"1, 'x'); DELETE FROM DEAL; --=1"};
    EXPECT_EQ(AddDealInfo(unsafe)->iResultId, 1);
    // No row with this date exists, so the DEAL insert itself never ran.
    EXPECT_EQ(ledger.Count("DEAL", "DEAL_DATE = '2010-01-02'"), 0);
}

TEST_F(Deals, AWrittenTransactionStaysASuccessWhenItsAccountCannotBeMarked)
{
    // Both insert and update on ACCOUNT_EXT abort, so the recalculation date cannot be written by
    // either route.
    ledger.Exec("CREATE TRIGGER refuse_mark BEFORE INSERT ON ACCOUNT_EXT BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                "CREATE TRIGGER refuse_remark BEFORE UPDATE ON ACCOUNT_EXT BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    TDeal deal = Deal("2010-01-01");
    // The transaction is still a success, and its row is kept.
    EXPECT_EQ(AddDealInfo(deal)->iResultId, 0);
    EXPECT_EQ(ledger.Count("DEAL"), 1);
}

TEST_F(Deals, ReadBackCarriesNamesAndTheStoredExtensionValues)
{
    TDeal deal = Deal("2010-01-01", -12.5);
    deal.SUBJECTS = 400701;
    deal.LST_DEALEXTINFO = {"25=O'Neil"};
    ASSERT_EQ(AddDealInfo(deal)->iResultId, 0);

    std::unique_ptr<TDeal> stored = GetDealById(1);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->ACCOUNT_NAME, "工资卡");
    // The read fills these names from other tables: the account name, the name of DEAL_TYPE 2 and
    // the subject name.
    EXPECT_EQ(stored->DEAL_TYPE_NAME, "收支");
    EXPECT_EQ(stored->SUBJECTS_NAME, ledger.Scalar("SELECT SUBJECT_NAME FROM SUBJECT WHERE SUBJECT_ID = 400701"));
    EXPECT_DOUBLE_EQ(stored->CASH_CHANGE, -12.5);
    // Extension values come back as name=value lines, with the quote intact.
    EXPECT_EQ(stored->LST_DEALEXTINFO, (TStringList{"25=O'Neil"}));
    EXPECT_EQ(GetDealById(2), nullptr);

    // Inserted again, the transaction keeps its value.
    ASSERT_EQ(AddDealInfo(*stored)->iResultId, 0);
    EXPECT_EQ(ledger.Scalar("SELECT VAL FROM DEAL_EXT WHERE DEAL_ID = 2"), "O'Neil");
}

TEST_F(Deals, RelationsAreWrittenAndAFailureIsReported)
{
    // The arguments land in DEAL_ID, OBJ_ID, RELA_TYPE, OBJ_TYPE and VAL, in that order, as the
    // read-back shows.
    EXPECT_TRUE(AddDealRela(2, 1, "ZZ", "DEAL", "100.00"));
    qvtest::SqlRow row = ledger.Row("DEAL_RELA");
    EXPECT_EQ(row["DEAL_ID"], "2");
    EXPECT_EQ(row["OBJ_ID"], "1");
    EXPECT_EQ(row["RELA_TYPE"], "ZZ");
    EXPECT_EQ(row["OBJ_TYPE"], "DEAL");
    EXPECT_EQ(row["VAL"], "100.00");

    ledger.Exec("CREATE TRIGGER refuse_rela BEFORE INSERT ON DEAL_RELA BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // When inserts are refused, AddDealRela returns false instead of throwing.
    EXPECT_FALSE(AddDealRela(3, 1, "ZZSXF", "DEAL", "0.00"));
}

}  // namespace
