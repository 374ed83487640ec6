// Whole imports of a legacy book with rows of every disposition: the report names each
// legacy row once, its counts add up, and every identifier it claims is the ledger's.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/word_split.h"
#include "import/import_qv.h"
#include "import/import_report.h"
#include "tests/support/account_book.h"
#include "tools/legacybook/legacy_book.h"
#include "report_files.h"

namespace {

using reporttest::ReadFile;
using reporttest::ParseJson;

using qvtest::SqlRow;

// Persons: imported, linked to the ledger's own person, a second 张三 (merged with the
// first), a new and a known institution, a type that is never imported. Accounts:
// imported ones (a card in a currency without a rate to RMB, a pension with its
// sub-account), a deposit of type 6, an insurance without its detail row, a receivable.
// Transactions: a transfer with its follow-ups, a fixed-deposit transfer, a pension
// payment, a paid stock purchase, a type without rule, unknown and unimported accounts,
// a row without date, a social-security type on a bank account, a card expense.
constexpr const char* kBook = R"(
table TBPerson
set ID=1 | Name=张三 | Type=0
set ID=2 | Name=老王 | Type=0
set ID=3 | Name=张三 | Type=0
set ID=4 | Name=新银行 | Type=2
set ID=5 | Name=中国银行 | Type=2
set ID=6 | Name=路人 | Type=7
table TBCurrency
set ID=9 | EnglishAbbr=CHF | ChineseName=瑞士法郎
table TBStdAcct
set ID=1 | Name=BankA | AcctType=2 | Owner=1
set ID=2 | Name=BankB | AcctType=2
set ID=3 | Name=CardC | AcctType=3 | CurrType=9
set ID=4 | Name=DepositD | AcctType=5
set ID=5 | Name=Deposit6 | AcctType=5
set ID=6 | Name=InsureNoDetail | AcctType=13
set ID=7 | Name=ReceivableR | AcctType=4
set ID=8 | Name=PensionP | AcctType=13
set ID=9 | Name=StocksS | AcctType=8
table TBDepositAcct
set AcctID=4 | Type=0 | BeginDate=2009-03-15 | YRate=2250000 | RemindFlag=0 | Term=12
set AcctID=5 | Type=6 | BeginDate=2009-03-15 | YRate=2250000 | RemindFlag=0 | Term=12
table TBInsure
set AcctID=8 | InsureType=10
table TBSecurities
set TransObjID=9 | SecuType=2 | SecuCode=600000 | SecuName=浦发
table TBTransaction
set ID=1 | AcctNo1=1 | AcctNo2=2 | TDate=2010-01-05 | TransType=4 | Sum1=100.00 | Description=转账
set ID=2 | AcctNo1=1 | AcctNo2=4 | TDate=2010-02-01 | TransType=8 | Sum1=1000.00 | Description=存入
set ID=3 | AcctNo1=8 | AcctNo2=2 | TDate=2010-04-02 | TransType=46 | Sum1=500.00 | Description=缴费
set ID=4 | AcctNo1=9 | AcctNo2=2 | TDate=2010-05-02 | TransType=13 | Sum1=1000 | Sum2=10050.00 | price=10 | AssetID1=9 | Commission=50.00 | TotalFee=50.00 | Description=付款
set ID=5 | AcctNo1=1 | TDate=2010-01-10 | TransType=3 | Sum1=60.00 | Description=无规则
set ID=6 | AcctNo1=17 | TDate=2010-01-11 | TransType=2 | Sum1=1.00 | Description=无账户
set ID=7 | AcctNo1=7 | TDate=2010-01-12 | TransType=2 | Sum1=2.00 | Description=应收
set ID=8 | AcctNo1=1 | TransType=1 | Sum1=3.00 | Description=无日期
set ID=9 | AcctNo1=1 | AcctNo2=2 | TDate=2010-01-13 | TransType=46 | Sum1=4.00 | Description=种类不符
set ID=10 | AcctNo1=3 | TDate=2010-01-14 | TransType=2 | Sum1=20.00 | Description=刷卡
)";

