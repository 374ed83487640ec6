// Whole imports of small legacy books that exercise the people and account stages: the
// persons, bank entries and accounts they write, and the id maps later stages rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/word_split.h"
#include "import/import_qv.h"
#include "tests/support/account_book.h"
#include "tools/legacybook/legacy_book.h"

namespace {

using qvtest::SqlRow;

// Stops the import after a number of single steps, as the window's "取消" would.
class StopAfter : public ProgressReceiver {
public:
    StopAfter(TImportQv& engine, int steps) : engine_(engine), left_(steps) {}
    void OnImportProgress(std::int32_t value) override
    {
        values.push_back(value);
        if (value == 0 && --left_ == 0)
            engine_.SetStop(true);
    }
    std::vector<std::int32_t> values;

private:
    TImportQv& engine_;
    int left_;
};

class PeopleAndAccounts : public qvtest::AccountBookTest {
protected:
    // Imports a book made of `rows` (description lines) and returns DoImport's text.
    std::string Import(const std::string& rows, ProgressReceiver* receiver = nullptr,
                       TImportQv* engine = nullptr)
    {
        legacybook::Book book = legacybook::LegacySchema();
        for (const legacybook::Table& table : legacybook::ReadDescription(rows, "book").tables)
            book.Find(table.name)->rows = table.rows;
        const std::string bookPath = ledger.Dir() + "/book.qv6";
        const std::string mdwPath = ledger.Dir() + "/qv.mdw";
        legacybook::WriteJetFile(book, bookPath);
        legacybook::WriteWorkgroupFile(mdwPath);
        TImportQv own;
        TImportQv& used = engine ? *engine : own;
        DetailLogPath.clear();
        const std::string result =
            used.DoImport(receiver, bookPath, ledger.Path(), mdwPath, ledger.Dir() + "/QelvarImport");
        detail = used.DetailLines();
        return result;
    }

    SqlRow Account(const std::string& name) const { return ledger.Row("ACCOUNTINFO", "ACCOUNT_NAME='" + name + "'"); }

    std::vector<std::string> ExtLines(const std::string& accountId) const
    {
        std::vector<std::string> lines;
        for (const SqlRow& row : ledger.Rows("select ACCOUNT_EXT_SPEC_ID, VAL from ACCOUNT_EXT where ACCOUNTID=" +
                                             accountId + " and ACCOUNT_EXT_SPEC_ID<>999 order by rowid"))
            lines.push_back(row.at("ACCOUNT_EXT_SPEC_ID") + "=" + row.at("VAL"));
        return lines;
    }

