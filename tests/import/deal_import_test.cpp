// Whole imports of small legacy books: each test describes its transactions, writes the
// book as a Jet file beside a workgroup file, runs DoImport into a fresh template copy
// and reads the ledger's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/word_split.h"
#include "import/import_qv.h"
#include "tests/support/account_book.h"
#include "tests/support/legacy_book_files.h"
#include "tools/legacybook/legacy_book.h"

namespace {

using qvtest::SqlRow;

// Accounts and reference rows shared by the tests. Legacy account 7 is a receivable,
// which the account stage does not import; its GroupID (the starting value of the id
// map) names a template account, so a stage that trusted it would book on that account.
constexpr const char* kReferenceRows = R"(
table TBStdAcct
set ID=1 | Name=BankA | AcctType=2
set ID=2 | Name=BankB | AcctType=2
set ID=3 | Name=DepositD | AcctType=5
set ID=4 | Name=PensionP | AcctType=13
set ID=5 | Name=MedicalM | AcctType=13
set ID=6 | Name=StocksS | AcctType=8
set ID=7 | Name=ReceivableR | AcctType=4
table TBAcctDetail
set AcctID=7 | GroupID=1
table TBDepositAcct
set AcctID=3 | Type=0 | BeginDate=2009-03-15 | YRate=2250000 | RemindFlag=0 | Term=12
table TBInsure
set AcctID=4 | InsureType=10
set AcctID=5 | InsureType=13
table TBSecurities
set TransObjID=9 | SecuType=2 | SecuCode=600000 | SecuName=浦发
table TBCategory
set ID=1 | CName=【收入】工资 | CType=1
set ID=2 | CName=【收入】彩票中奖 | CType=1
set ID=3 | CName=【支出】无此类别 | CType=0
)";

// Records the progress values and asks for a stop at the given step (0: never).
class StoppingReceiver : public ProgressReceiver {
public:
    // Keeps a reference to the engine, so the engine must outlive the receiver. In
    // ImportDescription the engine is declared first and so is destroyed last. A stopAtStep of 0
    // never matches, because the step count is already 1 when it is first compared.
    StoppingReceiver(TImportQv& engine, int stopAtStep) : engine_(engine), stopAtStep_(stopAtStep) {}
    // Each value is recorded, and only a value of 0 counts as the start of a step. The tests below
    // rely on this: an empty book reports {0, -1}, and the stop test counts -1 as completion.
    void OnImportProgress(std::int32_t value) override
    {
        values.push_back(value);
        // `++steps_` is evaluated only when the value is 0, because `&&` stops early. With
        // stopAtStep 2, the second 0 asks the engine to stop; the import then goes on until the
        // engine itself checks the flag.
        if (value == 0 && ++steps_ == stopAtStep_)
            engine_.SetStop(true);
    }
    // Every value in arrival order, the completion value -1 included; ImportDescription copies it
    // into `progress`.
    std::vector<std::int32_t> values;

private:
    TImportQv& engine_;
    int stopAtStep_;
    // The number of 0 values seen so far.
    int steps_ = 0;
};

// Each test writes a legacy book into the fixture's `ledger` directory, imports it, and then reads
// the ledger through SQL on DEAL, DEAL_EXT, DEAL_RELA and ACCOUNTINFO, together with the three
// values kept from the engine.
class DealImport : public qvtest::AccountBookTest {
protected:
    void SetUp() override
    {
        AccountBookTest::SetUp();
        // Cleared so that the stop test and the empty-book test, which expect it to stay empty,
        // see only what their own import sets.
        DetailLogPath.clear();
    }

    // Imports the reference rows (unless `withReference` is off) plus `transactions`
    // (description lines of TBTransaction), stopping at progress step `stopAtStep`.
    void Import(const std::string& transactions, bool withReference = true, int stopAtStep = 0)
    {
        // With `withReference` off, the book holds only TBTransaction. Import("", false) therefore
        // writes a book whose tables are all empty.
        ImportDescription(std::string(withReference ? kReferenceRows : "") + "table TBTransaction\n" + transactions,
                          stopAtStep);
    }

    // Imports the legacy tables of `description`; the other tables stay empty.
    void ImportDescription(const std::string& description, int stopAtStep = 0)
    {
        // Writes both the Jet book and its workgroup file into the ledger's directory, and returns
        // their paths.
        const qvtest::LegacyBookFiles files = qvtest::WriteLegacyBook(ledger.Dir(), description);
        // A fresh engine for each import. The receiver is declared after it and holds a reference
        // to it.
        TImportQv engine;
        StoppingReceiver receiver(engine, stopAtStep);
        // DoImport returns an empty string on success. A failing ASSERT returns only from this
        // helper, not from the test, so `detail`, `progress` and `dealRows` then stay empty and
        // later checks fail on them.
        ASSERT_EQ(engine.DoImport(&receiver, files.book, ledger.Path(), files.workgroup, ledger.Dir() + "/QelvarImport"),
                  "");
        // The detail lines, progress values and report rows are copied out here, because the
        // engine and the receiver end with this function.
        detail = engine.DetailLines();
        progress = receiver.values;
        dealRows = engine.Report().Rows(LegacyTable::Transaction);
    }

    // Returns the ACCOUNTID as text, which callers paste straight into SQL conditions. The name is
    // put between quotes with no escaping.
    std::string Id(const std::string& accountName) const
    {
        return ledger.Scalar("select ACCOUNTID from ACCOUNTINFO where ACCOUNT_NAME='" + accountName + "'");
    }

    // The condition on ACCOUNTINFO that selects the sub-accounts of `parentId`.
    static std::string ChildOf(const std::string& parentId)
    {
        // ACCOUNT_RELA holds the child in ACCOUNTID_A and the parent in ACCOUNTID_B.
        return "ACCOUNTID IN (SELECT ACCOUNTID_A FROM ACCOUNT_RELA WHERE ACCOUNTID_B=" + parentId + ")";
    }

    SqlRow Deal(const std::string& where) const { return ledger.Row("DEAL", where); }

    // Each extension line of a deal is given as "spec=value" in rowid order. The comparisons
    // therefore check the order the lines were written in, not just which lines exist.
    std::vector<std::string> ExtLines(const std::string& dealId) const
    {
        std::vector<std::string> lines;
        for (const SqlRow& row :
             ledger.Rows("select DEAL_SPEC_ID, VAL from DEAL_EXT where DEAL_ID=" + dealId + " order by rowid"))
            lines.push_back(row.at("DEAL_SPEC_ID") + "=" + row.at("VAL"));
        return lines;
    }