// Sets the engine's stop flag at the given progress step.
class StopAt : public ProgressReceiver {
public:
    // Keeps a reference to the engine, so it must not outlive it; in Import both live through the
    // one DoImport call.
    StopAt(TImportQv& engine, int step) : engine_(engine), step_(step) {}
    void OnImportProgress(std::int32_t value) override
    {
        // Only reports of value 0 are counted, each as the start of one step. The step-th such
        // report sets the stop flag: with step 17 the seventeenth zero stops the engine. With step
        // 0 the pre-incremented count starts at 1 and never equals 0, so the flag is never set.
        if (value == 0 && ++done_ == step_)
            engine_.SetStop(true);
    }

private:
    TImportQv& engine_;
    int step_;
    // Number of zero-valued progress reports seen so far.
    int done_ = 0;
};

// Builds the legacy book and its workgroup file beside the fixture's ledger, imports them with one
// engine, and looks up the report's rows by table and legacy ID.
class ReportImport : public qvtest::AccountBookTest {
protected:
    // Imports kBook; with `stopAtStep` > 0 the import is stopped at that progress step.
    void Import(int stopAtStep = 0)
    {
        // A ledger person named 老王 exists before the import, so legacy person 2 of the same name
        // is expected as Linked rather than Imported.
        ledger.Exec("INSERT INTO CONTRACTINFO(CONTRACT_NAME, CONTRACT_TYPE) VALUES('老王', 'HOME')");
        legacybook::Book book = legacybook::LegacySchema();
        // Starts from the full legacy schema and replaces the rows of each table kBook describes.
        // Every table named in kBook must exist in the schema, since Find's result is used
        // directly.
        for (const legacybook::Table& table : legacybook::ReadDescription(kBook, "book").tables)
            book.Find(table.name)->rows = table.rows;
        const std::string bookPath = ledger.Dir() + "/book.qv6";
        const std::string mdwPath = ledger.Dir() + "/qv.mdw";
        legacybook::WriteJetFile(book, bookPath);
        legacybook::WriteWorkgroupFile(mdwPath);
        // Number of template accounts before the import; the identifier test skips this many rows
        // in ACCOUNTID order and treats the rest as the import's.
        templateAccounts = ledger.Count("ACCOUNTINFO");

        // Always built, but handed to the engine only when a stop step is asked for.
        StopAt stop(engine, stopAtStep);
        // Cleared first, so a path found here after the import comes from this run; the stop test
        // expects it to stay empty.
        DetailLogPath.clear();
        // An empty string is the success result, even for a stopped import. A failed ASSERT here
        // leaves only Import; the calling test goes on and fails on later checks.
        ASSERT_EQ(engine.DoImport(stopAtStep > 0 ? &stop : nullptr, bookPath, ledger.Path(), mdwPath,
                                  ledger.Dir() + "/QelvarImport"),
                  "");
    }

    // Linear search of the report's rows of one table by legacy ID. The reference points into the
    // report, so it stays valid only while the report is unchanged. A missing row throws, which
    // gtest records as a failure of the test.
    const ReportRow& Row(LegacyTable table, std::int32_t id) const
    {
        for (const ReportRow& row : engine.Report().Rows(table))
            if (row.legacyId == id)
                return row;
        throw std::runtime_error("no report row " + std::to_string(id));
    }

    // Joins the reason with its detail, e.g. NoDealRule with detail "3" gives "交易类型 3 没有导入规则".
    static std::string Reason(const ReportRow& row) { return SkipReasonText(row.reason, row.detail); }

    SharedWordSplitScope wordSplit;
    TImportQv engine;
    // Set by Import; stays 0 until then.
    long long templateAccounts = 0;
};

