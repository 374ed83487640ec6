// Investment trades: every transaction of a securities or fund account is written inside
// a database transaction of its own, together with its holding, its counter trade in the
// paying account and the recomputed positions, so that a trade is either whole in the
// ledger or not there at all.
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "import/import_qv.h"
#include "ledger/deals.h"
#include "ledger/entities.h"
#include "ledger/products.h"
#include "storage/zr_database.h"

namespace {

constexpr std::int64_t kOtherIncome = 300107;
constexpr std::int64_t kOtherSpending = 400701;

constexpr const char* kCommitted = "业务成功提交";
constexpr const char* kRollbackFailedText = "业务回滚失败";
constexpr const char* kRolledBack = "业务被回滚";
constexpr const char* kDatabaseError = "数据库异常错误";

// DEAL_TYPE as a number; a text that is not one fails the trade.
std::int32_t TradeType(const std::string& dealType)
{
    std::size_t used = 0;
    const int value = std::stoi(dealType, &used);
    if (used != dealType.size())
        throw std::invalid_argument("DEAL_TYPE is not a number: " + dealType);
    return value;
}

// Category and cash fields of a trade by its type, and the product kind of the holding it
// touches (0 for none).
std::int32_t ApplyFirstStageRule(std::int32_t type, TDeal& deal)
{
    switch (type) {
    case 111: case 131:
        deal.SUBJECTS = kOtherIncome;
        return 0;
    case 123: case 143:
        // Income, spending and adjustments on the account's cash keep the direction the
        // transaction stage gave them, as on any other account; other income only when
        // they carry no category at all.
        if (deal.SUBJECTS == 0)
            deal.SUBJECTS = kOtherIncome;
        return 0;
    case 112: case 132:
        deal.SUBJECTS = kOtherSpending;
        return 0;
    case 121:
        deal.SUBJECTS = kOtherSpending;
        return 13;
    case 122: case 124: case 126:
        deal.SUBJECTS = kOtherIncome;
        return 13;
    case 125: case 145:
        deal.SUBJECTS = kOtherIncome;
        deal.INVEST = deal.CASH_CHANGE;
        deal.CASH_CHANGE = 0;
        return type == 125 ? 13 : 14;
    case 127:
        deal.SUBJECTS = kOtherSpending;
        deal.CASH_CHANGE = deal.INVEST;
        return 13;
    case 141:
        deal.SUBJECTS = kOtherSpending;
        return 14;
    case 142: case 144:
        deal.SUBJECTS = kOtherIncome;
        return 14;
    default:
        return 0;
    }
}

std::int64_t CounterTradeSubjects(const std::string& dealType, std::int64_t subjects)
{
    if (dealType == "111" || dealType == "131")
        return kOtherSpending;
    if (dealType == "112" || dealType == "132")
        return kOtherIncome;
    return subjects;
}

// A cash movement whose fee the other side pays (extension 17 "WSXF") carries the
// invested amount as its cash change and no fee.
void ApplyDealFeeRule(TDeal& deal)
{
    const std::string& type = deal.DEAL_TYPE;
    const bool cashMovement = type == "111" || type == "112" || type == "131" || type == "132";
    if (cashMovement && deal.LST_DEALEXTINFO.Values("17") == "WSXF") {
        deal.FEE = 0;
        deal.CASH_CHANGE = deal.INVEST;
    }
}

// The counter trade of a trade that names a second account, taken before the fee rule
// changes the trade.
std::unique_ptr<TDeal> MakeCounterTrade(const TDeal& deal)
{
    auto counter = std::make_unique<TDeal>();
    counter->DEAL_TYPE = deal.DEAL_TYPE;
    counter->MONEY_TYPE = deal.MONEY_TYPE;
    counter->CASH_CHANGE = deal.CASH_CHANGE;
    counter->AMOUNT = deal.AMOUNT;
    counter->PRICE = deal.PRICE;
    counter->INVEST = deal.INVEST;
    counter->RECOVER = deal.RECOVER;
    counter->DEAL_DESC = deal.DEAL_DESC;
    counter->DEAL_DATE = deal.DEAL_DATE;
    counter->LST_DEALEXTINFO.Assign(deal.LST_DEALEXTINFO);
    counter->ACCOUNTID = deal.ACCOUNT_REAL;
    counter->ACCOUNT_REAL = deal.ACCOUNTID;
    counter->SUBJECTS = CounterTradeSubjects(deal.DEAL_TYPE, deal.SUBJECTS);
    counter->PRODID = deal.PRODID;
    return counter;
}

bool Written(const TProcResultPtr& result)
{
    return result && result->iResultId == 0;
}

// The second stage: the trade row, the positions, and the counter trade with its "ZF"
// relation. False when any of them was not written, so that the caller rolls the whole
// trade back.
bool PostInvestDeal(TDeal& deal)
{
    try {
        std::unique_ptr<TDeal> counter;
        if (deal.ACCOUNT_REAL > 0)
            counter = MakeCounterTrade(deal);
        ApplyDealFeeRule(deal);
        if (!Written(AddDealInfo(deal)))
            return false;
        // Only the traded holding's trades changed.
        RecalcProdPosition(static_cast<std::int32_t>(deal.PRODID), false);
        if (!counter)
            return true;
        ApplyDealFeeRule(*counter);
        if (!Written(AddDealInfo(*counter)))
            return false;
        return AddDealRela(static_cast<std::int32_t>(counter->DEAL_ID), static_cast<std::int32_t>(deal.DEAL_ID),
                           "ZF", "DEAL", "");
    } catch (const std::exception&) {
        return false;
    }
}

void SetCommitOutcome(std::int32_t code, TProcResult& result)
{
    result.iResultId = code == 0 || code == kRollbackFailed || code == kRollbackDone ? code : 999;
    switch (code) {
    case 0: result.strResult = kCommitted; break;
    case kRollbackFailed: result.strResult = kRollbackFailedText; break;
    case kRollbackDone: result.strResult = kRolledBack; break;
    default: result.strResult = kDatabaseError; break;
    }
}

}  // namespace

TProcResultPtr TImportQv::ImportInvestDeal(TDeal& deal)
{
    auto result = std::make_unique<TProcResult>();
    bool begun = false;
    try {
        begun = BeginBookTrans();
    } catch (const std::exception&) {
        begun = false;
    }
    if (!begun) {
        result->iResultId = 1;
        result->strResult = kTextFailure;
        return result;
    }

    bool posted = false;
    try {
        auto prod = std::make_unique<TPROD>();
        const std::int32_t prodSpec = ApplyFirstStageRule(TradeType(deal.DEAL_TYPE), deal);
        if (prodSpec != 0) {
            SaveProdByDeal(prodSpec, deal, prod);
            deal.PRODID = prod->PRODID;
        }
        posted = PostInvestDeal(deal);
    } catch (const std::exception&) {
        posted = false;
    }
    if (!posted) {
        result->iResultId = 1;
        result->strResult = kTextFailure;
        CommitBookTrans(true);
        return result;
    }
    SetCommitOutcome(CommitBookTrans(false), *result);
    return result;
}