    // The relation rows of the ledger as "DEAL_ID RELA_TYPE OBJ_TYPE OBJ_ID VAL".
    std::vector<std::string> Relations() const
    {
        // Ordered by DEAL_RELA_ID, so expected lists follow the order of writing. An empty VAL
        // leaves a trailing space, as in "12 DQCK DEAL 11 ".
        std::vector<std::string> relations;
        for (const SqlRow& row :
             ledger.Rows("select DEAL_ID, RELA_TYPE, OBJ_TYPE, OBJ_ID, VAL from DEAL_RELA order by DEAL_RELA_ID"))
            relations.push_back(row.at("DEAL_ID") + " " + row.at("RELA_TYPE") + " " + row.at("OBJ_TYPE") + " " +
                                row.at("OBJ_ID") + " " + row.at("VAL"));
        return relations;
    }

    bool HasDetailLine(const std::string& line) const
    {
        // Needs an exact match of a whole line; a line that only contains the text does not count.
        return std::find(detail.begin(), detail.end(), line) != detail.end();
    }

    // std::stod throws when the column text is empty or does not start with a number.
    static double Num(const SqlRow& row, const std::string& column) { return std::stod(row.at(column)); }

    SharedWordSplitScope wordSplit;
    // These three are filled by ImportDescription and are read only after it.
    std::vector<std::string> detail;
    std::vector<std::int32_t> progress;
    std::vector<ReportRow> dealRows;
};

// Transfer type 4 writes three deals. The outgoing half is type 6 on BankA, the incoming half is
// type 5 on BankB, and a fee row of type 30 with 0 is also on BankA. Both relations point at the
// outgoing half.
TEST_F(DealImport, TransferWritesBothHalvesAndTheFeeRowLinkedToTheOutgoingHalf)
{
    Import("set ID=1 | AcctNo1=1 | AcctNo2=2 | TDate=2010-01-05 | TransType=4 | CategoryID=0 | Sum1=100.00 | "
           "Description=转账\n");
    const std::string a = Id("BankA"), b = Id("BankB");

    const SqlRow out = Deal("ACCOUNTID=" + a + " AND DEAL_TYPE='6'");
    EXPECT_EQ(out.at("SUBJECTS"), "400701");
    EXPECT_EQ(Num(out, "CASH_CHANGE"), 100.0);
    EXPECT_EQ(out.at("ACCOUNT_REAL"), b);
    const SqlRow in = Deal("ACCOUNTID=" + b + " AND DEAL_TYPE='5'");
    EXPECT_EQ(in.at("SUBJECTS"), "300107");
    EXPECT_EQ(Num(in, "CASH_CHANGE"), 100.0);
    EXPECT_EQ(in.at("ACCOUNT_REAL"), a);
    const SqlRow fee = Deal("ACCOUNTID=" + a + " AND DEAL_TYPE='30'");
    EXPECT_EQ(fee.at("SUBJECTS"), "400701");
    EXPECT_EQ(Num(fee, "CASH_CHANGE"), 0.0);

    // All three deals carry the same description and the same three extension lines, in the same
    // order.
    for (const SqlRow* row : {&out, &in, &fee}) {
        EXPECT_EQ(row->at("DEAL_DESC"), "转账");
        EXPECT_EQ(ExtLines(row->at("DEAL_ID")), (std::vector<std::string>{"17=WSXF", "18=0.00", "4=0"}));
    }
    EXPECT_EQ(ledger.Count("DEAL"), 3);
    // The ZZ relation holds the amount as "100", while the fee relation holds "0.00".
    EXPECT_EQ(Relations(), (std::vector<std::string>{in.at("DEAL_ID") + " ZZ DEAL " + out.at("DEAL_ID") + " 100",
                                                     fee.at("DEAL_ID") + " ZZSXF DEAL " + out.at("DEAL_ID") + " 0.00"}));
    EXPECT_TRUE(HasDetailLine("成功导入 3 条交易记录。"));
}

// The category name is taken after its 【…】 prefix and written in braces before the description.
// The transaction type, not the category, chooses between income (300101 or 300107) and spending
// (400701). Type 52 is decided by its category alone. Row 10 names category 99, which does not
// exist, so it falls back to other income.
TEST_F(DealImport, CategoryIsFoundByNameAfterThePrefixWithFallBacks)
{
    Import("set ID=1 | AcctNo1=1 | TDate=2010-01-05 | TransType=1 | CategoryID=1 | Sum1=10.00 | Description=三月\n"
           "set ID=2 | AcctNo1=1 | TDate=2010-01-06 | TransType=1 | CategoryID=2 | Sum1=20.00 | Description=r2\n"
           "set ID=3 | AcctNo1=1 | TDate=2010-01-07 | TransType=2 | CategoryID=3 | Sum1=30.00 | Description=r3\n"
           "set ID=4 | AcctNo1=1 | TDate=2010-01-08 | TransType=2 | CategoryID=99 | Sum1=40.00 | Description=r4\n"
           "set ID=5 | AcctNo1=1 | TDate=2010-01-09 | TransType=2 | CategoryID=3 | Sum1=-250.5 | Description=r5\n"
           "set ID=6 | AcctNo1=1 | TDate=2010-01-10 | TransType=3 | CategoryID=3 | Sum1=60.00 | Description=r6\n"
           "set ID=7 | AcctNo1=1 | TDate=2010-01-11 | TransType=1 | CategoryID=3 | Sum1=70.00 | Description=r7\n"
           "set ID=8 | AcctNo1=1 | TDate=2010-01-12 | TransType=2 | CategoryID=1 | Sum1=80.00 | Description=r8\n"
           "set ID=9 | AcctNo1=1 | TDate=2010-01-13 | TransType=1 | CategoryID=99 | Sum1=90.00 | Description=r9\n"
           "set ID=10 | AcctNo1=1 | TDate=2010-01-14 | TransType=52 | CategoryID=99 | Sum1=5.00 | Description=r10\n");
    struct Case {
        const char* desc;
        const char* subjects;
        double cashChange;
    };
    // Row 6 (type 3) has no case here, because no deal is written for it.
    const Case cases[] = {
        {"{工资}三月", "300101", 10.0},
        {"{彩票中奖}r2", "300107", 20.0},   // unknown income category
        {"{无此类别}r3", "400701", 30.0},   // unknown spending category
        {"r4", "400701", 40.0},             // legacy category missing: spending all the same
        {"{无此类别}r5", "400701", 250.5},  // the sign of the amount says nothing
        {"{无此类别}r7", "300107", 70.0},   // income, whatever the category's direction
        {"{工资}r8", "400701", 80.0},       // spending, whatever the category's direction
        {"r9", "300107", 90.0},
        {"r10", "300107", 5.0},             // only the category could say: other income
    };
    // Every written row is DEAL_TYPE 2, whatever its direction.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desc);
        const SqlRow row = Deal(std::string("DEAL_DESC='") + c.desc + "'");
        EXPECT_EQ(row.at("SUBJECTS"), c.subjects);
        EXPECT_EQ(Num(row, "CASH_CHANGE"), c.cashChange);
        EXPECT_EQ(row.at("DEAL_TYPE"), "2");
        EXPECT_EQ(row.at("DEAL_DATE").substr(0, 8), "2010-01-");
    }
    // 10 legacy rows give 9 deals: type 3 writes nothing.
    EXPECT_EQ(ledger.Count("DEAL"), 9) << "type 3 has no rule";
    EXPECT_TRUE(HasDetailLine("成功导入 9 条交易记录。"));
    // The row whose direction rests on the fall-back alone is flagged for the user.
    for (const ReportRow& row : dealRows) {
        const bool warned = !row.notes.empty() && row.notes[0].find("类别 99") != std::string::npos;
        EXPECT_EQ(warned, row.legacyId == 10) << row.legacyId;
    }
}

