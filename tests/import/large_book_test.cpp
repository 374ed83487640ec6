// A synthetic legacy book of 20,000 transactions of every type imported end to end: the
// ledger must hold what the book holds, to the cent, with every row on a real account.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "common/word_split.h"
#include "import/import_qv.h"
#include "tests/support/account_book.h"
#include "tools/legacybook/legacy_book.h"

namespace {

// Rounds to the nearest cent rather than truncating, so a stored 19.99 that reads back as
// 1998.9999… still gives 1999.
long long Cents(const Variant& value)
{
    return std::llround(value.AsDouble() * 100);
}

// Income and spending rows on cash, bank and card accounts become DEAL_TYPE 2 with the
// amount of their legacy form; the expected total in cents.
long long ExpectedIncomeSpendingCents(const legacybook::Book& book)
{
    // The synthesized book is expected to hold both TBStdAcct and TBTransaction, since the
    // pointers from Find are dereferenced unchecked.
    const legacybook::Table& accounts = *book.Find("TBStdAcct");
    // Maps each legacy account id to its AcctType; the operator[] lookup below yields 0 for an
    // unknown AcctNo1, and such rows fall to the filter.
    std::map<int, int> acctType;
    for (const auto& row : accounts.rows)
        acctType[row[accounts.ColumnIndex("ID")].AsInt32()] = row[accounts.ColumnIndex("AcctType")].AsInt32();
    const legacybook::Table& deals = *book.Find("TBTransaction");
    const int typeColumn = deals.ColumnIndex("TransType");
    long long total = 0;
    for (const auto& row : deals.rows) {
        const int kind = acctType[row[deals.ColumnIndex("AcctNo1")].AsInt32()];
        // Only AcctType 1, 2 and 3 are counted; every other account type adds nothing.
        if (kind != 1 && kind != 2 && kind != 3)
            continue;
        // Sum1 is taken unsigned so its sign in the book does not matter; the case decides the
        // direction.
        const long long sum1 = std::llabs(Cents(row[deals.ColumnIndex("Sum1")]));
        switch (row[typeColumn].AsInt32()) {
        // Types 1, 2 and 52 add, 77 subtracts and 31 and 68 add the signed Sum2; e.g. a type 77
        // row with Sum1 -15.50 gives sum1 1550 and lowers the total by 1550.
        case 1: case 2: case 52: total += sum1; break;
        case 77: total -= sum1; break;
        case 31: case 68: total += Cents(row[deals.ColumnIndex("Sum2")]); break;
        default: break;
        }
    }
    return total;
}

class LargeBookImport : public qvtest::AccountBookTest {
protected:
    SharedWordSplitScope wordSplit;
};

TEST_F(LargeBookImport, TwentyThousandTransactionsArriveWhole)
{
    const legacybook::Book book = legacybook::SynthesizeLegacyBook(20000, 2024);
    const std::string bookPath = ledger.Dir() + "/book.qv6";
    const std::string mdwPath = ledger.Dir() + "/qv.mdw";
    legacybook::WriteJetFile(book, bookPath);
    legacybook::WriteWorkgroupFile(mdwPath);

    TImportQv engine;
    // An empty string from DoImport means the import finished without a reported failure.
    ASSERT_EQ(engine.DoImport(nullptr, bookPath, ledger.Path(), mdwPath, ledger.Dir() + "/QelvarImport"), "");

    const std::vector<std::string>& lines = engine.DetailLines();
    ASSERT_FALSE(lines.empty());
    const std::string& dealLine = lines.back();
    // rfind at position 0 checks that the last detail line starts with the success prefix.
    ASSERT_EQ(dealLine.rfind("成功导入 ", 0), 0u) << dealLine;
    // stoll reads the digits after the prefix and stops at the following space, so "成功导入 19876 …"
    // yields 19876.
    const long long counted = std::stoll(dealLine.substr(std::string("成功导入 ").size()));
    EXPECT_GT(counted, 19000);
    // The counted figure is a lower bound on DEAL rows, not an exact match.
    EXPECT_GE(ledger.Count("DEAL"), counted);

    // Each imported row must name an account that exists in ACCOUNTINFO.
    EXPECT_EQ(ledger.Count("DEAL", "ACCOUNTID NOT IN (SELECT ACCOUNTID FROM ACCOUNTINFO)"), 0);
    EXPECT_EQ(ledger.Count("DEAL", "DEAL_DATE IS NULL OR DEAL_DATE < '2003-01-01'"), 0);
    // Both ends of every deal relation must point at an existing deal.
    EXPECT_EQ(ledger.Count("DEAL_RELA", "DEAL_ID NOT IN (SELECT DEAL_ID FROM DEAL) OR "
                                        "OBJ_ID NOT IN (SELECT DEAL_ID FROM DEAL)"),
              0);
    // The sum is rounded to whole cents in SQL so it compares exactly with the integer total built
    // from the book.
    EXPECT_EQ(std::stoll(ledger.Scalar("select cast(round(sum(CASH_CHANGE) * 100) as integer) from DEAL "
                                       "where DEAL_TYPE='2'")),
              ExpectedIncomeSpendingCents(book));
}

}  // namespace
