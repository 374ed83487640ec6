// The import is deterministic: the same book imported into two fresh ledgers gives the
// same rows, apart from the time stamps of the search texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/word_split.h"
#include "import/import_qv.h"
#include "tests/support/account_book.h"
#include "tools/legacybook/legacy_book.h"

namespace {

// Every table of `ledger` as text, rows in storage order, time-stamp columns left out.
std::string Content(const qvtest::TempLedger& ledger)
{
    std::string text;
    for (const qvtest::SqlRow& table :
         ledger.Rows("select name from sqlite_master where type='table' and name not like 'sqlite%' order by name")) {
        const std::string name = table.at("name");
        text += "== " + name + "\n";
        for (const qvtest::SqlRow& row : ledger.Rows("select * from " + name + " order by rowid")) {
            for (const auto& [column, value] : row)
                if (column != "UPDATE_DT")
                    text += column + "=" + value + "|";
            text += "\n";
        }
    }
    return text;
}

class RepeatImport : public qvtest::AccountBookTest {
protected:
    void ImportInto(const qvtest::TempLedger& target, const std::string& bookPath, const std::string& mdwPath)
    {
        SetAccountBook(target.Path(), "");
        TImportQv engine;
        ASSERT_EQ(engine.DoImport(nullptr, bookPath, target.Path(), mdwPath, target.Dir() + "/QelvarImport"), "");
        ASSERT_FALSE(engine.DetailLines().empty());
    }

    SharedWordSplitScope wordSplit;
};

TEST_F(RepeatImport, SameBookGivesTheSameLedgerTwice)
{
    const std::string bookPath = ledger.Dir() + "/book.qv6";
    const std::string mdwPath = ledger.Dir() + "/qv.mdw";
    legacybook::WriteJetFile(legacybook::SynthesizeLegacyBook(1500, 11), bookPath);
    legacybook::WriteWorkgroupFile(mdwPath);

    qvtest::TempLedger second;
    ImportInto(ledger, bookPath, mdwPath);
    ImportInto(second, bookPath, mdwPath);
    Vexdb().Close();

    const std::string first = Content(ledger);
    EXPECT_GT(ledger.Count("DEAL"), 1500);
    EXPECT_EQ(first, Content(second));
}

}  // namespace