// Type 8 moves money into the deposit and type 9 takes it out. Each writes a bank half and a
// deposit half. Row 3 has no TDate, and row 4 has no second account.
TEST_F(DealImport, FixedDepositTransfersGoThroughTheirCounterEntries)
{
    Import("set ID=1 | AcctNo1=1 | AcctNo2=3 | TDate=2010-02-01 | TransType=8 | CategoryID=0 | Sum1=1000.00 | "
           "Description=存入\n"
           "set ID=2 | AcctNo1=3 | AcctNo2=1 | TDate=2010-03-01 | TransType=9 | CategoryID=0 | Sum1=400.00 | "
           "Description=取出\n"
           "set ID=3 | AcctNo1=1 | AcctNo2=3 | TransType=8 | CategoryID=0 | Sum1=5.00 | Description=无日期\n"
           "set ID=4 | AcctNo1=3 | AcctNo2=0 | TDate=2010-04-01 | TransType=8 | CategoryID=0 | Sum1=7.00 | "
           "Description=单边\n");
    const std::string a = Id("BankA"), d = Id("DepositD");

    // The deposit's half of type 8 is booked as income (300107), with BankA as its counter
    // account.
    const SqlRow intoDeposit = Deal("ACCOUNTID=" + d + " AND DEAL_DESC='存入'");
    EXPECT_EQ(intoDeposit.at("DEAL_TYPE"), "23");
    EXPECT_EQ(intoDeposit.at("SUBJECTS"), "300107");
    EXPECT_EQ(intoDeposit.at("ACCOUNT_REAL"), a);
    EXPECT_EQ(Num(intoDeposit, "CASH_CHANGE"), 1000.0);
    const SqlRow fromBank = Deal("ACCOUNTID=" + a + " AND DEAL_DESC='存入'");
    EXPECT_EQ(fromBank.at("DEAL_TYPE"), "23");
    EXPECT_EQ(fromBank.at("SUBJECTS"), "400701");
    EXPECT_EQ(Num(fromBank, "CASH_CHANGE"), 1000.0);

    const SqlRow outOfDeposit = Deal("ACCOUNTID=" + d + " AND DEAL_DESC='取出'");
    EXPECT_EQ(outOfDeposit.at("DEAL_TYPE"), "24");
    EXPECT_EQ(outOfDeposit.at("SUBJECTS"), "400701");
    const SqlRow intoBank = Deal("ACCOUNTID=" + a + " AND DEAL_DESC='取出'");
    EXPECT_EQ(intoBank.at("SUBJECTS"), "300107");
    EXPECT_EQ(Num(intoBank, "CASH_CHANGE"), 400.0);

    // Both relations lead from the bank half to the deposit half and hold no VAL.
    EXPECT_EQ(Relations(),
              (std::vector<std::string>{fromBank.at("DEAL_ID") + " DQCK DEAL " + intoDeposit.at("DEAL_ID") + " ",
                                        intoBank.at("DEAL_ID") + " DQQK DEAL " + outOfDeposit.at("DEAL_ID") + " "}));
    // A transfer out of a deposit without a second account keeps the half that leaves
    // the deposit: money out, on the deposit itself.
    const SqlRow oneSided = Deal("DEAL_DESC='单边'");
    // The one-sided row stays on the deposit, with no counter account, and is booked as spending
    // of type 23.
    EXPECT_EQ(oneSided.at("ACCOUNTID"), d);
    EXPECT_EQ(oneSided.at("ACCOUNT_REAL"), "0");
    EXPECT_EQ(oneSided.at("DEAL_TYPE"), "23");
    EXPECT_EQ(oneSided.at("SUBJECTS"), "400701");

    // The row without a date could not be written and is not counted as imported.
    EXPECT_EQ(ledger.Count("DEAL"), 5);
    // Rows 1, 2 and 4 are counted; the five deals are 2 + 2 + 1.
    EXPECT_TRUE(HasDetailLine("成功导入 3 条交易记录。"));
}

