#include "ledger/balance.h"

#include <stdexcept>
#include <vector>

#include "common/format.h"
#include "ledger/accounts.h"
#include "ledger/change_tracking.h"
#include "storage/zr_database.h"

namespace {

constexpr const char* kPendingAccounts =
    "SELECT E.ACCOUNTID, E.VAL, A.ACCOUNT_SPEC_ID FROM ACCOUNT_EXT E  LEFT JOIN ACCOUNTINFO A ON A.ACCOUN"
    "TID=E.ACCOUNTID   WHERE E.ACCOUNT_EXT_SPEC_ID = %d           AND NOT E.VAL IS NULL                  "
    "  AND E.VAL <> '%s'                     ";

constexpr const char* kQualifyingProduct =
    " EXISTS(SELECT 1 FROM DEAL WHERE DEAL_TYPE IN('%d','%d','%d')  AND PROD.PRODID=PRODID) ";

constexpr const char* kQualifyingPrizes =
    "UPDATE PROD SET PRIZE=IFNULL((SELECT SUM(CASH_CHANGE+IFNULL(FEE,0)) FROM DEAL D  WHERE PROD.PRODID=P"
    "RODID AND PROD.ACCOUNTID=ACCOUNTID AND DEAL_TYPE IN('%d','%d')  AND NOT EXISTS(SELECT 1 FROM DEAL WH"
    "ERE D.PRODID=PRODID AND D.ACCOUNTID=ACCOUNTID  AND DEAL_TYPE IN('%d','%d','%d','%d','%d') )),0) wher"
    "e accountid=%d  AND %s ";
constexpr const char* kQualifyingBalance =
    "UPDATE ACCOUNTINFO SET BALANCE=ifnull((SELECT SUM(PRIZE) FROM PROD  WHERE ACCOUNTINFO.ACCOUNTID=ACCO"
    "UNTID AND %s ),0) WHERE ACCOUNTID=%d ";
constexpr const char* kPrizes =
    "update prod set PRIZE=ifnull((select sum(CASH_CHANGE+ifnull(FEE,0)) from deal d  where prod.prodid=p"
    "rodid and prod.accountid=accountid and deal_type in('%d','%d')  and not exists(select 1 from deal wh"
    "ere d.prodid=prodid and d.accountid=accountid  and DEAL_TYPE IN('%d','%d','%d','%d','%d') )),0) wher"
    "e accountid=%d ";
constexpr const char* kPrizesByCash =
    "update prod set PRIZE=ifnull((select sum(CASH_CHANGE-ifnull(FEE,0)) from deal d  where prod.prodid=p"
    "rodid and prod.accountid=accountid),0) where accountid=%d ";
constexpr const char* kProdBalance =
    "UPDATE ACCOUNTINFO SET BALANCE=ifnull((SELECT SUM(PRIZE) FROM PROD  WHERE ACCOUNTINFO.ACCOUNTID=ACCO"
    "UNTID),0) WHERE ACCOUNTID=%d ";

constexpr const char* kCashSum[] = {
    "select                                                                   total(                     "
    "                                            case",
    "when (DEAL_TYPE='%0:d' or DEAL_TYPE='%1:d' or                            DEAL_TYPE='%2:d' or DEAL_TY"
    "PE='%3:d') then CASH_CHANGE",
    "when (DEAL_TYPE='%4:d' or DEAL_TYPE='%5:d' or                            DEAL_TYPE='%6:d' or DEAL_TY"
    "PE='%7:d') then -CASH_CHANGE",
    "end) as sumCash",
    "from DEAL where ACCOUNTID=%8:d",
};
constexpr const char* kInvestSum[] = {
    "select                                                                   total(                     "
    "                                            case",
    "when (DEAL_TYPE='%0:d' or DEAL_TYPE='%1:d' or                            DEAL_TYPE='%2:d' or DEAL_TY"
    "PE='%3:d') then CASH_CHANGE",
    "when (DEAL_TYPE='%4:d') then -CASH_CHANGE",
    "when (DEAL_TYPE='%5:d') then INVEST+RECOVER",
    "when (DEAL_TYPE='%6:d' or DEAL_TYPE='%7:d' or                                DEAL_TYPE='%8:d') then "
    "-INVEST-RECOVER",
    "end) as sumCash                                                          from DEAL where ACCOUNTID=%"
    "9:d",
};
constexpr const char* kSumBalance = "update ACCOUNTINFO set BALANCE=%f where ACCOUNTID=%d";

constexpr const char* kStartCash =
    "SELECT DEAL_ID, ACCOUNTID, DEAL_DATE, CASH     FROM DEAL                                      WHERE "
    "ACCOUNTID = %0:d                     ";
constexpr const char* kDealsToRestate =
    "SELECT DEAL_ID, CASH_CHANGE,               (                                          SELECT SUBJECT"
    "_TYPE FROM SUBJECT         WHERE SUBJECT_ID  = A.SUBJECTS         ) AS SUBJECT_TYPE                 "
    "     FROM DEAL A                              WHERE ACCOUNTID = %0:d                   ";
constexpr const char* kFinalCash = "SELECT ifnull(CASH,0) as CASH FROM DEAL       WHERE ACCOUNTID = %0:d ";
constexpr const char* kCashUpdate = "UPDATE DEAL SET CASH = %1:8.2f WHERE DEAL_ID = %0:d;";
constexpr const char* kCashBalance =
    "UPDATE ACCOUNTINFO SET BALANCE = %1:8.2f     WHERE ACCOUNTID = %0:d                       ";

constexpr const char* kRateToRmb =
    "(SELECT RATE_VALUE FROM MONEY_RATE_HIS WHERE  MONEY_TYPE_1=%s  AND MONEY_TYPE_2='RMB' ORDER BY RATE_"
    "HIS_DT DESC LIMIT 1) ";
constexpr const char* kParentBalance =
    "UPDATE ACCOUNTINFO SET BALANCE=(SELECT TOTAL(ROUND(BALANCE*IFNULL(%2:s,1),2))  FROM ACCOUNTINFO A WH"
    "ERE STATE!='%1:s'  AND EXISTS(SELECT 1 FROM ACCOUNT_RELA R WHERE A.ACCOUNTID=ACCOUNTID_A  AND ACCOUN"
    "TINFO.ACCOUNTID=ACCOUNTID_B))  WHERE EXISTS(SELECT 1 FROM ACCOUNT_RELA  WHERE ACCOUNTINFO.ACCOUNTID="
    "ACCOUNTID_B AND ACCOUNTID_A=%0:d  AND ACCOUNT_REAL_SPEC_ID=%3:d) ";

constexpr const char* kExcludedState = "10X";
constexpr const char* kUpdatedState = "10U";
constexpr const char* kPayout = "Payout";

template <std::size_t N>
std::string JoinFragments(const char* const (&fragments)[N])
{
    std::string text;
    for (const char* fragment : fragments) {
        if (!text.empty()) text += '\n';
        text += fragment;
    }
    return text;
}

// The first column of the first row of `sql` as a number, 0 when there is no row.
double FirstValue(const std::string& sql, const char* column)
{
    DataSet rows = GetDataBySql(sql);
    rows.First();
    return rows.Eof() ? 0.0 : rows.AsFloat(column);
}

bool StoreSumBalance(std::int32_t account, const std::string& sumQuery)
{
    double sumCash = FirstValue(sumQuery, "sumCash");
    return ExecBySql(FormatSql(kSumBalance, {sumCash, account}));
}

// Appends the running-cash update of every transaction from `recalcDate` on to `batch`.
void CollectCashUpdates(std::int32_t account, const std::string& recalcDate, double startCash, std::string& batch)
{
    const std::string filter = CashDealTypeFilter();
    DataSet rows = GetDataBySql(
        FormatSql(kDealsToRestate + filter + " AND DEAL_DATE>='%1:S' " + "ORDER BY DEAL_DATE, SEQ_NBR ",
                  {account, recalcDate}));
    double running = startCash;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        double change = rows.AsFloat("CASH_CHANGE");
        if (rows.AsString("SUBJECT_TYPE") == kPayout) change = -change;
        running += change;
        batch += FormatText(kCashUpdate, {rows.AsInteger("DEAL_ID"), running});
    }
}

