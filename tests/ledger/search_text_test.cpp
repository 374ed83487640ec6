/*
 * Exercises the saving of search text: a transaction's or account's text is split into terms by
 * the word splitter and stored as one SEARCH_INFO row per account and deal. Saving again for the
 * same pair replaces that row. An account's text is built from its description and name and
 * stamped with the current time. A write that the database refuses comes back as a failure result
 * carrying a system error text.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/format.h"
#include "common/word_split.h"
#include "ledger/search_text.h"
#include "tests/support/account_book.h"

namespace {

class SearchText : public qvtest::AccountBookTest {
protected:
    static TFTSSearchInfo Info(std::int64_t account, std::int64_t deal, const std::string& text,
                               const std::string& time)
    {
        TFTSSearchInfo info;
        info.AccountID = account;
        info.DealID = deal;
        info.FTSInfo = text;
        info.UpdateTime = time;
        return info;
    }

    // Reads the stored term text for one account and deal pair.
    std::string Stored(int account, int deal) const
    {
        return ledger.Row("SEARCH_INFO", "ACCOUNTID = " + std::to_string(account) +
                                             " AND DEAL_ID = " + std::to_string(deal))["FTS_INFO"];
    }
};

TEST_F(SearchText, StoresTheSplitTermsAndReplacesThemOnTheNextSave)
{
    // The import's texts: a transaction's description, category, type and amount.
    ASSERT_EQ(SaveFTSSearchInfo(Info(3, 7, "{工资}三月 工资  5000", "2010-03-05 10:00:00"))->iResultId, 0);
    ASSERT_EQ(SaveFTSSearchInfo(Info(3, 0, "O'Neil a  a -12.5", "2010-03-05 10:00:00"))->iResultId, 0);
    // Braces and repeated spaces are dropped, and each term is followed by a single space,
    // including the last one.
    EXPECT_EQ(Stored(3, 7), "工资 三月 工资 5000 ");
    // The quote, minus sign and decimal point all act as separators, so -12.5 is stored as the two
    // terms 12 and 5.
    EXPECT_EQ(Stored(3, 0), "O Neil a a 12 5 ");

    TProcResultPtr again = SaveFTSSearchInfo(Info(3, 7, "奖金", "2010-04-01 09:30:00"));

    EXPECT_EQ(again->iResultId, 0);
    EXPECT_EQ(again->strResult, "成功");
    // The second save for account 3 and deal 7 overwrites that row's text and time instead of
    // adding a third row.
    EXPECT_EQ(ledger.Count("SEARCH_INFO"), 2);
    qvtest::SqlRow row = ledger.Row("SEARCH_INFO", "ACCOUNTID = 3 AND DEAL_ID = 7");
    EXPECT_EQ(row["FTS_INFO"], "奖金 ");
    EXPECT_EQ(row["UPDATE_DT"], "2010-04-01 09:30:00");

    ASSERT_EQ(SaveFTSSearchInfo(Info(4, 0, "", "2010-04-01 09:30:00"))->iResultId, 0);
    // Empty input is stored as empty text with no trailing space.
    EXPECT_EQ(Stored(4, 0), "");
}

TEST_F(SearchText, UsesTheSharedSplitterWithItsCodePage)
{
    // While this scope lives, the shared splitter uses the GBK code page, which splits the Chinese
    // run into overlapping pairs, as the expected text below shows.
    SharedWordSplitScope gbk(AnsiCodePage::DoubleByteGbk);
    ASSERT_EQ(SaveFTSSearchInfo(Info(5, 1, "，中国人", "t"))->iResultId, 0);
    EXPECT_EQ(Stored(5, 1), "，中 中国 国人 人 ");
}

TEST_F(SearchText, AccountTextIsDescriptionAndNameStampedNow)
{
    TAccountInfo account;
    account.ACCOUNTID = 4;
    account.ACCOUNT_DESC = "工资卡";
    account.ACCOUNT_NAME = "招商 6225";
    // Taken before the save, so the stored stamp can be checked to be no earlier than this text
    // when the two are compared as strings.
    std::string before = CurrentDateTimeText();

    ASSERT_EQ(SaveAccountSearchText(account)->iResultId, 0);

    qvtest::SqlRow row = ledger.Row("SEARCH_INFO", "ACCOUNTID = 4 AND DEAL_ID = 0");
    // The description comes first and the name second, split in the same way as transaction text.
    EXPECT_EQ(row["FTS_INFO"], "工资卡 招商 6225 ");
    double stamped = 0;
    ASSERT_TRUE(TryParseDateTime(row["UPDATE_DT"], stamped)) << row["UPDATE_DT"];
    EXPECT_GE(row["UPDATE_DT"], before);
}

TEST_F(SearchText, AWriteThatDoesNotRunIsReportedAsFailure)
{
    // The trigger aborts every insert into SEARCH_INFO, so the save fails inside the database.
    ledger.Exec("CREATE TRIGGER refuse BEFORE INSERT ON SEARCH_INFO BEGIN SELECT RAISE(ABORT, 'refused'); END;");

    TProcResultPtr result = SaveFTSSearchInfo(Info(3, 7, "工资", "t"));

    EXPECT_EQ(result->iResultId, 1);
    EXPECT_EQ(result->strResult, "失败");
    // The system error text must begin with this fixed prefix, so rfind from position 0 returns 0
    // only on a match.
    EXPECT_EQ(result->strSysError.rfind(std::string("函数:") + "执行过程失败。调用函数返回信息：\r", 0), 0u)
        << result->strSysError;
    EXPECT_EQ(ledger.Count("SEARCH_INFO"), 0);
}

}  // namespace