// Type 48 (a claim) is booked on the medical sub-account. Type 46 (a payment) writes a master on
// the parent account PensionP, a posting on the pension sub-account and a counter entry on BankB.
TEST_F(DealImport, SocialSecurityPostingsWriteCounterEntriesAndTheMasterOfAPayment)
{
    // The withdrawal comes first, so the payment's master must not inherit its amount.
    Import("set ID=1 | AcctNo1=5 | AcctNo2=2 | TDate=2010-04-01 | TransType=48 | CategoryID=0 | Sum1=80.00 | "
           "Description=报销\n"
           "set ID=2 | AcctNo1=4 | AcctNo2=2 | TDate=2010-04-02 | TransType=46 | CategoryID=0 | Sum1=500.00 | "
           "Description=缴费\n");
    // The sub-accounts are looked up by the names the account stage gives them for InsureType 10
    // and 13. `parent` is the legacy account itself.
    const std::string b = Id("BankB"), pension = Id("养老保险"), medical = Id("医疗保险");
    const std::string parent = Id("PensionP");

    const SqlRow claim = Deal("ACCOUNTID=" + medical);
    EXPECT_EQ(claim.at("DEAL_TYPE"), "61");
    EXPECT_EQ(claim.at("SUBJECTS"), "400701");
    EXPECT_EQ(claim.at("ACCOUNT_REAL"), b);
    const SqlRow claimCounter = Deal("ACCOUNTID=" + b + " AND DEAL_TYPE='61'");
    EXPECT_EQ(claimCounter.at("SUBJECTS"), "300107");
    EXPECT_EQ(Num(claimCounter, "CASH_CHANGE"), 80.0);

    // The master has zero cash and subject 0, even though the claim written just before it carried
    // 80.
    const SqlRow master = Deal("ACCOUNTID=" + parent);
    EXPECT_EQ(master.at("DEAL_TYPE"), "59");
    EXPECT_EQ(master.at("SUBJECTS"), "0");
    EXPECT_EQ(Num(master, "CASH_CHANGE"), 0.0);
    EXPECT_EQ(master.at("ACCOUNT_REAL"), "0");
    // For the posting, INVEST equals the payment amount and RECOVER stays 0.
    const SqlRow posting = Deal("ACCOUNTID=" + pension);
    EXPECT_EQ(posting.at("DEAL_TYPE"), "59");
    EXPECT_EQ(posting.at("SUBJECTS"), "300107");
    EXPECT_EQ(Num(posting, "CASH_CHANGE"), 500.0);
    EXPECT_EQ(Num(posting, "INVEST"), 500.0);
    EXPECT_EQ(Num(posting, "RECOVER"), 0.0);
    EXPECT_EQ(posting.at("ACCOUNT_REAL"), b);
    const SqlRow counter = Deal("ACCOUNTID=" + b + " AND DEAL_TYPE='59'");
    EXPECT_EQ(counter.at("SUBJECTS"), "400701");
    EXPECT_EQ(Num(counter, "CASH_CHANGE"), 500.0);
    EXPECT_EQ(Num(counter, "INVEST"), 500.0);
    EXPECT_EQ(counter.at("ACCOUNT_REAL"), pension);

    // SBBX links the claim's counter entry to the claim. SHEBAOJF links the bank's counter entry
    // to the posting, and SBJFZJL links the posting to the master.
    EXPECT_EQ(Relations(),
              (std::vector<std::string>{claimCounter.at("DEAL_ID") + " SBBX DEAL " + claim.at("DEAL_ID") + " ",
                                        counter.at("DEAL_ID") + " SHEBAOJF DEAL " + posting.at("DEAL_ID") + " ",
                                        posting.at("DEAL_ID") + " SBJFZJL DEAL " + master.at("DEAL_ID") + " "}));
    // Five deals: two for the claim and three for the payment.
    EXPECT_EQ(ledger.Count("DEAL"), 5);
    EXPECT_TRUE(HasDetailLine("成功导入 2 条交易记录。"));
}

// Type 13 with Sum1 = 1000 shares at price 10, and Sum2 = 10050 including the 50 fee. Row 1 has no
// paying account; row 2 is paid from BankB.
TEST_F(DealImport, StockPurchaseBuildsTheHoldingAndAPaidPurchaseAlsoBooksTheCashSide)
{
    const std::string trade = "TransType=13 | CategoryID=0 | Sum1=1000 | Sum2=10050.00 | price=10 | AssetID1=9 | "
                              "Commission=50.00 | FiscalFee=0 | TransFee=0 | TackFee=0 | TotalFee=50.00";
    Import("set ID=1 | AcctNo1=6 | AcctNo2=0 | TDate=2010-05-01 | Description=买入 | " + trade + "\n" +
           "set ID=2 | AcctNo1=6 | AcctNo2=2 | TDate=2010-05-02 | Description=付款 | " + trade + "\n");
    const std::string s = Id("StocksS"), b = Id("BankB");

    const SqlRow buy = Deal("DEAL_DESC='买入'");
    EXPECT_EQ(buy.at("ACCOUNTID"), s);
    EXPECT_EQ(buy.at("DEAL_TYPE"), "121");
    // DEAL_CODE comes from the TBSecurities row whose TransObjID matches AssetID1 = 9 (SecuCode
    // 600000).
    EXPECT_EQ(buy.at("DEAL_CODE"), "SH600000");
    EXPECT_EQ(buy.at("SUBJECTS"), "400701");
    EXPECT_EQ(Num(buy, "AMOUNT"), 1000.0);
    EXPECT_EQ(Num(buy, "CASH_CHANGE"), 10050.0);
    // INVEST is 10000, against a cash change of 10050 and a fee of 50.
    EXPECT_EQ(Num(buy, "INVEST"), 10000.0);
    // Four fee lines: 50.00 for the commission and 0.00 for each of the other three fees.
    EXPECT_EQ(ExtLines(buy.at("DEAL_ID")), (std::vector<std::string>{"26=50.00", "27=0.00", "28=0.00", "29=0.00"}));
    // The paid purchase buys its shares too: one holding of both purchases.
    const SqlRow paid = Deal("DEAL_DESC='付款' AND DEAL_TYPE='121'");
    EXPECT_EQ(paid.at("ACCOUNTID"), s);
    EXPECT_EQ(paid.at("ACCOUNT_REAL"), "0");
    EXPECT_EQ(paid.at("PRODID"), buy.at("PRODID"));
    // A single holding: LOT 2000 is the 1000 shares of each of the two purchases.
    const SqlRow holding = ledger.Row("PROD", "PRODID=" + buy.at("PRODID"));
    EXPECT_EQ(holding.at("PROD_CODE"), "SH600000");
    EXPECT_EQ(holding.at("ACCOUNTID"), s);
    EXPECT_EQ(Num(holding, "LOT"), 2000.0);
    // Two relation rows, even though PROD holds just one holding.
    EXPECT_EQ(ledger.Count("ACCOUNT_PROD_RELA"), 2);

    // Its cash side: into the securities account from the bank, which pays.
    const SqlRow cash = Deal("ACCOUNTID=" + s + " AND DEAL_DESC='付款' AND DEAL_TYPE='111'");
    EXPECT_EQ(cash.at("DEAL_TYPE"), "111");
    EXPECT_EQ(cash.at("SUBJECTS"), "300107");
    EXPECT_EQ(Num(cash, "CASH_CHANGE"), 10050.0);
    EXPECT_EQ(Num(cash, "INVEST"), 10050.0);
    EXPECT_EQ(Num(cash, "FEE"), 0.0);
    EXPECT_EQ(cash.at("ACCOUNT_REAL"), b);
    const SqlRow counter = Deal("ACCOUNTID=" + b);
    EXPECT_EQ(counter.at("DEAL_TYPE"), "111");
    EXPECT_EQ(counter.at("SUBJECTS"), "400701");
    EXPECT_EQ(Num(counter, "CASH_CHANGE"), 10050.0);
    EXPECT_EQ(Relations(), (std::vector<std::string>{counter.at("DEAL_ID") + " ZF DEAL " + cash.at("DEAL_ID") + " "}));
    EXPECT_EQ(ledger.Count("PROD"), 1);
    EXPECT_EQ(ledger.Count("DEAL"), 4);
    // BankB pays 10050. StocksS has 2 × −10050 for the purchases and +10050 from the bank, which
    // leaves −10050.
    EXPECT_EQ(Num(ledger.Row("ACCOUNTINFO", "ACCOUNTID=" + b), "BALANCE"), -10050.0);
    EXPECT_EQ(Num(ledger.Row("ACCOUNTINFO", "ACCOUNTID=" + s), "BALANCE"), -10050.0) << "the unpaid purchase";
    EXPECT_TRUE(HasDetailLine("成功导入 2 条交易记录。"));
}

