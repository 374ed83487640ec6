/*
 * Books legacy transactions that become several ledger rows. Each writer first inserts the
 * caller's transaction through AddDealInfo. When ACCOUNT_REAL names a second account, it then
 * inserts a counter-entry with the two account ids swapped and its own category, and links the
 * rows with AddDealRela. Success reflects only that first insert; a failed counter-entry or
 * relation is passed over, and nothing written is removed here. AddSocialSecurityRecord either
 * writes a master and its detail posting for type 59, or takes categories from
 * GetSocialSecurityCodes and hands the single posting to AddSocialSecurityDeal.
 */
#include "import/side_records.h"

#include <exception>

#include "ledger/deals.h"

namespace {

constexpr std::int32_t kOtherIncome = 300107;
constexpr std::int32_t kOtherSpending = 400701;

constexpr const char* kFetchCashPrefix = "函数:AddFetchCashRecord ";
constexpr const char* kMasterFailed = "数据库异常，提交主记录失败！";
constexpr const char* kPostingFailed = "数据库异常，提交明细记录失败！";

// A DEAL_TYPE text as a number; a text that is not a whole number counts as 0.
std::int32_t DealTypeNumber(const std::string& dealType)
{
    // stoi throws when the text has no leading number or leaves the int range, and a partial read
    // such as "5a" leaves used short of the size; each case gives 0, which matches no case in
    // GetSocialSecurityCodes and is not 59.
    try {
        std::size_t used = 0;
        const int value = std::stoi(dealType, &used);
        return used == dealType.size() ? value : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

bool Written(const TProcResultPtr& result)
{
    // A null result counts as not written, the same as a nonzero iResultId.
    return result && result->iResultId == 0;
}

// The counter-entry of a posting: same type, dates, amounts and description, booked on
// the posting's other account.
void FillCounterEntry(const TDeal& posting, std::int32_t counterSubjects, TDeal& counter)
{
    counter.DEAL_TYPE = posting.DEAL_TYPE;
    counter.SUBJECTS = counterSubjects;
    // Swapping ACCOUNTID and ACCOUNT_REAL books the entry on the other account while it still
    // points back to the posting's account.
    counter.ACCOUNTID = posting.ACCOUNT_REAL;
    counter.ACCOUNT_REAL = posting.ACCOUNTID;
    counter.DEAL_DATE = posting.DEAL_DATE;
    counter.MONEY_TYPE = posting.MONEY_TYPE;
    counter.CASH = posting.CASH;
    counter.CASH_CHANGE = posting.CASH_CHANGE;
    counter.INVEST = posting.INVEST;
    counter.RECOVER = posting.RECOVER;
    counter.DEAL_DESC = posting.DEAL_DESC;
}

}  // namespace

TProcResultPtr AddFetchCashRecord(TDeal& deal)
{
    auto result = std::make_unique<TProcResult>();
    result->strResult = kFetchCashPrefix;
    try {
        TDeal counter;
        // AssignTo fills the counter from the transaction, so only the category, the accounts and,
        // on the withdrawal branch, the cash fields are set differently below.
        deal.AssignTo(counter);
        std::string relaType;
        // Type 23 takes the spending category and DQCK. Any other type takes income and DQQK, and
        // folds TAX into the counter's CASH_CHANGE with tax and fee cleared; for example,
        // CASH_CHANGE 1000 and TAX 20 give a counter CASH_CHANGE of 1020.
        if (deal.DEAL_TYPE == "23") {
            counter.SUBJECTS = kOtherSpending;
            relaType = "DQCK";
        } else {
            counter.SUBJECTS = kOtherIncome;
            counter.CASH_CHANGE = deal.CASH_CHANGE + deal.TAX;
            counter.TAX = 0;
            counter.FEE = 0;
            relaType = "DQQK";
        }
        counter.ACCOUNTID = deal.ACCOUNT_REAL;
        counter.ACCOUNT_REAL = deal.ACCOUNTID;

        // The stage counts the transaction itself: a failed insert of it must not be
        // reported as a booked row.
        const TProcResultPtr inserted = AddDealInfo(deal);
        if (!Written(inserted)) {
            result->iResultId = 1;
            result->strResult += kTextCallFailed;
            // strSysError is copied only when AddDealInfo returned an object at all.
            if (inserted)
                result->strSysError = inserted->strSysError;
            return result;
        }
        // The counter is written after the transaction so that deal.DEAL_ID is known for the
        // relation, which points from counter to transaction; a failed counter or relation still
        // ends with iResultId 0.
        if (deal.ACCOUNT_REAL > 0 && Written(AddDealInfo(counter)))
            AddDealRela(static_cast<std::int32_t>(counter.DEAL_ID), static_cast<std::int32_t>(deal.DEAL_ID),
                        relaType, "DEAL", "");
        result->iResultId = 0;
    } catch (const std::exception& error) {
        result->iResultId = 1;
        // The exception text replaces the prefix-only message set at the start.
        result->strResult = std::string(kFetchCashPrefix) + kTextCallFailed + error.what();
    }
    return result;
}

bool AddSocialSecurityDeal(const std::string& dealType, const std::string& relaType, std::int32_t subjects,
                           std::int32_t masterDealId, TDeal& posting, std::int32_t counterSubjects)
{
    posting.DEAL_TYPE = dealType;
    posting.SUBJECTS = subjects;
    // The posting goes in first because its DEAL_ID, read next, is the target of both relations.
    if (!Written(AddDealInfo(posting)))
        return false;
    const auto postingId = static_cast<std::int32_t>(posting.DEAL_ID);
    if (posting.ACCOUNT_REAL > 0) {
        TDeal counter;
        FillCounterEntry(posting, counterSubjects, counter);
        // A failed counter-entry only drops its relation; the function still returns true because
        // the posting is in.
        if (Written(AddDealInfo(counter)))
            AddDealRela(static_cast<std::int32_t>(counter.DEAL_ID), postingId, relaType, "DEAL", "");
    }
    if (masterDealId > 0)
        AddDealRela(postingId, masterDealId, "SBJFZJL", "DEAL", "");
    return true;
}

bool GetSocialSecurityCodes(const std::string& dealType, std::int32_t& subjects, std::int32_t& counterSubjects,
                            std::string& relaType)
{
    struct Codes {
        const char* relaType;
        std::int32_t subjects;         // 0: unchanged
        std::int32_t counterSubjects;  // 0: unchanged
    };
    // Codes start zeroed, and a zero category leaves the caller's value in place: type 50 sets
    // subjects to other income and keeps counterSubjects, while type 5 or 6 only sets relaType to
    // ZZ.
    Codes codes{};
    switch (DealTypeNumber(dealType)) {
    case 5: case 6: codes = {"ZZ", 0, 0}; break;
    case 50: codes = {"", kOtherIncome, 0}; break;
    case 51: codes = {"", kOtherIncome, kOtherSpending}; break;
    case 52: codes = {"SBJF", kOtherIncome, kOtherSpending}; break;
    case 53: codes = {"SBFH", kOtherSpending, kOtherIncome}; break;
    case 54: codes = {"SBHH", kOtherSpending, kOtherIncome}; break;
    case 55: codes = {"SBLP", kOtherSpending, kOtherIncome}; break;
    case 56: codes = {"SBTB", kOtherSpending, kOtherIncome}; break;
    case 58: codes = {"", kOtherIncome, 0}; break;
    case 59: codes = {"SHEBAOJF", kOtherIncome, kOtherSpending}; break;
    case 60: codes = {"SBLQ", kOtherSpending, kOtherIncome}; break;
    case 61: codes = {"SBBX", kOtherSpending, kOtherIncome}; break;
    case 62: codes = {"", kOtherSpending, kOtherIncome}; break;
    case 63: case 64: case 65: codes = {"", kOtherIncome, 0}; break;
    case 66: codes = {"SBJYTB", kOtherSpending, kOtherIncome}; break;
    // An unknown type, including any text DealTypeNumber reads as 0, returns before relaType or
    // either category is touched.
    default: return false;
    }
    relaType = codes.relaType;
    if (codes.subjects != 0)
        subjects = codes.subjects;
    if (codes.counterSubjects != 0)
        counterSubjects = codes.counterSubjects;
    return true;
}

TProcResultPtr AddSocialSecurityRecord(TSocialSecurityPair& pair)
{
    auto result = std::make_unique<TProcResult>();
    // The result starts as failed, so each early return only sets its reason; the catch leaves
    // strResult as it stood.
    result->iResultId = 1;
    try {
        TDeal& master = pair.master;
        // Type 59 writes the master first with category 0, then the detail dated like it as a type
        // 59 posting linked to the master's new DEAL_ID.
        if (DealTypeNumber(master.DEAL_TYPE) == 59) {
            master.SUBJECTS = 0;
            if (!Written(AddDealInfo(master))) {
                result->strResult = kMasterFailed;
                return result;
            }
            pair.detail.DEAL_DATE = master.DEAL_DATE;
            if (!AddSocialSecurityDeal("59", "SHEBAOJF", kOtherIncome, static_cast<std::int32_t>(master.DEAL_ID),
                                       pair.detail, kOtherSpending)) {
                result->strResult = kPostingFailed;
                return result;
            }
            result->iResultId = 0;
            return result;
        }
        std::int32_t subjects = 0;
        std::int32_t counterSubjects = 0;
        std::string relaType;
        // For a type GetSocialSecurityCodes does not know, subjects and counterSubjects stay 0 and
        // relaType stays empty, and the posting is still written.
        GetSocialSecurityCodes(master.DEAL_TYPE, subjects, counterSubjects, relaType);
        if (AddSocialSecurityDeal(master.DEAL_TYPE, relaType, subjects, 0, master, counterSubjects))
            result->iResultId = 0;
        else
            result->strResult = kPostingFailed;
    } catch (const std::exception&) {
        result->iResultId = 1;
    }
    return result;
}
