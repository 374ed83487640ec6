/*
 * Exercises the ledger's product holdings against a test account book: saving trades into
 * holdings, inserting, loading and updating products, replaying trades into positions, and
 * recomputing positions now or deferred to the end of a scope. The fixture adds accounts and
 * builds trades. Each test then calls the ledger functions and reads the stored PROD,
 * ACCOUNT_PROD_RELA, DEAL and TABLE_COL_INFO rows back through the fixture's SQL helpers.
 * Positions extends the fixture to write DEAL rows directly, so a replay works over trades that no
 * save has touched.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "ledger/products.h"
#include "tests/support/account_book.h"

namespace {

// Fixture over a fresh account book in which every trade built by Trade belongs to securities
// account 20.
class Products : public qvtest::AccountBookTest {
protected:
    // The base SetUp must run first so that the book exists before the account rows are inserted;
    // account 21's state '10X' is what the recalculation test expects to be left out.
    void SetUp() override
    {
        qvtest::AccountBookTest::SetUp();
        // Securities accounts 20 (active) and 21 (excluded), and a cash account 22.
        ledger.Exec("INSERT INTO ACCOUNTINFO (ACCOUNTID, ACCOUNT_SPEC_ID, ACCOUNT_NAME, MONEY_TYPE, STATE) VALUES"
                    " (20, 13, '证券A', 'RMB', '10A'), (21, 13, '证券B', 'RMB', '10X'), (22, 6, '活期', 'RMB', '10A');");
    }

    // Every trade gets price 10, so a sell as first trade must set PRICE itself to test a
    // different price.
    static TDeal Trade(const char* type, const std::string& code, double amount, double invest, double fee,
                       const char* date = "2010-01-04")
    {
        TDeal deal;
        deal.ACCOUNTID = 20;
        deal.DEAL_TYPE = type;
        deal.DEAL_CODE = code;
        deal.AMOUNT = amount;
        deal.INVEST = invest;
        deal.FEE = fee;
        deal.PRICE = 10;
        deal.DEAL_DATE = date;
        return deal;
    }

    // Parses the first column of the query's result with std::stod, which throws if the text is
    // not a number.
    double Num(const std::string& sql) const { return std::stod(ledger.Scalar(sql)); }
    double ProdValue(const char* column, std::int64_t prodId) const
    {
        return Num(std::string("SELECT ") + column + " FROM PROD WHERE PRODID = " + std::to_string(prodId));
    }
};

// The holding's unit price is cost over lots, with the fee included and rounded to two places:
// (3000 + 5) / 300 = 10.0167, stored as 10.02.
TEST_F(Products, FirstBuyCreatesTheHoldingAndOneRelation)
{
    auto prod = std::make_unique<TPROD>();
    SaveProdByDeal(13, Trade("121", "600000", 300, 3000, 5), prod);

    ASSERT_GT(prod->PRODID, 0);
    qvtest::SqlRow row = ledger.Row("PROD");
    EXPECT_EQ(row["PRODID"], std::to_string(prod->PRODID));
    EXPECT_EQ(row["ACCOUNTID"], "20");
    EXPECT_EQ(row["PROD_SPEC_ID"], "13");
    EXPECT_EQ(row["PROD_CODE"], "600000");
    EXPECT_EQ(row["BUY_DT"], "2010-01-04");
    EXPECT_EQ(row["MONEY_TYPE"], "RMB");
    EXPECT_EQ(row["PAY_ACCOUNTID"], "-1");
    EXPECT_EQ(row["USE_DT"], "-1");
    EXPECT_DOUBLE_EQ(ProdValue("LOT", prod->PRODID), 300);
    EXPECT_DOUBLE_EQ(ProdValue("PAYMENT", prod->PRODID), 3005);
    EXPECT_DOUBLE_EQ(ProdValue("UNIT_PRICE", prod->PRODID), 10.02);
    EXPECT_EQ(ledger.Count("ACCOUNT_PROD_RELA", "PRODID = " + std::to_string(prod->PRODID) +
                                                    " AND ACCOUNTID = 20 AND RELA_TYPE = 'CSGX'"),
              1);
}

// Each save is given a fresh TPROD, so the same PRODID coming back shows the holding was found by
// account and code, not carried in the object.
TEST_F(Products, LaterTradesAdjustTheStoredHoldingUntilASellEmptiesIt)
{
    // The code holds a quote, so finding the holding again depends on it being escaped.
    const std::string code = "A'B";
    auto prod = std::make_unique<TPROD>();
    SaveProdByDeal(13, Trade("121", code, 300, 3000, 5), prod);
    const std::int64_t prodId = prod->PRODID;

    prod = std::make_unique<TPROD>();
    SaveProdByDeal(13, Trade("121", code, 100, 1200, 0, "2010-02-01"), prod);
    EXPECT_EQ(prod->PRODID, prodId);
    EXPECT_EQ(ledger.Count("PROD"), 1);
    EXPECT_DOUBLE_EQ(ProdValue("LOT", prodId), 400);
    // Cost grows by the second buy's invest: 3005 + 1200 = 4205, so the price is 4205 / 400 =
    // 10.5125, stored as 10.51.
    EXPECT_DOUBLE_EQ(ProdValue("PAYMENT", prodId), 4205);
    EXPECT_DOUBLE_EQ(ProdValue("UNIT_PRICE", prodId), 10.51);
    EXPECT_EQ(ledger.Scalar("SELECT BUY_DT FROM PROD"), "2010-01-04");

    prod = std::make_unique<TPROD>();
    // Selling 399.995 of 400 leaves 0.005 lots, which the expectations below require to be stored
    // as an empty holding with zero price and cost.
    SaveProdByDeal(13, Trade("122", code, 399.995, 0, 0, "2010-03-01"), prod);
    EXPECT_DOUBLE_EQ(ProdValue("LOT", prodId), 0);
    EXPECT_DOUBLE_EQ(ProdValue("UNIT_PRICE", prodId), 0);
    EXPECT_DOUBLE_EQ(ProdValue("PAYMENT", prodId), 0);
    // One relation row is expected per trade saved, three in all.
    EXPECT_EQ(ledger.Count("ACCOUNT_PROD_RELA", "PRODID = " + std::to_string(prodId)), 3);
}

// With no earlier holding, the lots go negative, the price is the trade's own 12.5 and only the
// fee counts as payment.
TEST_F(Products, ASellAsFirstTradeCreatesANegativeHoldingAtTheTradePrice)
{
    auto prod = std::make_unique<TPROD>();
    TDeal sell = Trade("122", "000001", 50, 0, 2);
    sell.PRICE = 12.5;
    SaveProdByDeal(13, sell, prod);
    EXPECT_DOUBLE_EQ(ProdValue("LOT", prod->PRODID), -50);
    EXPECT_DOUBLE_EQ(ProdValue("UNIT_PRICE", prod->PRODID), 12.5);
    EXPECT_DOUBLE_EQ(ProdValue("PAYMENT", prod->PRODID), 2);
}

// The name and extension values hold quotes to check that a product inserted, loaded and inserted
// again round-trips its texts unchanged.
TEST_F(Products, ALoadedProductInsertedAgainKeepsItsValues)
{
    TPROD prod;
    prod.ACCOUNTID = 20;
    prod.PROD_SPEC_ID = 14;
    prod.PROD_NAME = "O'Neil基金";
    prod.PRIZE = 12.345678;
    prod.LST_PRODEXTINFO = {"3=O'Neil", "4=x"};
    ASSERT_EQ(AddProdInfo(prod)->iResultId, 0);
    // After the insert, the product's PRODID must hold the highest identifier in PROD.
    EXPECT_EQ(prod.PRODID, std::stoll(ledger.Scalar("SELECT max(PRODID) FROM PROD")));
    EXPECT_EQ(ledger.Scalar("SELECT PRIZE FROM PROD"), "12.345678");

    std::unique_ptr<TPROD> loaded = GetProdById(static_cast<std::int32_t>(prod.PRODID));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->PROD_NAME, "O'Neil基金");
    EXPECT_EQ(loaded->LST_PRODEXTINFO, (TStringList{"3=O'Neil", "4=x"}));
    // Inserting the loaded copy adds a second product with its own extension rows, so the value
    // O'Neil is stored twice.
    ASSERT_EQ(AddProdInfo(*loaded)->iResultId, 0);
    EXPECT_EQ(ledger.Count("PROD_EXT", "VAL = 'O''Neil'"), 2);
    EXPECT_EQ(GetProdById(999), nullptr);

    // An extension name goes in unquoted; one that is not a number writes nothing.
    TPROD unsafe;
    unsafe.ACCOUNTID = 20;
    unsafe.LST_PRODEXTINFO = {"1, ''); DELETE FROM PROD; --=1"};
    // The name part of this entry is not a number, so the insert reports 1 and PROD keeps only the
    // two products already added.
    EXPECT_EQ(AddProdInfo(unsafe)->iResultId, 1);
    EXPECT_EQ(ledger.Count("PROD"), 2);
}

// The tracking row is joined to the product through UPDATE_CHECK 'K5'; an update is expected to
// move its state from '10A' to '10U'.
TEST_F(Products, UpdateStoresQuotedTextsAndMarksTheTrackingRow)
{
    ledger.Exec("INSERT INTO PROD (PRODID, ACCOUNTID, UPDATE_CHECK) VALUES (5, 20, 'K5');"
                "INSERT INTO TABLE_COL_INFO (TABLE_NAME, UPDATE_CHECK, UPDATE_STATE) VALUES ('PROD', 'K5', '10A');");
    std::unique_ptr<TPROD> prod = GetProdById(5);
    ASSERT_NE(prod, nullptr);
    prod->DIVIDENDS = "it's";
    prod->BUY_DT = "2010-01-04";
    prod->LOT = 12.375;
    prod->UNIT_PRICE = 1.125;
    ASSERT_EQ(UpdateProdValues(*prod)->iResultId, 0);

    qvtest::SqlRow row = ledger.Row("PROD", "PRODID = 5");
    EXPECT_EQ(row["DIVIDENDS"], "it's");
    EXPECT_EQ(row["BUY_DT"], "2010-01-04");
    // Amounts are stored to two places, rounding half up: 12.375 becomes 12.38 and 1.125 becomes
    // 1.13.
    EXPECT_EQ(row["LOT"], "12.38");
    EXPECT_EQ(row["UNIT_PRICE"], "1.13");
    EXPECT_EQ(ledger.Scalar("SELECT UPDATE_STATE FROM TABLE_COL_INFO WHERE UPDATE_CHECK = 'K5'"), "10U");
}

// The triggers abort every insert into and update of PROD, so each write below fails inside the
// database rather than in the calling code.
TEST_F(Products, StatementsThatDoNotRunAreReportedAsFailures)
{
    ledger.Exec("INSERT INTO PROD (PRODID, ACCOUNTID) VALUES (5, 20);"
                "CREATE TRIGGER refuse_insert BEFORE INSERT ON PROD BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                "CREATE TRIGGER refuse_update BEFORE UPDATE ON PROD BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    TPROD prod;
    prod.ACCOUNTID = 20;
    TProcResultPtr inserted = AddProdInfo(prod);
    EXPECT_EQ(inserted->iResultId, 1);
    EXPECT_EQ(inserted->strResult, "失败");
    // A failed insert must leave PRODID at -1 and not pick up the existing product 5 as the latest
    // identifier.
    EXPECT_EQ(prod.PRODID, -1);  // not the identifier of product 5

    prod.PRODID = 5;
    EXPECT_EQ(UpdateProdValues(prod)->iResultId, 1);

    // A trade whose holding cannot be written fails and relates nothing.
    auto fresh = std::make_unique<TPROD>();
    // The failure surfaces as std::runtime_error, and no relation row may be left behind for a
    // holding that was never written.
    EXPECT_THROW(SaveProdByDeal(13, Trade("121", "600000", 1, 10, 0), fresh), std::runtime_error);
    EXPECT_EQ(ledger.Count("ACCOUNT_PROD_RELA"), 0);
    // A trade of type "12X" is also expected to throw.
    EXPECT_THROW(SaveProdByDeal(13, Trade("12X", "600000", 1, 10, 0), fresh), std::runtime_error);
}

// Adds direct DEAL inserts, so that a replay can be tested over trades in any order, account or
// product.
class Positions : public Products {
protected:
    // std::to_string writes the amounts with six decimals, which is enough for the smallest amount
    // used here, 0.005.
    void AddTrade(int dealId, int account, const char* type, double amount, double invest, double fee,
                  const char* date, int prodId = 7)
    {
        ledger.Exec("INSERT INTO DEAL (DEAL_ID, ACCOUNTID, PRODID, DEAL_TYPE, AMOUNT, INVEST, FEE, DEAL_DATE) VALUES (" +
                    std::to_string(dealId) + ", " + std::to_string(account) + ", " + std::to_string(prodId) + ", '" +
                    type + "', " + std::to_string(amount) + ", " + std::to_string(invest) + ", " +
                    std::to_string(fee) + ", '" + date + "');");
    }
};

// Replaying by date: buy 100 for 1000 plus fee 3 gives cost 1003; type 125 adds 50 for 600, giving
// 150 lots at 1603, i.e. 10.6867 each. The sell of 30 then leaves 120 lots at that same average,
// and the trade in account 22 counts for nothing.
TEST_F(Positions, ReplayKeepsThePreSaleAverageAfterASell)
{
    ledger.Exec("INSERT INTO PROD (PRODID, ACCOUNTID, PROD_SPEC_ID) VALUES (7, 20, 13);");
    // Replayed by date, not by identifier; a trade booked in another account is ignored.
    AddTrade(1, 20, "122", 30, 0, 0, "2010-01-03");
    AddTrade(2, 20, "121", 100, 1000, 3, "2010-01-01");
    AddTrade(3, 20, "125", 50, 600, 0, "2010-01-02");
    AddTrade(4, 22, "121", 1000, 1, 0, "2010-01-02");

    double unitPrice = -1, lots = -1, payment = -1;
    ASSERT_TRUE(GetProdPosition(7, unitPrice, lots, payment));
    EXPECT_DOUBLE_EQ(unitPrice, 10.6867);
    EXPECT_DOUBLE_EQ(lots, 120);
    EXPECT_NEAR(payment, 120 * 10.6867, 1e-9);

    // For a product with no row, the call returns false and still zeroes all three outputs.
    ASSERT_FALSE(GetProdPosition(8, unitPrice, lots, payment));
    EXPECT_EQ(unitPrice, 0);
    EXPECT_EQ(lots, 0);
    EXPECT_EQ(payment, 0);
}

// Product 7 buys 10 and type 188 removes 10. Product 8 buys 0.1, adds 0.2 with type 124 and
// removes 0.3. Both end at zero lots, so the price must be 0 while the payment of 100 remains.
TEST_F(Positions, AHoldingThatAddsUpToNothingHasUnitPriceZero)
{
    ledger.Exec("INSERT INTO PROD (PRODID, ACCOUNTID, PROD_SPEC_ID) VALUES (7, 20, 13), (8, 20, 13);");
    AddTrade(1, 20, "121", 10, 100, 0, "2010-01-01");
    AddTrade(2, 20, "188", 10, 0, 0, "2010-01-02");
    // 0.1 + 0.2 - 0.3 leaves a remainder of about 5.6e-17 units in doubles.
    AddTrade(3, 20, "121", 0.1, 100, 0, "2010-01-01", 8);
    AddTrade(4, 20, "124", 0.2, 0, 0, "2010-01-02", 8);
    AddTrade(5, 20, "188", 0.3, 0, 0, "2010-01-03", 8);

    for (int prodId : {7, 8}) {
        SCOPED_TRACE(prodId);
        double unitPrice = -1, lots = -1, payment = -1;
        ASSERT_TRUE(GetProdPosition(prodId, unitPrice, lots, payment));
        EXPECT_EQ(unitPrice, 0);
        EXPECT_NEAR(lots, 0, 1e-9);
        EXPECT_DOUBLE_EQ(payment, 100);
    }

    // A real holding of a few thousandths of a unit keeps its price.
    ledger.Exec("INSERT INTO PROD (PRODID, ACCOUNTID, PROD_SPEC_ID) VALUES (9, 20, 14);");
    // 10 paid for 0.005 units gives a unit price of 10 / 0.005 = 2000, so a small real remainder
    // must not be mistaken for zero.
    AddTrade(6, 20, "141", 0.005, 10, 0, "2010-01-01", 9);
    double unitPrice = -1, lots = -1, payment = -1;
    ASSERT_TRUE(GetProdPosition(9, unitPrice, lots, payment));
    EXPECT_DOUBLE_EQ(unitPrice, 2000);
    EXPECT_DOUBLE_EQ(lots, 0.005);
}

// Only product 7 is expected to be recomputed. Product 8 sits in the excluded account 21 and
// product 9 has spec 15, so both keep LOT 99.
TEST_F(Positions, RecalcLeavesOutExcludedAccountsAndOtherSpecs)
{
    ledger.Exec("INSERT INTO PROD (PRODID, ACCOUNTID, PROD_SPEC_ID, LOT, UPDATE_CHECK) VALUES"
                " (7, 20, 13, 99, 'K7'), (8, 21, 13, 99, NULL), (9, 20, 15, 99, NULL);"
                "INSERT INTO TABLE_COL_INFO (TABLE_NAME, UPDATE_CHECK, UPDATE_STATE) VALUES ('PROD', 'K7', '10A');");
    AddTrade(1, 20, "121", 3, 10, 0, "2010-01-01", 7);
    AddTrade(2, 21, "121", 3, 10, 0, "2010-01-01", 8);
    AddTrade(3, 20, "121", 3, 10, 0, "2010-01-01", 9);

    EXPECT_TRUE(RecalcProdPositions(false));

    qvtest::SqlRow row = ledger.Row("PROD", "PRODID = 7");
    EXPECT_EQ(row["LOT"], "3.0");
    // Three lots for 10 give 10 / 3 = 3.3333, stored to four places.
    EXPECT_EQ(row["UNIT_PRICE"], "3.3333");
    EXPECT_EQ(row["PAYMENT"], "10.0");
    EXPECT_EQ(ledger.Scalar("SELECT UPDATE_STATE FROM TABLE_COL_INFO WHERE UPDATE_CHECK = 'K7'"), "10U");
    EXPECT_EQ(ledger.Count("PROD", "PRODID IN (8, 9) AND LOT = 99"), 2);
}

// Deferred, a holding is recomputed once, at the end, over the trades it had when it was
// last noted; holdings of other kinds stay as they are.
TEST_F(Positions, ADeferralRecomputesEachNotedHoldingOnceAtTheEnd)
{
    // Both products start at LOT 99, so any value other than 99 shows that a write happened.
    ledger.Exec("INSERT INTO PROD (PRODID, ACCOUNTID, PROD_SPEC_ID, LOT) VALUES (7, 20, 13, 99), (9, 20, 15, 99);");
    {
        // While this object lives, each RecalcProdPosition call only notes the product and returns
        // true; the writes happen when the scope ends.
        THoldingRecalcDeferral deferral;
        AddTrade(1, 20, "121", 3, 10, 0, "2010-01-01", 7);
        EXPECT_TRUE(RecalcProdPosition(7, false));
        AddTrade(2, 20, "121", 4, 10, 0, "2010-01-02", 9);
        EXPECT_TRUE(RecalcProdPosition(9, false));
        EXPECT_EQ(ledger.Count("PROD", "LOT = 99"), 2);  // nothing written yet
        // A trade that came after the holding was last noted is not the deferral's.
        AddTrade(3, 20, "121", 5, 10, 0, "2010-01-03", 7);
    }
    // Product 7 is recomputed over trade 1 alone, giving 3 lots at 3.3333, while product 9, of
    // spec 15, keeps its 99.
    qvtest::SqlRow row = ledger.Row("PROD", "PRODID = 7");
    EXPECT_EQ(row["LOT"], "3.0");
    EXPECT_EQ(row["UNIT_PRICE"], "3.3333");
    EXPECT_EQ(ledger.Count("PROD", "PRODID = 9 AND LOT = 99"), 1);

    // Without a deferral the position is written at once, over every trade.
    EXPECT_TRUE(RecalcProdPosition(7, false));
    EXPECT_EQ(ledger.Row("PROD", "PRODID = 7")["LOT"], "8.0");
}

}  // namespace