// A trade without TDate writes nothing, and it does not leave a holding or a relation behind.
TEST_F(DealImport, TradeThatCannotBeWrittenLeavesNoHoldingBehind)
{
    Import("set ID=1 | AcctNo1=6 | TransType=13 | CategoryID=0 | Sum1=1000 | Sum2=10050.00 | price=10 | "
           "AssetID1=9 | TotalFee=50.00 | Description=无日期\n");
    EXPECT_EQ(ledger.Count("DEAL"), 0);
    EXPECT_EQ(ledger.Count("PROD"), 0);
    EXPECT_EQ(ledger.Count("ACCOUNT_PROD_RELA"), 0);
    EXPECT_FALSE(HasDetailLine("成功导入 1 条交易记录。"));
}

// Legacy account 7 is not imported, and its GroupID names template account 1. Row 1 is booked only
// on account 7, so it is dropped. Row 2 keeps its BankA half, with no counter account.
TEST_F(DealImport, AccountNotImportedIsNeverBookedOn)
{
    Import("set ID=1 | AcctNo1=7 | TDate=2010-06-01 | TransType=2 | CategoryID=3 | Sum1=10.00 | Description=应收\n"
           "set ID=2 | AcctNo1=1 | AcctNo2=7 | TDate=2010-06-02 | TransType=1 | CategoryID=1 | Sum1=20.00 | "
           "Description=收款\n");
    EXPECT_EQ(ledger.Count("DEAL", "DEAL_DESC='{无此类别}应收'"), 0);
    // Neither field may land on account 1, which the GroupID would have pointed to.
    EXPECT_EQ(ledger.Count("DEAL", "ACCOUNTID=1 OR ACCOUNT_REAL=1"), 0);
    const SqlRow income = Deal("DEAL_DESC='{工资}收款'");
    EXPECT_EQ(income.at("ACCOUNTID"), Id("BankA"));
    EXPECT_EQ(income.at("ACCOUNT_REAL"), "0");
    EXPECT_TRUE(HasDetailLine("成功导入 1 条交易记录。"));
}

// Type 79 writes an outgoing half of type 27 on BankA, an incoming half on BankB, and a zero fee
// of type 28. Type 80 writes type 15 with subjects 300109 on BankB and 400702 on BankA.
TEST_F(DealImport, RepaymentAndBookedTransferFollowUps)
{
    Import("set ID=1 | AcctNo1=1 | AcctNo2=2 | TDate=2010-07-01 | TransType=79 | CategoryID=0 | Sum1=300.00 | "
           "Description=还款\n"
           "set ID=2 | AcctNo1=1 | AcctNo2=2 | TDate=2010-07-02 | TransType=80 | CategoryID=0 | Sum1=70.00 | "
           "Description=划转\n");
    const std::string a = Id("BankA"), b = Id("BankB");
    struct Case {
        const char* desc;
        std::string account;
        const char* dealType;
        const char* subjects;
        std::string real;
        double cashChange;
    };
    const Case cases[] = {
        {"还款", a, "27", "400701", b, 300.0}, {"还款", b, "27", "300107", a, 300.0},
        {"还款", a, "28", "400701", b, 0.0},   {"划转", b, "15", "300109", a, 70.0},
        {"划转", a, "15", "400702", b, 70.0},
    };
    // The key joins description, account and deal type, because the description and account
    // together do not single out a deal.
    std::map<std::string, std::string> ids;  // "desc account type" -> DEAL_ID
    for (const Case& c : cases) {
        const std::string key = std::string(c.desc) + " " + c.account + " " + c.dealType;
        SCOPED_TRACE(key);
        const SqlRow row = Deal(std::string("DEAL_DESC='") + c.desc + "' AND ACCOUNTID=" + c.account +
                                " AND DEAL_TYPE='" + c.dealType + "'");
        EXPECT_EQ(row.at("SUBJECTS"), c.subjects);
        EXPECT_EQ(row.at("ACCOUNT_REAL"), c.real);
        EXPECT_EQ(Num(row, "CASH_CHANGE"), c.cashChange);
        ids[key] = row.at("DEAL_ID");
    }
    const std::string repayment = ids["还款 " + a + " 27"];
    const std::string booked = ids["划转 " + b + " 15"];
    // Both TXCR relations point at the half whose id was kept as `repayment` or `booked`; TXSXF
    // links the fee.
    EXPECT_EQ(Relations(), (std::vector<std::string>{ids["还款 " + b + " 27"] + " TXCR DEAL " + repayment + " ",
                                                     ids["还款 " + a + " 28"] + " TXSXF DEAL " + repayment + " ",
                                                     ids["划转 " + a + " 15"] + " TXCR DEAL " + booked + " "}));
    EXPECT_TRUE(HasDetailLine("成功导入 5 条交易记录。"));
}