// The accounts that RecalcAfterImport will visit, read before any of them changes.
struct PendingAccount {
    std::int32_t account;
    std::int32_t kind;
    std::string recalcDate;
};

std::vector<PendingAccount> PendingAccounts()
{
    DataSet rows = GetDataBySql(FormatSql(kPendingAccounts, {kExtRecalcDate, kNoRecalcDate}));
    std::vector<PendingAccount> pending;
    for (rows.First(); !rows.Eof(); rows.Next())
        pending.push_back({rows.AsInteger("ACCOUNTID"), rows.AsInteger("ACCOUNT_SPEC_ID"), rows.AsString("VAL")});
    return pending;
}

bool RecalcByKind(const PendingAccount& pending)
{
    const std::int32_t kind = pending.kind;
    if (kind >= 19 && kind <= 22) return RecalcProdAccount(pending.account, kind);
    if (kind == 36 || kind == 37) return RecalcCashSumBalance(pending.account);
    if (kind >= 38 && kind <= 43) return RecalcInvestSumBalance(pending.account);
    return RecalcAccountCash(pending.account, pending.recalcDate);
}

}  // namespace

std::vector<std::int64_t> RecalcAfterImport()
{
    std::vector<std::int64_t> failed;
    for (const PendingAccount& pending : PendingAccounts()) {
        // An account whose figures could not be written keeps its date, so that the
        // ledger still shows it as pending; the others are recomputed all the same.
        if (RecalcByKind(pending) && ResetAccountRecalcDate(pending.account)) continue;
        failed.push_back(pending.account);
    }
    return failed;
}

