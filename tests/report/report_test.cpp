// The report's closing step against a real ledger copy: rows no stage reached get their
// reason, counter-entries are found through the relations, claims are checked against
// the ledger's transactions, and the account summary reads balances, counts and rates.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "import/import_report.h"
#include "tests/support/account_book.h"
#include "report_files.h"

namespace {

using reporttest::ReadFile;
using reporttest::ParseJson;

DataSet LegacyRows(const char* kindColumn, const char* labelColumn,
                   const std::vector<std::vector<Variant>>& rows)
{
    DataSet data({{"ID", FieldType::Int32}, {kindColumn, FieldType::Text}, {labelColumn, FieldType::Text}});
    for (const std::vector<Variant>& row : rows)
        data.AppendRow(row);
    return data;
}

bool HasRef(const ReportRow& row, LedgerRole role, std::int64_t id)
{
    return std::any_of(row.refs.begin(), row.refs.end(),
                       [&](const LedgerRef& ref) { return ref.role == role && ref.id == id; });
}

class ReportFinish : public qvtest::AccountBookTest {
protected:
    void SetUp() override
    {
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

        report.Start("/old/book.qv6", ledger.Path());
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
        report.Imported(LegacyTable::Account, 0, {{LedgerRole::Account, 1001}});
        report.Imported(LegacyTable::Account, 1, {{LedgerRole::Account, 1002}, {LedgerRole::SubAccount, 1003}});
        report.Imported(LegacyTable::Transaction, 0, {{LedgerRole::Deal, 501}});
        report.AddRef(LegacyTable::Transaction, 0, {LedgerRole::FollowUp, 503});
        report.Skipped(LegacyTable::Transaction, 1, SkipReason::NoDealRule, "3");
        report.Imported(LegacyTable::Transaction, 3, {{LedgerRole::Deal, 999}});
        facts = ReadLedgerFacts();
    }

    ImportReport report;
    LedgerFacts facts;
};

TEST_F(ReportFinish, EveryRowIsNamedOnceWithItsReasonAndTheLedgerIsChecked)
{
    facts.unrecomputedAccounts = {1002};
    report.Finish(ImportOutcome::Stopped, "", &facts);

    const std::vector<ReportRow>& persons = report.Rows(LegacyTable::Person);
    EXPECT_EQ(SkipReasonText(persons[0].reason, persons[0].detail), "用户在此行之前取消了导入");
    EXPECT_EQ(SkipReasonText(persons[1].reason, persons[1].detail), "人员类型 5 不导入");

    const ReportRow& transfer = report.Rows(LegacyTable::Transaction)[0];
    EXPECT_TRUE(HasRef(transfer, LedgerRole::CounterEntry, 502));
    EXPECT_TRUE(HasRef(transfer, LedgerRole::CounterEntry, 504)) << "a counter-entry of a counter-entry";
    EXPECT_FALSE(HasRef(transfer, LedgerRole::CounterEntry, 503)) << "the follow-up is named once, as follow-up";
    EXPECT_EQ(report.UnclaimedDeals(), (std::vector<std::int64_t>{505}));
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
    report.Finish(ImportOutcome::BrokeOff, "disk \"full\"\r\nagain", &facts);
    report.Save(ledger.Dir() + "/", "20260101120000", ledger.Dir() + "/chosen.json");
    EXPECT_EQ(report.TextPath(), ledger.Dir() + "/Qelvar导入报告_20260101120000.txt");
    EXPECT_EQ(report.JsonPath(), ledger.Dir() + "/chosen.json");

    const std::string text = ReadFile(report.TextPath());
    EXPECT_NE(text.find("交易类型 3 没有导入规则（1 行）: TBTransaction 12"), std::string::npos) << text;
    EXPECT_NE(text.find("导入在此行之前异常中止：disk \"full\"  again（2 行）: TBPerson 1 TBTransaction 13"),
              std::string::npos)
        << text;

    const QJsonObject json = ParseJson(ReadFile(report.JsonPath()));
    EXPECT_EQ(json["outcome"].toString(), "brokeOff");
    EXPECT_EQ(json["failure"].toString().toStdString(), "disk \"full\"\r\nagain");
    const QJsonArray rows = json["rows"].toArray();
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows[0].toObject()["label"].toString().toStdString(), "张\"三\"\n");
    const QJsonArray ledgerRefs = rows[4].toObject()["ledger"].toArray();
    EXPECT_EQ(ledgerRefs.size(), 4) << "deal, follow-up and two counter-entries";
    EXPECT_EQ(json["unclaimedDeals"].toArray(), QJsonArray({505}));
    EXPECT_EQ(json["accounts"].toArray()[1].toObject()["missingRate"].toBool(), true);
}

}  // namespace
