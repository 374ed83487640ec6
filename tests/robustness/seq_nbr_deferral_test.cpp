// Deferred sequence numbers end exactly where numbering one insert at a time ends: the
// same transactions written into two ledgers, one with and one without deferral, give
// the same SEQ_NBR to every DEAL_ID, through out-of-order and same-day dates, inserts
// that fail after taking their place, and transactions rolled back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ledger/deals.h"
#include "tests/support/account_book.h"

namespace {

struct Step {
    enum Kind { Insert, RolledBack, Failing } kind;
    std::string date;
};

TDeal Deal(const std::string& date)
{
    TDeal deal;
    deal.ACCOUNTID = 10;
    deal.DEAL_TYPE = "2";
    deal.SUBJECTS = 0;
    deal.CASH_CHANGE = 10;
    deal.DEAL_DATE = date;
    return deal;
}

void Apply(const Step& step)
{
    TDeal deal = Deal(step.date);
    switch (step.kind) {
    case Step::Insert:
        EXPECT_EQ(AddDealInfo(deal)->iResultId, 0) << step.date;
        break;
    case Step::RolledBack:
        ASSERT_TRUE(BeginBookTrans());
        EXPECT_EQ(AddDealInfo(deal)->iResultId, 0) << step.date;
        CommitBookTrans(true);
        break;
    case Step::Failing:
        // An extension line that is not a number fails after the place was taken.
        deal.LST_DEALEXTINFO.Add("x=1");
        EXPECT_EQ(AddDealInfo(deal)->iResultId, 1) << step.date;
        break;
    }
}

std::vector<qvtest::SqlRow> Numbers(const qvtest::TempLedger& ledger)
{
    return ledger.Rows("SELECT DEAL_ID, SEQ_NBR FROM DEAL ORDER BY DEAL_ID");
}

void AddAccount(const qvtest::TempLedger& ledger)
{
    ledger.Exec("INSERT INTO ACCOUNTINFO (ACCOUNTID, ACCOUNT_SPEC_ID, ACCOUNT_NAME, MONEY_TYPE, STATE, BALANCE)"
                " VALUES (10, 6, 'cash', 'RMB', '10A', 0);");
}

class SeqNbrDeferral : public qvtest::AccountBookTest {
protected:
    void SetUp() override
    {
        qvtest::AccountBookTest::SetUp();
        AddAccount(ledger);
    }
};

TEST_F(SeqNbrDeferral, EndsWhereNumberingOneByOneEnds)
{
    const std::vector<Step> steps = {
        {Step::Insert, "2010-05-01"},     {Step::Insert, "2010-03-01"},     {Step::Insert, "2010-03-01"},
        {Step::Insert, "2010-07-01"},     {Step::RolledBack, "2010-01-01"}, {Step::Insert, "2010-02-01"},
        {Step::Failing, "2010-03-01"},    {Step::Insert, "2010-03-01"},     {Step::Insert, "2009-12-31"},
        {Step::Failing, ""},              {Step::Insert, "2010-05-01"},     {Step::Insert, "2011-01-01"},
        {Step::Insert, "2010-04-01"},     {Step::RolledBack, "2010-04-01"}, {Step::Insert, "2010-04-01"},
    };
    for (const Step& step : steps)
        Apply(step);
    const std::vector<qvtest::SqlRow> oneByOne = Numbers(ledger);
    Vexdb().Close();

    qvtest::TempLedger deferred;
    AddAccount(deferred);
    SetAccountBook(deferred.Path(), "");
    {
        TSeqNbrDeferral deferral;
        for (const Step& step : steps)
            Apply(step);
        // Numbers are provisional until the end, but the order already holds.
    }
    EXPECT_EQ(Numbers(deferred), oneByOne);
    EXPECT_EQ(deferred.Count("DEAL"), 11);
    // The indexes set aside for the renumbering are back as they were made.
    const std::string indexes = "SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master WHERE "
                                "type = 'index' AND tbl_name = 'DEAL' ORDER BY name)";
    EXPECT_EQ(deferred.Scalar(indexes), ledger.Scalar(indexes));
    Vexdb().Close();
}

TEST_F(SeqNbrDeferral, LeavesNumberedLedgersToNumberingOneByOne)
{
    TDeal first = Deal("2010-05-01");
    ASSERT_EQ(AddDealInfo(first)->iResultId, 0);
    TSeqNbrDeferral deferral;
    TDeal earlier = Deal("2010-01-01");
    ASSERT_EQ(AddDealInfo(earlier)->iResultId, 0);
    // Moved at once, without waiting for the end of the deferral.
    EXPECT_EQ(ledger.Scalar("SELECT group_concat(SEQ_NBR) FROM (SELECT SEQ_NBR FROM DEAL ORDER BY DEAL_ID)"),
              "1000,999");
}

}  // namespace