TEST_F(ReportImport, EveryLegacyRowIsNamedOnceWithWhatBecameOfIt)
{
    Import();
    const ImportReport& report = engine.Report();
    EXPECT_EQ(report.Outcome(), ImportOutcome::Completed);

    // Row counts of kBook's three tables: six persons, nine accounts, ten transactions.
    const std::map<LegacyTable, int> legacyRows = {
        {LegacyTable::Person, 6}, {LegacyTable::Account, 9}, {LegacyTable::Transaction, 10}};
    for (const auto& [table, count] : legacyRows) {
        SCOPED_TRACE(LegacyTableName(table));
        std::set<std::int32_t> ids;
        // insert returns false for an ID already seen, so a row named twice fails here.
        for (const ReportRow& row : report.Rows(table))
            EXPECT_TRUE(ids.insert(row.legacyId).second) << "named twice: " << row.legacyId;
        // With no duplicates, equal sizes mean the report names as many rows as the book holds.
        EXPECT_EQ(ids.size(), static_cast<std::size_t>(count));
        const TableCounts counts = report.Counts(table);
        EXPECT_EQ(counts.rows, count);
        // Each row has exactly one of the three dispositions, so these must add up to the table's
        // rows.
        EXPECT_EQ(counts.imported + counts.linked + counts.skipped, count);
    }

    struct Case {
        LegacyTable table;
        std::int32_t id;
        Disposition disposition;
        // Only a prefix of the reason text is required, so detail after it does not matter.
        const char* reason;
    };
    // Not every row is listed; accounts 2, 4 and 9 are checked only by the counts above.
    // Transaction 7's account was itself skipped, so it is reported as absent from the account
    // map, like the unknown account 17.
    const Case cases[] = {
        {LegacyTable::Person, 1, Disposition::Imported, ""},
        {LegacyTable::Person, 2, Disposition::Linked, ""},
        {LegacyTable::Person, 3, Disposition::Linked, ""},
        {LegacyTable::Person, 4, Disposition::Imported, ""},
        {LegacyTable::Person, 5, Disposition::Linked, ""},
        {LegacyTable::Person, 6, Disposition::Skipped, "人员类型 7 不导入"},
        {LegacyTable::Account, 1, Disposition::Imported, ""},
        {LegacyTable::Account, 3, Disposition::Imported, ""},
        {LegacyTable::Account, 5, Disposition::Skipped, "存款类型 6 不导入"},
        {LegacyTable::Account, 6, Disposition::Skipped, "缺少保险明细行"},
        {LegacyTable::Account, 7, Disposition::Skipped, "账户类型 4 不导入"},
        {LegacyTable::Account, 8, Disposition::Imported, ""},
        {LegacyTable::Transaction, 1, Disposition::Imported, ""},
        {LegacyTable::Transaction, 2, Disposition::Imported, ""},
        {LegacyTable::Transaction, 3, Disposition::Imported, ""},
        {LegacyTable::Transaction, 4, Disposition::Imported, ""},
        {LegacyTable::Transaction, 5, Disposition::Skipped, "交易类型 3 没有导入规则"},
        {LegacyTable::Transaction, 6, Disposition::Skipped, "账户 17 不在账户对照表中"},
        {LegacyTable::Transaction, 7, Disposition::Skipped, "账户 7 不在账户对照表中"},
        {LegacyTable::Transaction, 8, Disposition::Skipped, "写入失败"},
        {LegacyTable::Transaction, 9, Disposition::Skipped, "交易类型 46 不适用于账户种类 6"},
        {LegacyTable::Transaction, 10, Disposition::Imported, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(LegacyTableName(c.table)) + " " + std::to_string(c.id));
        const ReportRow& row = Row(c.table, c.id);
        EXPECT_EQ(row.disposition, c.disposition);
        // rfind at position 0 is a prefix test; an empty expected reason matches any text, so
        // imported and linked rows are checked by disposition and refs alone.
        EXPECT_EQ(Reason(row).rfind(c.reason, 0), 0u) << Reason(row);
        // Imported and linked rows name at least one ledger row; skipped rows name none.
        EXPECT_EQ(row.refs.empty(), row.disposition == Disposition::Skipped);
    }
    // The second 张三 is merged with the first, so both point at the same ledger person.
    EXPECT_EQ(Row(LegacyTable::Person, 3).refs.front().id, Row(LegacyTable::Person, 1).refs.front().id);
}