// A securities account's cash moves as any account's: transfers in and out book both
// halves, spending and negative adjustments take money out, income naming a second
// account is booked. A transfer to or from an account that was not imported books the
// half on the imported account and says that the other half has no account.
TEST_F(DealImport, CashOfASecuritiesAccountAndOfAccountsNotImportedMovesBothWays)
{
    // Rows 6 and 7 move money between BankA and account 7, which is not imported. Row 4 is type 72
    // with a negative amount, −20.
    Import("set ID=1 | AcctNo1=1 | AcctNo2=6 | TDate=2010-03-01 | TransType=4 | CategoryID=0 | Sum1=500.00 | "
           "Description=转入证券\n"
           "set ID=2 | AcctNo1=6 | AcctNo2=2 | TDate=2010-03-02 | TransType=4 | CategoryID=0 | Sum1=200.00 | "
           "Description=转出证券\n"
           "set ID=3 | AcctNo1=6 | TDate=2010-03-03 | TransType=2 | CategoryID=3 | Sum1=10.00 | Description=手续费\n"
           "set ID=4 | AcctNo1=6 | TDate=2010-03-04 | TransType=72 | CategoryID=0 | Sum1=-20.00 | Description=调整\n"
           "set ID=5 | AcctNo1=6 | AcctNo2=2 | TDate=2010-03-05 | TransType=1 | CategoryID=1 | Sum1=30.00 | "
           "Description=分红\n"
           "set ID=6 | AcctNo1=7 | AcctNo2=1 | TDate=2010-03-06 | TransType=4 | CategoryID=0 | Sum1=300.00 | "
           "Description=还款\n"
           "set ID=7 | AcctNo1=1 | AcctNo2=7 | TDate=2010-03-07 | TransType=4 | CategoryID=0 | Sum1=100.00 | "
           "Description=借出\n");
    const std::string a = Id("BankA"), b = Id("BankB"), s = Id("StocksS");
    // BankA: −500 + 300 − 100 = −300. BankB: +200. StocksS: +500 − 200 − 10 − 20 + 30 = 300.
    const std::pair<std::string, const char*> balances[] = {{a, "-300.00"}, {b, "200.00"}, {s, "300.00"}};
    for (const auto& [account, balance] : balances)
        EXPECT_EQ(ledger.Scalar("select printf('%.2f', BALANCE) from ACCOUNTINFO where ACCOUNTID=" + account), balance)
            << account;
    const SqlRow in = Deal("ACCOUNTID=" + s + " AND DEAL_DESC='转入证券'");
    EXPECT_EQ(in.at("DEAL_TYPE"), "5");
    EXPECT_EQ(in.at("ACCOUNT_REAL"), a);
    EXPECT_EQ(ledger.Count("DEAL_RELA", "RELA_TYPE='ZZ' AND DEAL_ID=" + in.at("DEAL_ID")), 1);
    EXPECT_EQ(Deal("ACCOUNTID=" + s + " AND DEAL_DESC='{工资}分红'").at("ACCOUNT_REAL"), b);
    // Every row is imported. Only rows 6 and 7, whose other account is 7, carry the note about
    // that account.
    for (const ReportRow& row : dealRows) {
        SCOPED_TRACE(row.legacyId);
        EXPECT_EQ(row.disposition, Disposition::Imported);
        const bool halfOnly = row.legacyId == 6 || row.legacyId == 7;
        EXPECT_EQ(std::any_of(row.notes.begin(), row.notes.end(),
                              [](const std::string& note) { return note.find("对方账户 7 不在新账簿中") != std::string::npos; }),
                  halfOnly);
    }
}

// Transfers whose receiving account is missing or not imported: the payer loses the
// amount, and nothing lands on account 0 or on the payer as income.
TEST_F(DealImport, TransfersWithoutAReceivingAccountTakeTheMoneyOutOfThePayer)
{
    // Row 1 has no receiver and row 2's receiver is not imported. Row 3 takes money out of the
    // deposit with no second account.
    Import("set ID=1 | AcctNo1=1 | AcctNo2=0 | TDate=2010-07-02 | TransType=80 | CategoryID=0 | Sum1=60.00 | "
           "Description=无收款方\n"
           "set ID=2 | AcctNo1=1 | AcctNo2=7 | TDate=2010-07-03 | TransType=80 | CategoryID=0 | Sum1=5.00 | "
           "Description=收款方未导入\n"
           "set ID=3 | AcctNo1=3 | AcctNo2=0 | TDate=2010-07-04 | TransType=8 | CategoryID=0 | Sum1=1000.00 | "
           "Description=定期转出\n");
    const std::string a = Id("BankA"), d = Id("DepositD");
    const std::pair<const char*, std::string> cases[] = {{"无收款方", a}, {"收款方未导入", a}, {"定期转出", d}};
    for (const auto& [desc, account] : cases) {
        SCOPED_TRACE(desc);
        const SqlRow row = Deal(std::string("DEAL_DESC='") + desc + "'");
        EXPECT_EQ(row.at("ACCOUNTID"), account);
        EXPECT_EQ(row.at("ACCOUNT_REAL"), "0");
        // The subject of the single deal written is never one of type Income.
        EXPECT_NE(ledger.Scalar("SELECT SUBJECT_TYPE FROM SUBJECT WHERE SUBJECT_ID=" + row.at("SUBJECTS")), "Income");
    }
    // No deal lands on account 0, and none is booked with the income subjects 300109 or 300107.
    EXPECT_EQ(ledger.Count("DEAL", "SUBJECTS IN (300109, 300107) OR ACCOUNTID=0"), 0);
    // BankA loses 60 + 5 = 65, and the deposit loses 1000.
    EXPECT_EQ(Num(ledger.Row("ACCOUNTINFO", "ACCOUNTID=" + a), "BALANCE"), -65.0);
    EXPECT_EQ(Num(ledger.Row("ACCOUNTINFO", "ACCOUNTID=" + d), "BALANCE"), -1000.0);
    EXPECT_TRUE(HasDetailLine("成功导入 3 条交易记录。"));
}

