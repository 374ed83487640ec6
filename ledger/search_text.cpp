/*
 * Writes the search-text row of an account or a transaction to SEARCH_INFO. The one-argument save
 * counts the existing rows for the key and hands over to the two-argument save, which splits the
 * text and then updates or inserts. Failures become result objects and are written to the error
 * log. CurrentDateTimeText supplies the UPDATE_DT stamp.
 */
#include "ledger/search_text.h"

#include <ctime>
#include <exception>
#include <stdexcept>

#include "common/format.h"
#include "common/word_split.h"
#include "storage/zr_database.h"

namespace {

bool SearchInfoExists(const TFTSSearchInfo& info)
{
    DataSet rows = GetDataBySql(
        FormatSql("SELECT COUNT(ACCOUNTID) AS IDNUM FROM SEARCH_INFO WHERE ACCOUNTID = %d AND DEAL_ID = %d ",
                  {info.AccountID, info.DealID}));
    rows.First();
    // Any count above zero counts as present, so duplicate rows for a key lead to an update of all
    // of them.
    return !rows.Eof() && rows.AsInteger("IDNUM") > 0;
}

}  // namespace

TProcResultPtr SaveFTSSearchInfo(const TFTSSearchInfo& info)
{
    bool exists = false;
    try {
        exists = SearchInfoExists(info);
    } catch (const std::exception& error) {
        auto result = std::make_unique<TProcResult>();
        result->strSysError = kTextFunction;
        SetProcFailure(*result, error.what());
        WriteErrorLog(result->strSysError, "");
        return result;
    }
    return SaveFTSSearchInfo(info, exists);
}

TProcResultPtr SaveFTSSearchInfo(const TFTSSearchInfo& info, bool exists)
{
    auto result = std::make_unique<TProcResult>();
    // The function prefix is set before the work so that a failure's text follows it.
    result->strSysError = kTextFunction;
    std::string sql;
    try {
        std::string terms = SharedSplit(info.FTSInfo, false);
        if (exists)
            sql = FormatSql("update SEARCH_INFO  set [FTS_INFO] = '%s', [UPDATE_DT] = '%s' "
                            "where ACCOUNTID = %d and DEAL_ID = %d",
                            {terms, info.UpdateTime, info.AccountID, info.DealID});
        else
            sql = FormatSql("insert into SEARCH_INFO(ACCOUNTID, DEAL_ID, FTS_INFO, UPDATE_DT) values  "
                            "(%d, %d, '%s', '%s')",
                            {info.AccountID, info.DealID, terms, info.UpdateTime});
        if (!ExecBySql(sql)) throw std::runtime_error("Statement did not run: " + sql);
        SetProcSuccess(*result);
    } catch (const std::exception& error) {
        SetProcFailure(*result, error.what());
        // The log line starts with the statement text, which is still empty when the split failed.
        WriteErrorLog(sql + result->strSysError, "");
    }
    return result;
}

TProcResultPtr SaveAccountSearchText(const TAccountInfo& account)
{
    TFTSSearchInfo info;
    info.AccountID = account.ACCOUNTID;
    info.DealID = 0;
    info.FTSInfo = account.ACCOUNT_DESC + " " + account.ACCOUNT_NAME;
    info.UpdateTime = CurrentDateTimeText();
    return SaveFTSSearchInfo(info);
}

std::string CurrentDateTimeText()
{
    // Asked once per transaction written; the text changes once a second.
    static std::time_t last = -1;
    static std::string text;
    const std::time_t now = std::time(nullptr);
    if (now != last) {
        std::tm local{};
        localtime_r(&now, &local);
        char buffer[32];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
        text = buffer;
        last = now;
    }
    return text;
}
