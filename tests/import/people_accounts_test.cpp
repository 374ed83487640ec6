// Whole imports of small legacy books that exercise the people and account stages: the
// persons, bank entries and accounts they write, and the id maps later stages rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/word_split.h"
#include "import/import_qv.h"
#include "tests/support/account_book.h"
#include "tests/support/legacy_book_files.h"
#include "tools/legacybook/legacy_book.h"

namespace {

using qvtest::SqlRow;

class PeopleAndAccounts : public qvtest::AccountBookTest {
protected:
    // Imports a book made of `rows` (description lines) and returns DoImport's text.
    std::string Import(const std::string& rows)
    {
        // Writes the book and its workgroup file into the ledger's directory from the description
        // lines.
        const qvtest::LegacyBookFiles files = qvtest::WriteLegacyBook(ledger.Dir(), rows);
        TImportQv engine;
        const std::string result =
            engine.DoImport(nullptr, files.book, ledger.Path(), files.workgroup, ledger.Dir() + "/QelvarImport");
        // Detail lines are replaced on every call, so each test sees only its last import's lines.
        detail = engine.DetailLines();
        return result;
    }

    // Looks the row up by exact ACCOUNT_NAME.
    SqlRow Account(const std::string& name) const { return ledger.Row("ACCOUNTINFO", "ACCOUNT_NAME='" + name + "'"); }