TEST_F(ReportImport, ClaimedIdentifiersAreExactlyTheLedgerRowsTheImportWrote)
{
    Import();
    const ImportReport& report = engine.Report();

    // Multisets, so a ledger row claimed by two legacy rows appears twice and breaks the equality
    // below.
    std::multiset<std::string> claimedDeals, claimedAccounts;
    for (const ReportRow& row : report.Rows(LegacyTable::Person))
        for (const LedgerRef& ref : row.refs) {
            // Contract refs are looked up in CONTRACTINFO by ID. Any other person ref is looked up
            // as a BANK entry of MONEY_DICT keyed by VAL1. Either way its name must equal the
            // legacy row's label.
            if (ref.role == LedgerRole::Contract)
                EXPECT_EQ(ledger.Scalar("select CONTRACT_NAME from CONTRACTINFO where CONTRACT_ID=" +
                                        std::to_string(ref.id)),
                          row.label);
            else
                EXPECT_EQ(ledger.Scalar("select VAL1_DESC from MONEY_DICT where COL_NAME='BANK' and VAL1='" +
                                        std::to_string(ref.id) + "'"),
                          row.label);
        }
    for (const ReportRow& row : report.Rows(LegacyTable::Account))
        for (const LedgerRef& ref : row.refs)
            claimedAccounts.insert(std::to_string(ref.id));
    for (const ReportRow& row : report.Rows(LegacyTable::Transaction))
        for (const LedgerRef& ref : row.refs)
            claimedDeals.insert(std::to_string(ref.id));

    std::multiset<std::string> ledgerDeals, newAccounts;
    // The whole DEAL table is taken, so every deal the ledger holds after the import must be
    // claimed by exactly one row.
    for (const SqlRow& row : ledger.Rows("select DEAL_ID from DEAL"))
        ledgerDeals.insert(row.at("DEAL_ID"));
    // In SQLite, LIMIT -1 means no limit; the OFFSET skips the template accounts counted before
    // the import.
    for (const SqlRow& row : ledger.Rows("select ACCOUNTID from ACCOUNTINFO order by ACCOUNTID limit -1 offset " +
                                         std::to_string(templateAccounts)))
        newAccounts.insert(row.at("ACCOUNTID"));
    EXPECT_EQ(claimedDeals, ledgerDeals) << "each ledger transaction belongs to exactly one legacy row";
    EXPECT_EQ(claimedAccounts, newAccounts);
    // No ledger deal is left unclaimed and no claimed deal is absent from the ledger.
    EXPECT_TRUE(report.UnclaimedDeals().empty());
    EXPECT_TRUE(report.MissingDeals().empty());

    // The transfer: main row, two follow-ups; the fixed-deposit transfer, the pension
    // payment and the paid purchase (the trade, its cash side and the cash side's
    // counter-entry): their counter-entries found through the relations.
    const std::map<std::int32_t, std::size_t> dealsPerRow = {{1, 3}, {2, 2}, {3, 3}, {4, 3}, {10, 1}};
    for (const auto& [id, count] : dealsPerRow)
        EXPECT_EQ(Row(LegacyTable::Transaction, id).refs.size(), count) << "TBTransaction " << id;

    // The card in CHF is imported as an account (refs[0]) with a sub-account (refs[1]); the
    // summary is looked up for the sub-account.
    const ReportRow& card = Row(LegacyTable::Account, 3);
    ASSERT_EQ(card.refs.size(), 2u);
    const AccountSummary* cardSub = nullptr;
    for (const AccountSummary& account : report.Accounts())
        if (account.accountId == card.refs[1].id)
            cardSub = &account;
    ASSERT_NE(cardSub, nullptr);
    EXPECT_EQ(cardSub->parentId, card.refs[0].id);
    EXPECT_EQ(cardSub->currency, "CHF");
    // CHF has no rate to RMB in the ledger, so the summary flags it.
    EXPECT_TRUE(cardSub->missingRate);
    // The one legacy row is transaction 10, which yields the one ledger deal on this sub-account.
    EXPECT_EQ(cardSub->legacyRows, 1);
    EXPECT_EQ(cardSub->ledgerDeals, 1);
    // The summary balance must equal what ACCOUNTINFO holds for the sub-account after the import.
    EXPECT_EQ(cardSub->balance,
              std::stod(ledger.Scalar("select BALANCE from ACCOUNTINFO where ACCOUNTID=" + std::to_string(cardSub->accountId))));
}