// A legacy table without a column the import looks rows up by, or reads from the row it
// finds, ends the import with both named, whatever else the book holds.
TEST_F(DealImport, ALegacyTableWithoutAColumnItNeedsEndsTheImportNamingBoth)
{
    // The book names a row in every table used for look-ups, and the three transactions reach the
    // stages for spending, stocks and funds.
    const std::string book = R"(
table TBStdAcct
set ID=1 | Name=BankA | AcctType=2 | CurrType=1
set ID=3 | Name=DepositD | AcctType=5
set ID=4 | Name=PensionP | AcctType=13
set ID=6 | Name=StocksS | AcctType=8
set ID=8 | Name=CardC | AcctType=3
set ID=9 | Name=FundF | AcctType=10
table TBCurrency
set ID=1 | EnglishAbbr=RMB | ChineseName=人民币
table TBCreditCardAcct
set AcctID=8 | BillsCycle=12 | PayType=1 | PaymentCycle=5 | Limited=5000
table TBDepositAcct
set AcctID=3 | Type=0 | BeginDate=2009-03-15 | YRate=2250000 | RemindFlag=0 | Term=12
table TBInsure
set AcctID=4 | InsureType=10
table TBSecurities
set TransObjID=9 | SecuType=2 | SecuCode=600000 | SecuName=浦发
table TBOpenFund
set TransObjID=4 | Code=000001
table TBCategory
set ID=3 | CName=【支出】无此类别 | CType=0
table TBTransaction
set ID=1 | AcctNo1=1 | TDate=2010-01-07 | TransType=2 | CategoryID=3 | Sum1=30.00 | Description=午饭
set ID=2 | AcctNo1=6 | TDate=2010-05-01 | TransType=13 | CategoryID=0 | Sum1=10 | Sum2=100 | AssetID1=9
set ID=3 | AcctNo1=9 | TDate=2010-05-02 | TransType=29 | CategoryID=0 | Sum1=10 | Sum2=100 | AssetID1=4
)";
    const std::pair<const char*, const char*> cases[] = {
        {"TBCategory", "ID"},        {"TBCategory", "CType"},       {"TBCurrency", "ID"},
        {"TBCurrency", "EnglishAbbr"}, {"TBDepositAcct", "AcctID"},  {"TBCreditCardAcct", "AcctID"},
        {"TBInsure", "AcctID"},      {"TBSecurities", "TransObjID"}, {"TBOpenFund", "TransObjID"},
    };
    // Each case removes one column and expects DoImport to throw. The message must name both table
    // and column and show no raw "Field '" or SELECT text.
    for (const auto& [table, column] : cases) {
        SCOPED_TRACE(std::string(table) + "." + column);
        // A fresh ledger for each case, so that an import that failed earlier cannot leave rows
        // behind.
        qvtest::TempLedger target;
        SetAccountBook(target.Path(), "");
        const qvtest::LegacyBookFiles files =
            qvtest::WriteLegacyBook(target.Dir(), book, [table = table, column = column](legacybook::Book& b) {
                legacybook::Table& t = *b.Find(table);
                const auto at = static_cast<std::size_t>(t.ColumnIndex(column));
                // The column and the same index in every row are erased together, so the rows stay
                // aligned with the columns.
                t.columns.erase(t.columns.begin() + static_cast<std::ptrdiff_t>(at));
                for (auto& row : t.rows)
                    row.erase(row.begin() + static_cast<std::ptrdiff_t>(at));
            });
        TImportQv engine;
        std::string message;
        // The return value is not checked. When nothing throws, `message` stays empty and the find
        // checks below fail.
        try {
            engine.DoImport(nullptr, files.book, target.Path(), files.workgroup, target.Dir() + "/QelvarImport");
        } catch (const std::exception& error) {
            message = error.what();
        }
        // The table and the column, whether the import's look-up or the book's own query
        // found the column missing.
        EXPECT_NE(message.find(table), std::string::npos) << message;
        EXPECT_NE(message.find(column), std::string::npos) << message;
        EXPECT_EQ(message.find("Field '"), std::string::npos) << message;
        EXPECT_EQ(message.find("SELECT"), std::string::npos) << message;
        // Closed after each case, before the next case opens its own ledger.
        Vexdb().Close();
    }
}

// A credit card whose currency the book does not know is an RMB card, and its
// sub-account is named so, not after the currency an earlier card looked up.
TEST_F(DealImport, ACardOfAnUnknownCurrencyIsNamedAfterItsOwnCurrency)
{
    // CardU is looked up first and finds USD. CardX names currency 77, which TBCurrency does not
    // hold.
    ImportDescription(R"(
table TBCurrency
set ID=2 | EnglishAbbr=USD | ChineseName=美元
table TBStdAcct
set ID=1 | Name=CardU | AcctType=3 | CurrType=2
set ID=2 | Name=CardX | AcctType=3 | CurrType=77
)");
    const SqlRow card = ledger.Row("ACCOUNTINFO", "ACCOUNT_NAME='CardX'");
    EXPECT_EQ(card.at("MONEY_TYPE"), "RMB");
    const SqlRow sub = ledger.Row("ACCOUNTINFO", ChildOf(card.at("ACCOUNTID")));
    // The sub-account is named 人民币 even though TBCurrency has no row for RMB, not 美元 from the card
    // before.
    EXPECT_EQ(sub.at("ACCOUNT_NAME"), "人民币");
    EXPECT_EQ(sub.at("MONEY_TYPE"), "RMB");
}

TEST_F(DealImport, DepositInterestKeepsTheTermAndTheRateLines)
{
    // Commission holds a term in months and Commission2 holds a rate.
    Import("set ID=1 | AcctNo1=3 | TDate=2010-08-01 | TransType=71 | CategoryID=0 | Sum1=100.00 | Sum2=20.00 | "
           "Commission=24 | Commission2=2.5 | Description=i1\n"
           "set ID=2 | AcctNo1=3 | TDate=2010-08-02 | TransType=71 | CategoryID=0 | Sum1=100.00 | Sum2=0 | "
           "Commission=5 | Commission2=3 | Description=i2\n"
           "set ID=3 | AcctNo1=3 | TDate=2010-08-03 | TransType=71 | CategoryID=0 | Sum1=100.00 | Sum2=0 | "
           "Commission=0 | Commission2=1.25 | Description=i3\n");
    // 24 months is a whole number of years and is written as 2 年. 5 months stays 5 月. A term of 0
    // writes no term lines, only the rate.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"i1", {"23=2", "24=年", "25=2.5"}}, {"i2", {"23=5", "24=月", "25=3"}}, {"i3", {"25=1.25"}}};
    for (const auto& [desc, lines] : cases) {
        SCOPED_TRACE(desc);
        const SqlRow row = Deal(std::string("DEAL_DESC='") + desc + "'");
        EXPECT_EQ(row.at("DEAL_TYPE"), "31");
        EXPECT_EQ(row.at("SUBJECTS"), "300107");
        EXPECT_EQ(ExtLines(row.at("DEAL_ID")), lines);
    }
    const SqlRow first = Deal("DEAL_DESC='i1'");
    // CASH_CHANGE and TAX are both Sum1 + Sum2 = 120, while INVEST is Sum2 = 20.
    EXPECT_EQ(Num(first, "CASH_CHANGE"), 120.0);
    EXPECT_EQ(Num(first, "TAX"), 120.0);
    EXPECT_EQ(Num(first, "INVEST"), 20.0);
}