    SharedWordSplitScope wordSplit;
    std::vector<std::string> detail;
};

TEST_F(PeopleAndAccounts, PersonsAndInstitutionsBecomeLedgerRowsAndCountOnce)
{
    // A family member already in the ledger under the name 老王, which the legacy family member of
    // that name is linked to.
    ledger.Exec("INSERT INTO CONTRACTINFO(CONTRACT_NAME, CONTRACT_TYPE) VALUES('老王', 'HOME')");
    // Type 0 rows are family members, 1 contacts and 2 institutions; the Type 5 row is expected to
    // be dropped.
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
    // Going by these checks, Sex 1 becomes 女 and Sex 2 becomes 男.
    EXPECT_EQ(zhang.at("CONTRACT_SEX"), "女");
    EXPECT_EQ(zhang.at("CONTRACT_BIRTHDAY"), "1980-05-01");
    const SqlRow li = ledger.Row("CONTRACTINFO", "CONTRACT_NAME='李四'");
    EXPECT_EQ(li.at("CONTRACT_TYPE"), "OTHER");
    EXPECT_EQ(li.at("CONTRACT_SEX"), "男");
    // A person without Birth gets a NULL birthday rather than a placeholder date.
    EXPECT_EQ(ledger.Count("CONTRACTINFO", "CONTRACT_BIRTHDAY IS NULL AND CONTRACT_NAME='李四'"), 1);
    // The template's own family member is linked, the contact of that name inserted.
    EXPECT_EQ(ledger.Count("CONTRACTINFO", "CONTRACT_NAME='老王'"), 2);
    EXPECT_EQ(ledger.Count("CONTRACTINFO", "CONTRACT_NAME='某人'"), 0);

    // Ordering by length before text puts the numerically largest code first for digit strings,
    // e.g. "100" before "99"; the new bank must get that code plus one.
    const std::string highest = ledger.Scalar(
        "select VAL1 from MONEY_DICT where COL_NAME='BANK' and VAL1_DESC<>'新银行' order by length(VAL1) desc, VAL1 desc");
    EXPECT_EQ(ledger.Row("MONEY_DICT", "COL_NAME='BANK' AND VAL1_DESC='新银行'").at("VAL1"),
              std::to_string(std::stoi(highest) + 1));
    // An institution whose name is already a bank entry is not inserted a second time.
    EXPECT_EQ(ledger.Count("MONEY_DICT", "COL_NAME='BANK' AND VAL1_DESC='中国工商银行'"), 1);

    // 张三 is the one family member counted; 老王 is linked, not counted, and the contacts are 李四 and
    // the second 老王.
    EXPECT_EQ(detail, (std::vector<std::string>{"成功导入 1 条家庭成员记录。", "成功导入 2 条联系人记录。",
                                                "成功导入 1 条机构记录。"}));
}

TEST_F(PeopleAndAccounts, AccountsFindTheirOwnerInstitutionAndCodeOrAreSkipped)
{
    // Person 4 is Type 7, so it gets no ledger identifier; account 7 names an institution as owner
    // and a person as institution.
    ASSERT_EQ(Import("table TBPerson\n"
                     "set ID=1 | Name=张三 | Type=0 | HideFlag=0\n"
                     "set ID=2 | Name=张三 | Type=0 | HideFlag=0\n"
                     "set ID=3 | Name=新银行 | Type=2 | HideFlag=0\n"
                     "set ID=4 | Name=怪人 | Type=7 | HideFlag=1\n"
                     "table TBStdAcct\n"
                     "set ID=1 | Name=现金 | AcctType=1 | Owner=2\n"
                     "set ID=2 | Name=银行卡 | AcctType=2 | Owner=4\n"
                     "set ID=7 | Name=错位 | AcctType=2 | Owner=3\n"
                     "set ID=3 | Name=年存 | AcctType=5\n"
                     "set ID=4 | Name=通知存款 | AcctType=5\n"
                     "set ID=5 | Name=借出 | AcctType=4\n"
                     "set ID=6 | Name=无明细保险 | AcctType=13\n"
                     "table TBAcctDetail\n"
                     "set AcctID=2 | CardNo=6225 | InstitutionID=3 | GroupID=0\n"
                     "set AcctID=3 | CardNo=card | GroupID=0\n"
                     "set AcctID=7 | InstitutionID=1 | GroupID=0\n"
                     "table TBDepositAcct\n"
                     "set AcctID=3 | Type=0 | Term=0 | DepositNo= D-1 \n"
                     "set AcctID=4 | Type=6 | Term=3\n"),
              "");
    // Two legacy family members of one name: the second links to the first's person.
    const std::string zhang = ledger.Scalar("select CONTRACT_ID from CONTRACTINFO where CONTRACT_NAME='张三'");
    EXPECT_EQ(Account("现金").at("CONTACT_ID"), zhang);
    // A person that got no ledger identifier is no owner, whatever its HideFlag says.
    const SqlRow card = Account("银行卡");
    // The owner id points at person 4, which has no ledger row, so the account is left without a
    // contact.
    EXPECT_EQ(card.at("CONTACT_ID"), "0");
    EXPECT_EQ(card.at("DEPART_ID"), ledger.Scalar("select VAL1 from MONEY_DICT where VAL1_DESC='新银行'"));
    // A card account's code comes from its detail row's CardNo.
    EXPECT_EQ(card.at("ACCOUNT_CODE"), "6225");
    // An institution is nobody's owner and a person no institution.
    EXPECT_EQ(Account("错位").at("CONTACT_ID"), "0");
    EXPECT_EQ(Account("错位").at("DEPART_ID"), "0");
    // A deposit is known at its bank by its deposit number.
    EXPECT_EQ(Account("年存").at("ACCOUNT_CODE"), "D-1");
    // The Type 6 deposit, the AcctType 4 account and the AcctType 13 account with no detail row
    // are all left out.
    for (const char* skipped : {"通知存款", "借出", "无明细保险"})
        EXPECT_EQ(ledger.Count("ACCOUNTINFO", std::string("ACCOUNT_NAME='") + skipped + "'"), 0) << skipped;
    // Searched for, not indexed, because the people stages write their own lines too; the four are
    // 现金, 银行卡, 错位 and 年存.
    EXPECT_NE(std::find(detail.begin(), detail.end(), "成功导入 4 条账户记录。"), detail.end());
}

TEST_F(PeopleAndAccounts, ACardWhoseSubAccountCannotBeWrittenKeepsItsTransactions)
{
    // Aborts only inserts with ACCOUNT_SPEC_ID 35, so the card itself can be written but its
    // sub-account cannot.
    ledger.Exec("CREATE TRIGGER refuse_sub BEFORE INSERT ON ACCOUNTINFO WHEN NEW.ACCOUNT_SPEC_ID = 35"
                " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    ASSERT_EQ(Import("table TBStdAcct\n"
                     "set ID=1 | Name=信用卡 | AcctType=3\n"
                     "table TBTransaction\n"
                     "set ID=1 | AcctNo1=1 | TDate=2010-01-05 | TransType=2 | Sum1=10\n"),
              "");
    // The transaction still lands on the card account, and the import still returns success.
    EXPECT_EQ(ledger.Scalar("select ACCOUNTID from DEAL"), Account("信用卡").at("ACCOUNTID"));
}

