// The report's closing step against a real ledger copy: rows no stage reached get their
// reason, counter-entries are found through the relations, claims are checked against
// the ledger's transactions, and the account summary reads balances, counts and rates.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/text_width.h"
#include "import/import_report.h"
#include "tests/support/account_book.h"
#include "report_files.h"

namespace {

using reporttest::ReadFile;
using reporttest::ParseJson;

// Builds a three-column legacy table: an Int32 ID, then the kind and the label as text. Each row
// must give three values in that order.
DataSet LegacyRows(const char* kindColumn, const char* labelColumn,
                   const std::vector<std::vector<Variant>>& rows)
{
    DataSet data({{"ID", FieldType::Int32}, {kindColumn, FieldType::Text}, {labelColumn, FieldType::Text}});
    for (const std::vector<Variant>& row : rows)
        data.AppendRow(row);
    return data;
}

// True when the row names the given ledger row in the given role; the same ID in another role does
// not count.
bool HasRef(const ReportRow& row, LedgerRole role, std::int64_t id)
{
    return std::any_of(row.refs.begin(), row.refs.end(),
                       [&](const LedgerRef& ref) { return ref.role == role && ref.id == id; });
}

// A report begun, fed rows and given outcomes by hand against a ledger copy holding a few
// accounts, deals and relations, so Finish can be checked against the ledger.
class ReportFinish : public qvtest::AccountBookTest {
protected:
    void SetUp() override
    {
        // The base sets up the ledger copy first; the inserts below need it.
        AccountBookTest::SetUp();
        // Three imported accounts (one in a currency without a rate to RMB, one a
        // sub-account in a currency the template rates), five
        // transactions: a main one, its follow-up, a counter-entry with a counter-entry of
        // its own, and one that no legacy row claims.
        ledger.Exec(
            "INSERT INTO ACCOUNTINFO(ACCOUNTID, ACCOUNT_SPEC_ID, ACCOUNT_NAME, MONEY_TYPE, BALANCE) VALUES"
            " (1001, 6, 'Bank', 'RMB', 150.5), (1002, 8, 'Card', 'CHF', -20), (1003, 35, 'Euro', 'EUR', 7.25);"
            "INSERT INTO DEAL(DEAL_ID, ACCOUNTID) VALUES (501, 1001), (502, 1002), (503, 1001), (504, 1003),"
            " (505, 1001);"
            "INSERT INTO DEAL_RELA(DEAL_ID, RELA_TYPE, OBJ_TYPE, OBJ_ID) VALUES (503, 'ZZ', 'DEAL', 501),"
            " (502, 'DQCK', 'DEAL', 501), (504, 'ZF', 'DEAL', 502);");

        // Starts the report with the legacy and ledger paths before any rows are expected.
        report.Start("/old/book.qv6", ledger.Path());
        // Person 1's label holds quotes and a newline to test both output forms. Person 2 is type
        // 5, which is never imported.
        report.ExpectRows(LegacyTable::Person, LegacyRows("Type", "Name",
                                                          {{Variant(1), Variant("0"), Variant("张\"三\"\n")},
                                                           {Variant(2), Variant("5"), Variant("其他")}}),
                          "Type", "Name");
        report.ExpectRows(LegacyTable::Account, LegacyRows("AcctType", "Name",
                                                           {{Variant(7), Variant("2"), Variant("Bank")},
                                                            {Variant(8), Variant("3"), Variant("Card")}}),
                          "AcctType", "Name");
        report.ExpectRows(LegacyTable::Transaction,
                          LegacyRows("TransType", "TDate",
                                     {{Variant(11), Variant("4"), Variant("2010-01-05")},
                                      {Variant(12), Variant("3"), Variant("2010-01-06")},
                                      {Variant(13), Variant("1"), Variant("2010-01-07")},
                                      {Variant(14), Variant("1"), Variant("2010-01-08")}}),
                          "TransType", "TDate");
        // Rows are addressed by index within the table, not legacy ID: index 0 here is legacy
        // account 7.
        report.Imported(LegacyTable::Account, 0, {{LedgerRole::Account, 1001}});
        report.Imported(LegacyTable::Account, 1, {{LedgerRole::Account, 1002}, {LedgerRole::SubAccount, 1003}});
        report.Imported(LegacyTable::Transaction, 0, {{LedgerRole::Deal, 501}});
        // Adds deal 503 as a follow-up to the transfer at index 0 (legacy 11) after its import.
        report.AddRef(LegacyTable::Transaction, 0, {LedgerRole::FollowUp, 503});
        report.Skipped(LegacyTable::Transaction, 1, SkipReason::NoDealRule, "3");
        // Index 3 (legacy 14) claims deal 999, which the ledger lacks. Index 2 (legacy 13) gets no
        // call at all, so no stage reached it.
        report.Imported(LegacyTable::Transaction, 3, {{LedgerRole::Deal, 999}});
        // Read after the inserts, so the facts hold these accounts, deals and relations.
        facts = ReadLedgerFacts();
    }