// With the reference rows there are seven TBStdAcct rows, and the stop comes at the second step.
// BankB is the second account, so it is never written.
TEST_F(DealImport, StopDuringTheAccountStageSkipsTheLaterStages)
{
    // Steps: one per account row (seven), then one per transaction; stop at the second.
    Import("set ID=1 | AcctNo1=1 | TDate=2010-06-01 | TransType=2 | CategoryID=3 | Sum1=10.00 | Description=x\n",
           true, 2);
    EXPECT_EQ(ledger.Count("DEAL"), 0);
    EXPECT_EQ(ledger.Count("ACCOUNTINFO", "ACCOUNT_NAME='BankB'"), 0);
    // A stopped import never reports the completion value −1.
    EXPECT_EQ(std::count(progress.begin(), progress.end(), -1), 0) << "no completion after a stop";
    EXPECT_TRUE(DetailLogPath.empty());
}

TEST_F(DealImport, BookWithoutRowsWritesNoDetailLog)
{
    Import("", false);
    EXPECT_EQ(ledger.Count("DEAL"), 0);
    EXPECT_TRUE(detail.empty());
    // Even an empty book reports one step and then the completion value −1.
    EXPECT_EQ(progress, (std::vector<std::int32_t>{0, -1}));
    EXPECT_TRUE(DetailLogPath.empty());
}

// One book covers a card, three deposits and two insurances. Each is checked for its spec id, its
// sub-account and its extension lines.
TEST_F(DealImport, AccountKindsWithTheirSubAccountsAndExtensionLines)
{
    ImportDescription(R"(
table TBCurrency
set ID=1 | EnglishAbbr=RMB | ChineseName=人民币
set ID=2 | EnglishAbbr=USD | ChineseName=美元
table TBStdAcct
set ID=1 | Name=CardU | AcctType=3 | CurrType=2
set ID=2 | Name=Dep24 | AcctType=5 | CurrType=1
set ID=3 | Name=Dep18 | AcctType=5 | CurrType=1
set ID=4 | Name=Dep0 | AcctType=5 | CurrType=1
set ID=5 | Name=Jobless | AcctType=13
set ID=6 | Name=LifeL | AcctType=13
table TBCreditCardAcct
set AcctID=1 | BillsCycle=12 | PayType=1 | PaymentCycle=5 | Limited=5000
table TBDepositAcct
set AcctID=2 | Type=0 | BeginDate=2009-03-15 | YRate=2250000 | RemindFlag=1 | Term=24
set AcctID=3 | Type=5 | BeginDate=2009-03-15 | YRate=2250000 | RemindFlag=0 | Term=18
set AcctID=4 | Type=1 | BeginDate=2009-03-15 | YRate=2250000 | RemindFlag=0 | Term=0
table TBInsure
set AcctID=5 | InsureType=12
set AcctID=6 | InsureType=3
)");
    // Spec 999 lines are left out, so the lists compare only the lines that come from the legacy
    // rows.
    const auto ext = [&](const std::string& accountId) {
        std::vector<std::string> lines;
        for (const SqlRow& row : ledger.Rows("select ACCOUNT_EXT_SPEC_ID, VAL from ACCOUNT_EXT where ACCOUNTID=" +
                                             accountId + " and ACCOUNT_EXT_SPEC_ID<>999 order by rowid"))
            lines.push_back(row.at("ACCOUNT_EXT_SPEC_ID") + "=" + row.at("VAL"));
        return lines;
    };
    // BillsCycle 12 and PaymentCycle 5 come first, then two zeros, then Limited 5000.00 twice.
    const std::vector<std::string> cardLines{"1=12", "2=5", "3=0", "4=0", "5=5000.00", "6=5000.00"};
    const SqlRow card = ledger.Row("ACCOUNTINFO", "ACCOUNT_NAME='CardU'");
    EXPECT_EQ(card.at("ACCOUNT_SPEC_ID"), "8");
    EXPECT_EQ(card.at("MONEY_TYPE"), "USD");
    EXPECT_EQ(ext(card.at("ACCOUNTID")), cardLines);
    // The card's sub-account is named after its currency and repeats the card's extension lines.
    const SqlRow cardSub = ledger.Row("ACCOUNTINFO", ChildOf(card.at("ACCOUNTID")));
    EXPECT_EQ(cardSub.at("ACCOUNT_NAME"), "美元");
    EXPECT_EQ(cardSub.at("ACCOUNT_SPEC_ID"), "35");
    EXPECT_EQ(ext(cardSub.at("ACCOUNTID")), cardLines);

    // Term 24 is written as 2 年, term 18 as 18 月, and term 0 writes no lines.
    const std::pair<const char*, std::vector<std::string>> deposits[] = {
        {"Dep24", {"62=2", "63=年"}}, {"Dep18", {"62=18", "63=月"}}, {"Dep0", {}}};
    for (const auto& [name, lines] : deposits) {
        SCOPED_TRACE(name);
        const SqlRow deposit = ledger.Row("ACCOUNTINFO", std::string("ACCOUNT_NAME='") + name + "'");
        EXPECT_EQ(ext(deposit.at("ACCOUNTID")), lines);
        // YRate 2250000 is read as a rate of 2.25.
        EXPECT_DOUBLE_EQ(Num(deposit, "YEAR_RATE"), 2.25);
    }
    EXPECT_EQ(ledger.Row("ACCOUNTINFO", "ACCOUNT_NAME='Dep18'").at("ACCOUNT_SPEC_ID"), "27") << "Type 5 as Type 0";

    // InsureType 12 gives spec 26, with a sub-account named 失业保险 (spec 42). InsureType 3 gives
    // spec 25, with a sub-account named after the account itself (spec 36).
    const SqlRow jobless = ledger.Row("ACCOUNTINFO", "ACCOUNT_NAME='Jobless'");
    EXPECT_EQ(jobless.at("ACCOUNT_SPEC_ID"), "26");
    const SqlRow joblessSub = ledger.Row("ACCOUNTINFO", ChildOf(jobless.at("ACCOUNTID")));
    EXPECT_EQ(joblessSub.at("ACCOUNT_SPEC_ID"), "42");
    EXPECT_EQ(joblessSub.at("ACCOUNT_NAME"), "失业保险");
    const SqlRow life = ledger.Row("ACCOUNTINFO", "ACCOUNT_NAME='LifeL' AND ACCOUNT_SPEC_ID=25");
    const SqlRow lifeSub = ledger.Row("ACCOUNTINFO", ChildOf(life.at("ACCOUNTID")));
    EXPECT_EQ(lifeSub.at("ACCOUNT_SPEC_ID"), "36");
    EXPECT_EQ(lifeSub.at("ACCOUNT_NAME"), "LifeL");
    EXPECT_TRUE(HasDetailLine("成功导入 6 条账户记录。"));
}

}  // namespace