bool RecalcProdAccount(std::int64_t account, std::int64_t kind)
{
    bool ok = true;
    if (kind == 19) {
        const std::string condition = FormatText(kQualifyingProduct, {37, 38, 39});
        ok &= MarkAccountProds(TProdMarkMode::QualifyingProducts, account, condition);
        ok &= ExecBySql(FormatText(kQualifyingPrizes, {43, 44, 40, 41, 42, 33, 36, account, condition}));
        ok &= ExecBySql(FormatText(kQualifyingBalance, {condition, account}));
    } else if (kind == 20 || kind == 21) {
        ok &= MarkAccountProds(TProdMarkMode::AllProducts, account);
        ok &= ExecBySql(FormatText(kPrizes, {43, 44, 40, 41, 42, 33, 36, account}));
        ok &= ExecBySql(FormatText(kProdBalance, {account}));
    } else if (kind == 22) {
        ok &= MarkAccountProds(TProdMarkMode::AllProductsByCash, account);
        ok &= ExecBySql(FormatText(kPrizesByCash, {account}));
        ok &= ExecBySql(FormatText(kProdBalance, {account}));
    } else {
        return true;
    }
    ok &= RollupParentBalance(static_cast<std::int32_t>(account));
    return ok;
}

bool MarkAccountProds(TProdMarkMode mode, std::int64_t account, const std::string& prodCondition)
{
    const std::string where = mode == TProdMarkMode::QualifyingProducts
                                  ? FormatText(" WHERE ACCOUNTID=%d  AND %s ", {account, prodCondition})
                                  : FormatText(" WHERE ACCOUNTID=%d", {account});
    return MarkTableColInfo("PROD", kUpdatedState, where);
}

bool RecalcCashSumBalance(std::int32_t account)
{
    return StoreSumBalance(account, FormatSql(JoinFragments(kCashSum), {50, 51, 52, 57, 53, 54, 55, 56, account}));
}

bool RecalcInvestSumBalance(std::int32_t account)
{
    bool ok = StoreSumBalance(account,
                              FormatSql(JoinFragments(kInvestSum), {58, 63, 64, 65, 66, 59, 60, 61, 62, account}));
    ok &= RollupParentBalance(account);
    return ok;
}

bool RecalcAccountCash(std::int32_t account, const std::string& recalcDate)
{
    if (account <= 0) return true;
    const std::string filter = CashDealTypeFilter();
    double startCash = FirstValue(
        FormatSql(kStartCash + filter + " AND DEAL_DATE<'%1:S' " + "ORDER BY DEAL_DATE DESC, SEQ_NBR DESC LIMIT 1; ",
                  {account, recalcDate}),
        "CASH");

    std::string batch;
    CollectCashUpdates(account, recalcDate, startCash, batch);
    bool ok = batch.empty() || ExecBySql(batch);

    double finalCash =
        FirstValue(FormatSql(kFinalCash + filter + "ORDER BY DEAL_DATE DESC, SEQ_NBR DESC LIMIT 1", {account}), "CASH");
    ok &= ExecBySql(FormatSql(kCashBalance, {account, finalCash}));
    ok &= RollupParentBalance(account);
    return ok;
}

std::string CashDealTypeFilter()
{
    return FormatSql(" AND DEAL_TYPE NOT IN('%0:d','%1:d','%2:d','%3:d') ", {34, 18, 201, 202});
}

bool RollupParentBalance(std::int32_t account)
{
    const std::string rate = FormatText(kRateToRmb, {"A.MONEY_TYPE"});
    return ExecBySql(FormatText(kParentBalance, {account, kExcludedState, rate, kRelaParent}));
}