    ImportReport report;
    LedgerFacts facts;
};

TEST_F(ReportFinish, EveryRowIsNamedOnceWithItsReasonAndTheLedgerIsChecked)
{
    // Only account 1002 is marked as not recomputed, so only its summary balance is expected
    // stale.
    facts.unrecomputedAccounts = {1002};
    // On a stopped import, unreached rows are given the cancellation reason. Person 2's type is
    // never imported, so it gets the type reason instead.
    report.Finish(ImportOutcome::Stopped, "", &facts);

    const std::vector<ReportRow>& persons = report.Rows(LegacyTable::Person);
    EXPECT_EQ(SkipReasonText(persons[0].reason, persons[0].detail), "用户在此行之前取消了导入");
    EXPECT_EQ(SkipReasonText(persons[1].reason, persons[1].detail), "人员类型 5 不导入");

    const ReportRow& transfer = report.Rows(LegacyTable::Transaction)[0];
    EXPECT_TRUE(HasRef(transfer, LedgerRole::CounterEntry, 502));
    // 504 is related to 502, which is related to 501, so counter-entries are followed through more
    // than one link.
    EXPECT_TRUE(HasRef(transfer, LedgerRole::CounterEntry, 504)) << "a counter-entry of a counter-entry";
    EXPECT_FALSE(HasRef(transfer, LedgerRole::CounterEntry, 503)) << "the follow-up is named once, as follow-up";
    EXPECT_EQ(report.UnclaimedDeals(), (std::vector<std::int64_t>{505}));
    // 505 is in the ledger but unclaimed; 999 is claimed but missing from the ledger.
    EXPECT_EQ(report.MissingDeals(), (std::vector<std::int64_t>{999}));

    for (LegacyTable table : kLegacyTables) {
        const TableCounts counts = report.Counts(table);
        EXPECT_EQ(counts.imported + counts.linked + counts.skipped, counts.rows) << LegacyTableName(table);
    }
    // The row claiming a transaction the ledger lacks is not passed off as imported.
    EXPECT_EQ(report.Counts(LegacyTable::Transaction).skipped, 3);
    const ReportRow& lost = report.Rows(LegacyTable::Transaction)[3];
    EXPECT_EQ(lost.disposition, Disposition::Skipped);
    EXPECT_EQ(lost.reason, SkipReason::WriteFailed);

    struct Expected {
        std::int64_t id, parent;
        int legacyRows, ledgerDeals;
        double balance;
        bool missingRate;
    };
    // Deals on 1001 are 501, 503 and 505, hence 3. 1002 in CHF lacks a rate. 1003 is the
    // sub-account with parent 1002, and its currency EUR is rated by the template.
    const Expected expected[] = {{1001, 0, 1, 3, 150.5, false}, {1002, 0, 1, 1, -20, true}, {1003, 1002, 1, 1, 7.25, false}};
    ASSERT_EQ(report.Accounts().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const AccountSummary& account = report.Accounts()[i];
        SCOPED_TRACE(account.accountId);
        EXPECT_EQ(account.accountId, expected[i].id);
        EXPECT_EQ(account.parentId, expected[i].parent);
        EXPECT_EQ(account.legacyRows, expected[i].legacyRows);
        EXPECT_EQ(account.ledgerDeals, expected[i].ledgerDeals);
        EXPECT_DOUBLE_EQ(account.balance, expected[i].balance);
        EXPECT_EQ(account.missingRate, expected[i].missingRate);
        EXPECT_EQ(account.balanceStale, account.accountId == 1002);
        EXPECT_TRUE(account.inLedger);
    }
}

TEST_F(ReportFinish, SavedTextAndJsonCarryTheSameRowsAndTheJsonIsValid)
{
    // The failure text has quotes and a CR LF, to test how each output form carries it.
    report.Finish(ImportOutcome::BrokeOff, "disk \"full\"\r\nagain", &facts);
    // The text path is built from the folder, a fixed prefix and the stamp; the JSON path given
    // here is used as it is.
    report.Save(ledger.Dir() + "/", "20260101120000", ledger.Dir() + "/chosen.json");
    EXPECT_EQ(report.TextPath(), ledger.Dir() + "/Qelvar导入报告_20260101120000.txt");
    EXPECT_EQ(report.JsonPath(), ledger.Dir() + "/chosen.json");

    const std::string text = ReadFile(report.TextPath());
    EXPECT_NE(text.find("交易类型 3 没有导入规则（1 行）:\n  交易 ID 12  2010-01-06\n"), std::string::npos) << text;
    // In the text the CR and LF each become a space, so the failure stays on one line. The two
    // unreached rows, person 1 and transaction 13, are listed under it, and person 1's line shows
    // no newline from its label.
    EXPECT_NE(text.find("导入在此行之前异常中止：disk \"full\"  again（2 行）:\n"
                        "  人员 ID 1  张\"三\"  家庭成员\n"
                        "  交易 ID 13  2010-01-07\n"),
              std::string::npos)
        << text;

    const QJsonObject json = ParseJson(ReadFile(report.JsonPath()));
    EXPECT_EQ(json["outcome"].toString(), "brokeOff");
    EXPECT_EQ(json["failure"].toString().toStdString(), "disk \"full\"\r\nagain");
    const QJsonArray rows = json["rows"].toArray();
    // 8 = 2 persons + 2 accounts + 4 transactions.
    ASSERT_EQ(rows.size(), 8);
    // The JSON keeps the label's quotes and newline exactly.
    EXPECT_EQ(rows[0].toObject()["label"].toString().toStdString(), "张\"三\"\n");
    // Index 4 is the first transaction (legacy 11): 501, follow-up 503, and counter-entries 502
    // and 504.
    const QJsonArray ledgerRefs = rows[4].toObject()["ledger"].toArray();
    EXPECT_EQ(ledgerRefs.size(), 4) << "deal, follow-up and two counter-entries";
    EXPECT_EQ(json["unclaimedDeals"].toArray(), QJsonArray({505}));
    // The second summary is account 1002 in CHF.
    EXPECT_EQ(json["accounts"].toArray()[1].toObject()["missingRate"].toBool(), true);
}

// The readable report speaks to a household and stays proportionate: rows imported as
// they were are counted by table and type with their ID range, every other row is named
// by what the user knows it by, and every line fits a terminal.
TEST(ReportText, SummarisesNormalRowsAndNamesTheOthersInLinesThatFit)
{
    DataSet accounts({{"ID", FieldType::Int32}, {"AcctType", FieldType::Text}, {"Name", FieldType::Text},
                      {"AcctTypeName", FieldType::Text}});
    // AcctTypeName gives the type name shown in the summary line.
    accounts.AppendRow({Variant(7), Variant("2"), Variant("工资卡"), Variant("活期存款")});
    DataSet deals({{"ID", FieldType::Int32}, {"TransType", FieldType::Text}, {"TDate", FieldType::Text},
                   {"Sum1", FieldType::Double}, {"AcctNo1", FieldType::Text}, {"Description", FieldType::Text}});
    // Rows 1 to 500 have type 1 and amount -12.5 × ID; only ID 250 has type 3 and a long
    // description. AcctNo1 is " 7 " with spaces, yet it still resolves to account 7, 工资卡.
    for (int id = 1; id <= 500; ++id)
        deals.AppendRow({Variant(id), Variant(id == 250 ? "3" : "1"), Variant("2010-03-19"), Variant(-12.5 * id),
                         Variant(" 7 "), Variant(id == 250 ? "超市购物，很长很长很长很长很长很长很长很长的说明" : "午餐")});

    ImportReport report;
    report.Start("/home/用户/文档/一个很长的文件夹名字/又一个很长的文件夹名字/旧账簿/家庭.qv6", "/tmp/new.zrm");
    report.ExpectRows(LegacyTable::Account, accounts, "AcctType", "Name");
    report.ExpectRows(LegacyTable::Transaction, deals, "TransType", "TDate");
    report.Imported(LegacyTable::Account, 0, {{LedgerRole::Account, 1001}});
    for (int row = 0; row < 500; ++row) {
        // Index 249 is legacy ID 250, the type-3 row without a rule.
        if (row == 249)
            report.Skipped(LegacyTable::Transaction, row, SkipReason::NoDealRule, "3");
        else
            report.Imported(LegacyTable::Transaction, row, {{LedgerRole::Deal, 2000 + row}});
    }
    // A note on index 9 (ID 10) lists that row even though it was imported.
    report.AddNote(LegacyTable::Transaction, 9, "扩展信息未写入");
    report.Finish(ImportOutcome::Completed, "", nullptr);
    const std::string text = report.Text();
    // Saved files carry the stamp; the text shows it as a person writes a time.
    report.Save(::testing::TempDir(), "20260101120304");
    const std::string saved = ReadFile(report.TextPath());
    std::remove(report.TextPath().c_str());
    std::remove(report.JsonPath().c_str());

    // The stamp 20260101120304 is shown as 2026-01-01 12:03:04.
    EXPECT_NE(saved.find("时间:   2026-01-01 12:03:04\n"), std::string::npos) << saved;
    EXPECT_TRUE(std::regex_search(text, std::regex("\n账户  活期存款（类型 2） +1  7\n"))) << text;
    // 498 = 500 rows minus ID 250 (skipped) and ID 10 (listed for its note); the range still spans
    // the lowest and highest ID.
    EXPECT_TRUE(std::regex_search(text, std::regex("\n交易  收入（类型 1） +498  1–500\n"))) << text;
    // -12.5 × 250 = -3125.00. Only the start of the long description is checked.
    EXPECT_NE(text.find("交易类型 3 没有导入规则（1 行）:\n  交易 ID 250  2010-03-19  金额 -3125.00  账户 工资卡  超市购物"),
              std::string::npos)
        << text;
    // -12.5 × 10 = -125.00; the note follows on a further-indented line.
    EXPECT_NE(text.find("  交易 ID 10  2010-03-19  金额 -125.00  账户 工资卡  午餐\n    扩展信息未写入\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("交易 ID 11 "), std::string::npos) << "a row imported as it was is not listed";
    EXPECT_LT(text.size(), 4000u) << "five hundred rows take a page, not a line each";

    std::istringstream lines(saved);
    std::string line;
    // Every saved line, including the one with the long legacy path, must fit kReportWidth by
    // display width rather than bytes.
    while (std::getline(lines, line))
        EXPECT_LE(DisplayWidth(line), kReportWidth) << line;
}

}  // namespace