TEST_F(PeopleAndAccounts, StopTakesEffectBeforeTheNextPerson)
{
    // Records each progress value and asks the engine to stop when it sees 0.
    struct StopAtFirstStep : ProgressReceiver {
        TImportQv* engine = nullptr;
        std::vector<std::int32_t> values;
        void OnImportProgress(std::int32_t value) override
        {
            values.push_back(value);
            if (value == 0)
                engine->SetStop(true);
        }
    } stop;
    const qvtest::LegacyBookFiles files = qvtest::WriteLegacyBook(ledger.Dir(),
                                                                  "table TBPerson\n"
                                                                  "set ID=1 | Name=张三 | Type=0 | HideFlag=0\n"
                                                                  "set ID=2 | Name=李四 | Type=0 | HideFlag=0\n"
                                                                  "set ID=3 | Name=新银行 | Type=2 | HideFlag=0\n");
    TImportQv engine;
    stop.engine = &engine;
    ASSERT_EQ(engine.DoImport(&stop, files.book, ledger.Path(), files.workgroup, ledger.Dir() + "/QelvarImport"), "");
    // The row whose step asked for the stop is still imported; nothing after it.
    EXPECT_EQ(stop.values, (std::vector<std::int32_t>{3, 0}));
    EXPECT_EQ(ledger.Count("CONTRACTINFO", "CONTRACT_NAME IN ('张三', '李四')"), 1);
    EXPECT_EQ(ledger.Count("MONEY_DICT", "VAL1_DESC='新银行'"), 0);
}

TEST_F(PeopleAndAccounts, AMissingLegacyTableEndsTheImportInsteadOfPassingForEmpty)
{
    const qvtest::LegacyBookFiles files = qvtest::WriteLegacyBook(
        ledger.Dir(),
        "table TBStdAcct\n"
        "set ID=1 | Name=银行 | AcctType=2\n"
        "table TBTransaction\n"
        "set ID=1 | AcctNo1=1 | TDate=2010-01-05 | TransType=2 | CategoryID=3 | Sum1=30\n",
        [](legacybook::Book& book) {
            // Strips TBCategory from the book before it is written, so the file lacks that table
            // entirely.
            book.tables.erase(std::remove_if(book.tables.begin(), book.tables.end(),
                                             [](const legacybook::Table& table) { return table.name == "TBCategory"; }),
                              book.tables.end());
        });
    TImportQv engine;
    try {
        engine.DoImport(nullptr, files.book, ledger.Path(), files.workgroup, ledger.Dir() + "/QelvarImport");
        // Reached only if DoImport returns instead of throwing.
        FAIL() << "the import went on without its categories";
    } catch (const std::runtime_error& error) {
        // The user is told what the book lacks, not shown the statement that found out.
        const std::string message = error.what();
        EXPECT_NE(message.find("旧账簿中没有表 TBCategory"), std::string::npos) << message;
        EXPECT_EQ(message.find("SELECT"), std::string::npos) << message;
    }
    // The failure comes before any transaction is written, so DEAL stays empty.
    EXPECT_EQ(ledger.Count("DEAL"), 0);
}

TEST_F(PeopleAndAccounts, ConnectionFailuresAreReturnedAsTheirReasons)
{
    TImportQv engine;
    // A missing book file is reported with its full path.
    EXPECT_EQ(engine.DoImport(nullptr, ledger.Dir() + "/none.qv6", ledger.Path(), ledger.Dir() + "/qv.mdw", "x"),
              "没有找到文件:" + ledger.Dir() + "/none.qv6");
    const std::string book = ledger.Dir() + "/book.qv6";
    // A book holding only the legacy schema exists, but no workgroup file has been written yet.
    legacybook::WriteJetFile(legacybook::LegacySchema(), book);
    EXPECT_EQ(engine.DoImport(nullptr, book, ledger.Path(), ledger.Dir() + "/qv.mdw", "x"), "没有找到安全认证文件");
    const std::string text = ledger.Dir() + "/qv.mdw";
    // Plain text stands where the workgroup file should be, so the connection itself fails.
    FILE* file = std::fopen(text.c_str(), "w");
    std::fputs("not a workgroup file", file);
    std::fclose(file);
    const std::string reason = engine.DoImport(nullptr, book, ledger.Path(), text, "x");
    // The reason starts with the connection-failure prefix and a carriage return and names the
    // workgroup file's path.
    EXPECT_EQ(reason.rfind("连接失败！\r", 0), 0u) << reason;
    EXPECT_NE(reason.find(text), std::string::npos) << reason;
}

}  // namespace
