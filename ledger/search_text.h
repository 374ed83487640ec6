// Search texts: the SEARCH_INFO row of an account (DEAL_ID 0) or a transaction, whose
// FTS_INFO holds the object's source text cut into terms by the shared word splitter
// (storage form, common/word_split.h). One row per (ACCOUNTID, DEAL_ID): a second save
// replaces FTS_INFO and UPDATE_DT.
//
// Errors: neither function throws. The result object (owned by the caller) holds
// iResultId 0 "成功", or 1 "失败" with strSysError "函数:" followed by the failure's
// account, also when the write statement did not run.
#pragma once

#include <string>

#include "common/proc_result.h"
#include "ledger/entities.h"

// Writes the split form of info.FTSInfo with info.UpdateTime for (AccountID, DealID).
TProcResultPtr SaveFTSSearchInfo(const TFTSSearchInfo& info);
// The same for a caller that has just read whether the row for (AccountID, DealID) is
// there: it is then updated, else inserted.
TProcResultPtr SaveFTSSearchInfo(const TFTSSearchInfo& info, bool rowExists);

// The search text of an account: ACCOUNT_DESC, a blank and ACCOUNT_NAME, stamped with the
// current local date and time.
TProcResultPtr SaveAccountSearchText(const TAccountInfo& account);

// The current local date and time as "yyyy-mm-dd hh:nn:ss", the form of UPDATE_DT.
std::string CurrentDateTimeText();
