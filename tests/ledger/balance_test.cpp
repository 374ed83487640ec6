/*
 * Tests the ledger's balance recalculation on an account book. RecalcAfterImport restates the
 * running CASH of each account that has a pending recalculation date, sets that account's balance,
 * resets its date and settles its parents up to the top accounts. A parent's total is its own rows
 * plus its counting children, kept in the parent's own currency and converted by the latest rate.
 * Other functions total the sum kinds and the product accounts. An account whose balance cannot be
 * written is returned and keeps its date.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "ledger/balance.h"
#include "tests/support/account_book.h"

namespace {

class Balance : public qvtest::AccountBookTest {
protected:
    // Every test starts with account 30 (kind 6, RMB, balance 5) to serve as a parent.
    void SetUp() override
    {
        qvtest::AccountBookTest::SetUp();
        AddAccount(30, 6, "RMB", "'10A'", 5);
    }

    void AddAccount(int id, int kind, const char* money, const char* state, double balance, int parent = 0)
    {
        // The state goes in as SQL text, so callers pass a quoted value or NULL; std::to_string
        // formats the balance.
        ledger.Exec("INSERT INTO ACCOUNTINFO (ACCOUNTID, ACCOUNT_SPEC_ID, MONEY_TYPE, STATE, BALANCE) VALUES (" +
                    std::to_string(id) + ", " + std::to_string(kind) + ", '" + money + "', " + state + ", " +
                    std::to_string(balance) + ");");
        // Only a positive parent adds a kind 1 relation from the account to that parent.
        if (parent > 0)
            ledger.Exec("INSERT INTO ACCOUNT_RELA (ACCOUNT_REAL_SPEC_ID, ACCOUNTID_A, ACCOUNTID_B) VALUES (1, " +
                        std::to_string(id) + ", " + std::to_string(parent) + ");");
    }

    // `values` lists DEAL_ID, ACCOUNTID, DEAL_TYPE, DEAL_DATE, SEQ_NBR, CASH_CHANGE, CASH, SUBJECTS.
    void AddDeals(const std::string& values)
    {
        ledger.Exec("INSERT INTO DEAL (DEAL_ID, ACCOUNTID, DEAL_TYPE, DEAL_DATE, SEQ_NBR, CASH_CHANGE, CASH, SUBJECTS)"
                    " VALUES " + values + ";");
    }

    void SetRecalcDate(int account, const char* value)
    {
        // The value is SQL text as well: quoted for a date, or NULL.
        ledger.Exec("INSERT INTO ACCOUNT_EXT (ACCOUNTID, ACCOUNT_EXT_SPEC_ID, VAL) VALUES (" + std::to_string(account) +
                    ", 999, " + value + ");");
    }

    std::string BalanceOf(int account) const
    {
        // printf rounds to two places, so 168.271 reads as 168.27.
        return ledger.Scalar("SELECT printf('%.2f', BALANCE) FROM ACCOUNTINFO WHERE ACCOUNTID = " +
                             std::to_string(account));
    }
    std::string CashOf(int dealId) const
    {
        return ledger.Scalar("SELECT printf('%.2f', CASH) FROM DEAL WHERE DEAL_ID = " + std::to_string(dealId));
    }
};

TEST_F(Balance, RunningCashIsRestatedFromTheRecalculationDate)
{
    AddAccount(40, 6, "RMB", "'10A'", 0, 30);
    // 400701 is a "Payout" category, 300107 an income one.
    AddDeals("(1, 40, '2', '2010-01-01', 999, 500, 500, 0),"
             "(2, 40, '2', '2010-01-05', 1004, 100, 0, 400701),"
             "(3, 40, '2', '2010-01-05', 1003, 30, 0, 300107),"
             "(4, 40, '2', '2010-01-03', 1000, 20, 0, NULL),"
             "(5, 40, '34', '2010-01-06', 1005, 1000, 7, 0),"
             "(6, 40, '18', '2010-01-04', 1001, 1000, 7, 0),"
             "(7, 40, '201', '2010-01-04', 1002, 1000, 7, 0),"
             "(8, 40, '202', '2010-01-02', 998, 1000, 7, 0)");
    // Deal 1 lies before this date, so its CASH of 500 is the starting point and is left as it is.
    SetRecalcDate(40, "'2010-01-02'");

    RecalcAfterImport();

    // Trace in date, then sequence order: deal 4 adds 20 (520), and deal 3, an income category,
    // adds 30 (550). Deal 2, a payout category, takes 100 (450). Types 34, 18, 201 and 202 are
    // skipped and keep their CASH of 7.
    EXPECT_EQ(CashOf(1), "500.00");
    EXPECT_EQ(CashOf(4), "520.00");
    EXPECT_EQ(CashOf(3), "550.00");  // same date as 2, earlier sequence number
    EXPECT_EQ(CashOf(2), "450.00");
    for (int filtered : {5, 6, 7, 8}) EXPECT_EQ(CashOf(filtered), "7.00") << filtered;
    EXPECT_EQ(BalanceOf(40), "450.00");
    // Parent 30 has no rows of its own, so its earlier 5 is replaced by the child's 450.
    EXPECT_EQ(BalanceOf(30), "450.00");
    // The pending date is reset once the account is done.
    EXPECT_EQ(ledger.Scalar("SELECT VAL FROM ACCOUNT_EXT WHERE ACCOUNTID = 40"), "0000-00-00");
}

TEST_F(Balance, OnlyAccountsWithAPendingDateAreVisited)
{
    AddAccount(41, 6, "RMB", "'10A'", 77);
    AddAccount(42, 6, "RMB", "'10A'", 77);
    AddAccount(43, 6, "RMB", "'10A'", 77);
    AddAccount(44, 6, "RMB", "'10A'", 77);
    AddDeals("(1, 41, '2', '2010-01-01', 999, 5, 5, 0), (2, 42, '2', '2010-01-01', 1000, 5, 5, 0),"
             "(3, 43, '2', '2010-01-01', 1001, 5, 5, 0)");
    // NULL, 0000-00-00 and a missing row all mean nothing is pending, so accounts 41 to 43 keep 77
    // despite their deals.
    SetRecalcDate(41, "NULL");
    SetRecalcDate(42, "'0000-00-00'");
    SetRecalcDate(44, "'2010-01-01'");

    RecalcAfterImport();

    for (int untouched : {41, 42, 43}) EXPECT_EQ(BalanceOf(untouched), "77.00") << untouched;
    EXPECT_EQ(BalanceOf(44), "0.00");  // no transactions
}

TEST_F(Balance, AParentTotalsItsCountingChildrenInRmb)
{
    AddAccount(31, 6, "RMB", "'10A'", 100, 30);
    AddAccount(32, 11, "USD", "'10A'", 10, 30);   // latest USD rate 6.8271
    AddAccount(33, 6, "RMB", "'10X'", 1000, 30);  // excluded
    AddAccount(34, 6, "RMB", "NULL", 1000, 30);   // no state: does not count either
    // The argument is a child, and its parent 30 is recomputed from its children: 100 + 10 x
    // 6.8271 = 168.271. Accounts 33 and 34 are left out, and 30's earlier 5 is not kept.
    ASSERT_TRUE(RollupParentBalance(31));
    EXPECT_EQ(BalanceOf(30), "168.27");

    AddAccount(35, 11, "XYZ", "'10A'", 5, 30);  // no rate: counts at 1
    // Adding account 35 at rate 1 gives 168.271 + 5 = 173.271.
    ASSERT_TRUE(RollupParentBalance(35));
    EXPECT_EQ(BalanceOf(30), "173.27");
}

// Every parent ends with its own rows plus all its children, up to the top accounts, in
// its own currency, whatever order the accounts are visited in.
TEST_F(Balance, ParentsAreSettledFromTheirOwnRowsAndAllChildrenUpToTheTop)
{
    // Top account 1 (RMB): cash 70 (+500), card 71 (USD) with its sub-account 72 (-100
    // USD), card 73 (RMB) with its sub-account 74 (-200). Top account 4: social-security
    // parent 75 with rows of its own (+40) and its pension sub-account 76 (+300).
    const struct {
        int id, kind;
        const char* money;
        int parent;
    } accounts[] = {{70, 5, "RMB", 1},  {71, 8, "USD", 1},  {72, 35, "USD", 71}, {73, 8, "RMB", 1},
                    {74, 35, "RMB", 73}, {75, 26, "RMB", 4}, {76, 38, "RMB", 75}};
    const char* deals = "(1, 70, '2', '2010-01-01', 1, 500, 0, 300107), (2, 72, '2', '2010-01-01', 2, 100, 0, 400701),"
                        "(3, 74, '2', '2010-01-01', 3, 200, 0, 400701), (4, 75, '2', '2010-01-01', 4, 40, 0, 300107),"
                        "(5, 76, '58', '2010-01-01', 5, 300, 0, 0)";
    // The pending accounts in two opposite orders (the visit follows the rows' order).
    for (bool childrenFirst : {true, false}) {
        SCOPED_TRACE(childrenFirst ? "children first" : "parents first");
        // Clears the previous pass and sets both top accounts to 9, so a balance that was not
        // recomputed would show.
        ledger.Exec("DELETE FROM DEAL; DELETE FROM ACCOUNT_EXT; DELETE FROM ACCOUNT_RELA WHERE ACCOUNTID_A >= 70;"
                    "DELETE FROM ACCOUNTINFO WHERE ACCOUNTID >= 70; UPDATE ACCOUNTINFO SET BALANCE = 9 WHERE ACCOUNTID IN (1, 4)");
        for (const auto& a : accounts) AddAccount(a.id, a.kind, a.money, "'10A'", 0, a.parent);
        AddDeals(deals);
        // Writes the date rows for 76 down to 70, or 70 up to 76, and that order sets the visit
        // order.
        for (int i = 0; i < 7; ++i) SetRecalcDate(childrenFirst ? 76 - i : 70 + i, "'2010-01-01'");

        RecalcAfterImport();

        EXPECT_EQ(BalanceOf(72), "-100.00");
        EXPECT_EQ(BalanceOf(71), "-100.00");  // in its own currency, USD
        EXPECT_EQ(BalanceOf(73), "-200.00");
        EXPECT_EQ(BalanceOf(1), "-382.71");   // 500 - 100 x 6.8271 - 200, converted once
        EXPECT_EQ(BalanceOf(76), "300.00");
        // Account 75 has its own +40 plus child 76's 300; top account 4 takes 340, and its earlier
        // 9 is dropped.
        EXPECT_EQ(BalanceOf(75), "340.00");
        EXPECT_EQ(BalanceOf(4), "340.00");
    }
}

TEST_F(Balance, SumKindsTotalTheirSignedTypes)
{
    AddAccount(50, 36, "RMB", "'10A'", 0, 30);
    AddAccount(51, 38, "RMB", "'10A'", 0, 30);
    AddDeals("(1, 50, '50', '2010-01-01', 999, 100, 0, 0), (2, 50, '53', '2010-01-02', 1000, 30, 0, 0),"
             "(3, 50, '2', '2010-01-03', 1001, 999, 0, 0), (4, 51, '58', '2010-01-01', 1002, 100, 0, 0),"
             "(5, 51, '66', '2010-01-02', 1003, 10, 0, 0), (6, 51, '59', '2010-01-03', 1004, 0, 0, 0),"
             "(7, 51, '60', '2010-01-04', 1005, 0, 0, 0)");
    ledger.Exec("UPDATE DEAL SET INVEST = 5, RECOVER = 1 WHERE DEAL_ID = 6;"
                "UPDATE DEAL SET INVEST = 2, RECOVER = 1 WHERE DEAL_ID = 7;");

    // Kind 36 totals type 50 as +100 and type 53 as -30 and ignores the type 2 deal, giving 70.
    ASSERT_TRUE(RecalcCashSumBalance(50));
    EXPECT_EQ(BalanceOf(50), "70.00");
    EXPECT_EQ(BalanceOf(30), "5.00");  // kinds 36 and 37 do not roll up

    ASSERT_TRUE(RecalcInvestSumBalance(51));
    // Kind 38 totals types 58, 66, 59 and 60, the last two through their INVEST and RECOVER
    // values, to 93.
    EXPECT_EQ(BalanceOf(51), "93.00");
    EXPECT_EQ(BalanceOf(30), "93.00");  // the kind 36 child still does not count
}

TEST_F(Balance, ProductAccountsSumTheValuesOfTheirProducts)
{
    AddAccount(60, 20, "RMB", "'10A'", 0, 30);
    AddAccount(61, 19, "RMB", "'10A'", 0);
    AddAccount(62, 22, "RMB", "'10A'", 0);
    ledger.Exec("INSERT INTO PROD (PRODID, ACCOUNTID, PRIZE, UPDATE_CHECK) VALUES"
                " (1, 60, 0, 'K1'), (2, 60, 0, NULL), (3, 61, 0, NULL), (4, 61, 77, NULL), (5, 62, 0, NULL);"
                "INSERT INTO TABLE_COL_INFO (TABLE_NAME, UPDATE_CHECK, UPDATE_STATE) VALUES ('PROD', 'K1', '10A');"
                "INSERT INTO DEAL (DEAL_ID, ACCOUNTID, PRODID, DEAL_TYPE, CASH_CHANGE, FEE) VALUES"
                " (1, 60, 1, '43', 100, 2), (2, 60, 1, '44', 50, NULL), (3, 60, 1, '2', 1000, 0),"
                " (4, 60, 2, '43', 100, 0), (5, 60, 2, '40', 0, 0),"
                " (6, 61, 3, '37', 0, 0), (7, 61, 3, '43', 10, 0), (8, 61, 4, '43', 10, 0),"
                " (9, 62, 5, '2', 100, 5), (10, 62, 5, '121', 20, NULL);");

    // Product 1 comes to 152 from its type 43 and 44 trades plus the fee of 2, leaving out the
    // type 2 trade of 1000; product 2 ends at 0.
    EXPECT_TRUE(RecalcProdAccount(60, 20));
    EXPECT_EQ(ledger.Scalar("SELECT group_concat(PRIZE) FROM (SELECT PRIZE FROM PROD WHERE ACCOUNTID = 60 ORDER BY PRODID)"),
              "152.0,0.0");
    EXPECT_EQ(BalanceOf(60), "152.00");
    EXPECT_EQ(BalanceOf(30), "152.00");
    // The changed product's tracking row moves to 10U.
    EXPECT_EQ(ledger.Scalar("SELECT UPDATE_STATE FROM TABLE_COL_INFO WHERE UPDATE_CHECK = 'K1'"), "10U");

    // Kind 19 counts only products with a trade of type 37, 38 or 39; the others keep their value.
    EXPECT_TRUE(RecalcProdAccount(61, 19));
    EXPECT_EQ(ledger.Scalar("SELECT group_concat(PRIZE) FROM (SELECT PRIZE FROM PROD WHERE ACCOUNTID = 61 ORDER BY PRODID)"),
              "10.0,77.0");
    // The balance counts only the recalculated product, not product 4's 77.
    EXPECT_EQ(BalanceOf(61), "10.00");

    EXPECT_TRUE(RecalcProdAccount(62, 22));
    // Kind 22 takes both its type 2 and type 121 trades, with the fee, to reach 115.
    EXPECT_EQ(BalanceOf(62), "115.00");
}

TEST_F(Balance, AnAccountWhoseFiguresCannotBeWrittenStaysPendingAndIsReported)
{
    AddAccount(40, 6, "RMB", "'10A'", 0);
    AddAccount(45, 6, "RMB", "'10A'", 0);
    AddDeals("(1, 40, '2', '2010-01-01', 999, 5, 0, 0), (2, 45, '2', '2010-01-01', 1000, 5, 0, 0)");
    SetRecalcDate(40, "'2010-01-01'");
    SetRecalcDate(45, "'2010-01-01'");
    ledger.Exec("CREATE TRIGGER refuse_45 BEFORE UPDATE OF BALANCE ON ACCOUNTINFO WHEN OLD.ACCOUNTID = 45"
                " BEGIN SELECT RAISE(ABORT, 'refused'); END;");

    // Only account 45 is returned; account 40 completes, while 45 keeps its pending date.
    EXPECT_EQ(RecalcAfterImport(), std::vector<std::int64_t>{45});
    EXPECT_EQ(BalanceOf(40), "5.00");
    EXPECT_EQ(ledger.Scalar("SELECT VAL FROM ACCOUNT_EXT WHERE ACCOUNTID = 40"), "0000-00-00");
    EXPECT_EQ(ledger.Scalar("SELECT VAL FROM ACCOUNT_EXT WHERE ACCOUNTID = 45"), "2010-01-01");
}

}  // namespace