    SharedWordSplitScope wordSplit;
    std::vector<std::string> detail;
};

TEST_F(PeopleAndAccounts, PersonsAndInstitutionsBecomeLedgerRowsAndCountOnce)
{
    ledger.Exec("INSERT INTO CONTRACTINFO(CONTRACT_NAME, CONTRACT_TYPE) VALUES('老王', 'HOME')");
    ASSERT_EQ(Import("table TBPerson\n"
                     "set ID=1 | Name=张三 | Type=0 | Sex=1 | Birth=1980-05-01 | HideFlag=0\n"
                     "set ID=2 | Name=李四 | Type=1 | Sex=2 | HideFlag=0\n"
                     "set ID=3 | Name=老王 | Type=0 | Sex=0 | HideFlag=0\n"
                     "set ID=4 | Name=老王 | Type=1 | HideFlag=0\n"
                     "set ID=5 | Name=新银行 | Type=2 | HideFlag=0\n"
                     "set ID=6 | Name=中国工商银行 | Type=2 | HideFlag=0\n"
                     "set ID=7 | Name=某人 | Type=5 | HideFlag=0\n"),
              "");
    const SqlRow zhang = ledger.Row("CONTRACTINFO", "CONTRACT_NAME='张三'");
    EXPECT_EQ(zhang.at("CONTRACT_TYPE"), "HOME");
    EXPECT_EQ(zhang.at("CONTRACT_SEX"), "女");
    EXPECT_EQ(zhang.at("CONTRACT_BIRTHDAY"), "1980-05-01");
    const SqlRow li = ledger.Row("CONTRACTINFO", "CONTRACT_NAME='李四'");
    EXPECT_EQ(li.at("CONTRACT_TYPE"), "OTHER");
    EXPECT_EQ(li.at("CONTRACT_SEX"), "男");
    EXPECT_EQ(ledger.Count("CONTRACTINFO", "CONTRACT_BIRTHDAY IS NULL AND CONTRACT_NAME='李四'"), 1);
    // The template's own family member is linked, the contact of that name inserted.
    EXPECT_EQ(ledger.Count("CONTRACTINFO", "CONTRACT_NAME='老王'"), 2);
    EXPECT_EQ(ledger.Count("CONTRACTINFO", "CONTRACT_NAME='某人'"), 0);

    const std::string highest = ledger.Scalar(
        "select VAL1 from MONEY_DICT where COL_NAME='BANK' and VAL1_DESC<>'新银行' order by length(VAL1) desc, VAL1 desc");
    EXPECT_EQ(ledger.Row("MONEY_DICT", "COL_NAME='BANK' AND VAL1_DESC='新银行'").at("VAL1"),
              std::to_string(std::stoi(highest) + 1));
    EXPECT_EQ(ledger.Count("MONEY_DICT", "COL_NAME='BANK' AND VAL1_DESC='中国工商银行'"), 1);

    EXPECT_EQ(detail, (std::vector<std::string>{"成功导入 1 条家庭成员记录。", "成功导入 2 条联系人记录。",
                                                "成功导入 1 条机构记录。"}));
}

TEST_F(PeopleAndAccounts, AccountsTakeKindParentCurrencyOwnerAndExtensionValues)
{
    ASSERT_EQ(Import("table TBPerson\n"
                     "set ID=1 | Name=张三 | Type=0 | HideFlag=0\n"
                     "set ID=2 | Name=张三 | Type=0 | HideFlag=0\n"
                     "set ID=3 | Name=新银行 | Type=2 | HideFlag=0\n"
                     "table TBCurrency\n"
                     "set ID=1 | EnglishAbbr=RMB | ChineseName=人民币\n"
                     "set ID=2 | EnglishAbbr=USD | ChineseName=美元\n"
                     "table TBStdAcct\n"
                     "set ID=1 | Name=现金 | AcctType=1 | CurrType=1 | Owner=2\n"
                     "set ID=2 | Name=美元卡 | AcctType=3 | CurrType=2 | Owner=1\n"
                     "set ID=3 | Name=年存 | AcctType=5 | CurrType=1\n"
                     "set ID=4 | Name=月存 | AcctType=5\n"
                     "set ID=5 | Name=活转定 | AcctType=5\n"
                     "set ID=6 | Name=通知存款 | AcctType=5\n"
                     "set ID=7 | Name=失业 | AcctType=13\n"
                     "set ID=8 | Name=寿险 | AcctType=13\n"
                     "set ID=9 | Name=借出 | AcctType=4\n"
                     "set ID=10 | Name=无明细保险 | AcctType=13\n"
                     "set ID=11 | Name=股票 | AcctType=8\n"
                     "table TBAcctDetail\n"
                     "set AcctID=2 | CardNo=6225 | InstitutionID=3 | GroupID=0\n"
                     "set AcctID=3 | CardNo=card | GroupID=0\n"
                     "table TBCreditCardAcct\n"
                     "set AcctID=2 | BillsCycle=5 | PayType=1 | PaymentCycle=25 | Limited=5000\n"
                     "table TBDepositAcct\n"
                     "set AcctID=3 | Type=0 | Term=24 | YRate=2250000 | RemindFlag=1 | BeginDate=2009-03-15 | DepositNo= D-1 \n"
                     "set AcctID=4 | Type=5 | Term=18 | YRate=1000000\n"
                     "set AcctID=5 | Type=1 | Term=0\n"
                     "set AcctID=6 | Type=6 | Term=3\n"
                     "table TBInsure\n"
                     "set AcctID=7 | InsureType=12\n"
                     "set AcctID=8 | InsureType=3\n"),
              "");
    // Two legacy family members of one name: the second links to the first's person.
    const std::string zhang = ledger.Scalar("select CONTRACT_ID from CONTRACTINFO where CONTRACT_NAME='张三'");
    EXPECT_EQ(Account("现金").at("CONTACT_ID"), zhang);
    EXPECT_EQ(Account("现金").at("ACCOUNT_SPEC_ID"), "5");

    const SqlRow card = Account("美元卡");
    const std::string bank = ledger.Scalar("select VAL1 from MONEY_DICT where VAL1_DESC='新银行'");
    EXPECT_EQ(card.at("ACCOUNT_SPEC_ID"), "8");
    EXPECT_EQ(card.at("MONEY_TYPE"), "USD");
    EXPECT_EQ(card.at("DEPART_ID"), bank);
    EXPECT_EQ(card.at("CONTACT_ID"), zhang);
    EXPECT_EQ(card.at("ACCOUNT_CODE"), "6225");
    const SqlRow usd = Account("美元");
    EXPECT_EQ(usd.at("ACCOUNT_SPEC_ID"), "35");
    const std::vector<std::string> cardLines{"1=5", "2=25", "3=0", "4=0", "5=5000.00", "6=5000.00"};
    EXPECT_EQ(ExtLines(card.at("ACCOUNTID")), cardLines);
    EXPECT_EQ(ExtLines(usd.at("ACCOUNTID")), cardLines);
    EXPECT_EQ(ledger.Scalar("select ACCOUNTID_B from ACCOUNT_RELA where ACCOUNT_REAL_SPEC_ID=1 and ACCOUNTID_A=" +
                            usd.at("ACCOUNTID")),
              card.at("ACCOUNTID"));

    const SqlRow yearly = Account("年存");
    EXPECT_EQ(yearly.at("ACCOUNT_SPEC_ID"), "27");
    EXPECT_EQ(std::stod(yearly.at("YEAR_RATE")), 2.25);
    EXPECT_EQ(yearly.at("REG_DT"), "2009-03-15");
    EXPECT_EQ(yearly.at("IS_AUTO_DEPOSIT"), "1");
    EXPECT_EQ(yearly.at("ACCOUNT_CODE"), "D-1");
    EXPECT_EQ(ExtLines(yearly.at("ACCOUNTID")), (std::vector<std::string>{"62=2", "63=年"}));
    EXPECT_EQ(Account("月存").at("ACCOUNT_SPEC_ID"), "27");
    EXPECT_EQ(ExtLines(Account("月存").at("ACCOUNTID")), (std::vector<std::string>{"62=18", "63=月"}));
    EXPECT_EQ(Account("活转定").at("ACCOUNT_SPEC_ID"), "28");
    EXPECT_TRUE(ExtLines(Account("活转定").at("ACCOUNTID")).empty());

    EXPECT_EQ(Account("失业").at("ACCOUNT_SPEC_ID"), "26");
    EXPECT_EQ(ledger.Row("ACCOUNTINFO", "ACCOUNT_NAME='失业保险'").at("ACCOUNT_SPEC_ID"), "42");
    EXPECT_EQ(ledger.Count("ACCOUNTINFO", "ACCOUNT_NAME='寿险'"), 2);
    EXPECT_EQ(ledger.Count("ACCOUNTINFO", "ACCOUNT_NAME='寿险' AND ACCOUNT_SPEC_ID=25"), 1);
    EXPECT_EQ(ledger.Count("ACCOUNTINFO", "ACCOUNT_NAME='寿险' AND ACCOUNT_SPEC_ID=36"), 1);
    EXPECT_EQ(Account("股票").at("ACCOUNT_SPEC_ID"), "13");

    for (const char* skipped : {"通知存款", "借出", "无明细保险"})
        EXPECT_EQ(ledger.Count("ACCOUNTINFO", std::string("ACCOUNT_NAME='") + skipped + "'"), 0) << skipped;
    EXPECT_NE(std::find(detail.begin(), detail.end(), "成功导入 8 条账户记录。"), detail.end());
}

TEST_F(PeopleAndAccounts, StopDuringTheAccountStageSkipsEverythingAfterIt)
{
    TImportQv engine;
    StopAfter stop(engine, 2);  // the person, then the first account
    ASSERT_EQ(Import("table TBPerson\n"
                     "set ID=1 | Name=张三 | Type=0 | HideFlag=0\n"
                     "table TBStdAcct\n"
                     "set ID=1 | Name=现金 | AcctType=1\n"
                     "set ID=2 | Name=银行 | AcctType=2\n"
                     "table TBTransaction\n"
                     "set ID=1 | AcctNo1=1 | TDate=2010-01-05 | TransType=1 | Sum1=10\n",
                     &stop, &engine),
              "");
    EXPECT_EQ(stop.values.front(), 4);  // one person, two accounts, one transaction
    EXPECT_EQ(std::count(stop.values.begin(), stop.values.end(), -1), 0);
    EXPECT_EQ(ledger.Count("CONTRACTINFO", "CONTRACT_NAME='张三'"), 1);
    EXPECT_EQ(ledger.Count("ACCOUNTINFO", "ACCOUNT_NAME IN ('现金', '银行')"), 0);
    EXPECT_EQ(ledger.Count("DEAL"), 0);
    EXPECT_TRUE(DetailLogPath.empty());
}

TEST_F(PeopleAndAccounts, BookWithoutRowsAnnouncesZeroAndWritesNoDetailLog)
{
    std::vector<std::int32_t> values;
    struct Recorder : ProgressReceiver {
        std::vector<std::int32_t>& out;
        explicit Recorder(std::vector<std::int32_t>& o) : out(o) {}
        void OnImportProgress(std::int32_t value) override { out.push_back(value); }
    } recorder(values);
    ASSERT_EQ(Import("", &recorder), "");
    EXPECT_EQ(values, (std::vector<std::int32_t>{0, -1}));
    EXPECT_TRUE(detail.empty());
    EXPECT_TRUE(DetailLogPath.empty());
}

TEST_F(PeopleAndAccounts, ConnectionFailuresAreReturnedAsTheirReasons)
{
    TImportQv engine;
    EXPECT_EQ(engine.DoImport(nullptr, ledger.Dir() + "/none.qv6", ledger.Path(), ledger.Dir() + "/qv.mdw", "x"),
              "没有找到文件:" + ledger.Dir() + "/none.qv6");
    const std::string book = ledger.Dir() + "/book.qv6";
    legacybook::WriteJetFile(legacybook::LegacySchema(), book);
    EXPECT_EQ(engine.DoImport(nullptr, book, ledger.Path(), ledger.Dir() + "/qv.mdw", "x"), "没有找到安全认证文件");
    const std::string text = ledger.Dir() + "/qv.mdw";
    FILE* file = std::fopen(text.c_str(), "w");
    std::fputs("not a workgroup file", file);
    std::fclose(file);
    const std::string reason = engine.DoImport(nullptr, book, ledger.Path(), text, "x");
    EXPECT_EQ(reason.rfind("连接失败！\r", 0), 0u) << reason;
    EXPECT_NE(reason.find(text), std::string::npos) << reason;
}

}  // namespace