TEST_F(ReportImport, ReportFilesLieBesideTheDetailLogWithItsStamp)
{
    Import();
    const ImportReport& report = engine.Report();
    ASSERT_FALSE(DetailLogPath.empty());
    // The report files share the detail log's folder and stamp; only the name prefix differs.
    std::string expected = DetailLogPath;
    expected.replace(expected.find("Qelvar导入详情_"), std::string("Qelvar导入详情_").size(), "Qelvar导入报告_");
    EXPECT_EQ(report.TextPath(), expected);
    // Drops the four characters ".txt" and appends ".json", so "…_stamp.txt" becomes
    // "…_stamp.json".
    EXPECT_EQ(report.JsonPath(), expected.substr(0, expected.size() - 4) + ".json");

    const std::string text = ReadFile(report.TextPath());
    // Skipped rows are grouped under their reason with a row count, each row on an indented line
    // below.
    EXPECT_NE(text.find("账户 7 不在账户对照表中（1 行）:\n  交易 ID 7  "), std::string::npos) << text;
    const QJsonObject json = ParseJson(ReadFile(report.JsonPath()));
    // 25 = 6 persons + 9 accounts + 10 transactions: the JSON lists every legacy row.
    EXPECT_EQ(json["rows"].toArray().size(), 25);
    EXPECT_EQ(json["outcome"].toString(), "completed");
    // The detail log keeps only its count lines.
    for (const std::string& line : engine.DetailLines())
        EXPECT_EQ(line.rfind("成功导入 ", 0), 0u) << line;
}

TEST_F(ReportImport, RowsAfterAStopAreReportedAsStoppedAndTheReportIsStillWritten)
{
    // Steps: six persons (the never-imported type counts no step), nine accounts, then
    // transactions; stop at the third transaction.
    Import(5 + 9 + 3);
    const ImportReport& report = engine.Report();
    EXPECT_EQ(report.Outcome(), ImportOutcome::Stopped);
    // No detail log is written, so DetailLogPath stays as Import cleared it.
    EXPECT_TRUE(DetailLogPath.empty()) << "a stopped import writes no detail log";
    // The rows written before the stop went with the unfinished ledger, and both forms
    // of the report say so.
    EXPECT_NE(ReadFile(report.TextPath()).find("新账簿没有保存"), std::string::npos);
    // The JSON carries the same fact as a boolean.
    EXPECT_NE(report.Json().find("\"ledgerSaved\": false"), std::string::npos);
    EXPECT_EQ(Row(LegacyTable::Transaction, 2).disposition, Disposition::Imported);
    for (std::int32_t id = 3; id <= 10; ++id)
        EXPECT_EQ(Reason(Row(LegacyTable::Transaction, id)), "用户在此行之前取消了导入") << id;
    // Deals written before the stop are still all claimed by their rows.
    EXPECT_TRUE(report.UnclaimedDeals().empty());
}

}  // namespace
