/*
 * Recomputes the derived figures of accounts whose recalculation date is pending. PendingAccounts
 * reads that list once, and RecalcByKind picks a routine by the account's kind. Each routine
 * restates the stored figures it owns (running CASH, product PRIZE), then SettleOne writes BALANCE
 * from them plus the converted balances of the children. SettleParents then walks kind-1 relations
 * upward and settles each parent the same way, so an account's own rows must be restated before
 * any settling. Statements are built from the constant templates by text formatting, and a failed
 * statement becomes a false result instead of stopping the walk.
 */
#include "ledger/balance.h"

#include <stdexcept>
#include <vector>

#include "common/format.h"
#include "ledger/accounts.h"
#include "ledger/change_tracking.h"
#include "storage/zr_database.h"

namespace {

// Accounts with a recalculation date set. PendingAccounts fills in the extension identifier and
// the empty-date text, so a NULL value or an empty date does not count as pending.
constexpr const char* kPendingAccounts =
    "SELECT E.ACCOUNTID, E.VAL, A.ACCOUNT_SPEC_ID FROM ACCOUNT_EXT E  LEFT JOIN ACCOUNTINFO A ON A.ACCOUN"
    "TID=E.ACCOUNTID   WHERE E.ACCOUNT_EXT_SPEC_ID = %d           AND NOT E.VAL IS NULL                  "
    "  AND E.VAL <> '%s'                     ";

constexpr const char* kQualifyingProduct =
    " EXISTS(SELECT 1 FROM DEAL WHERE DEAL_TYPE IN('%d','%d','%d')  AND PROD.PRODID=PRODID) ";

// Per qualifying product of the account, PRIZE is the sum of CASH_CHANGE plus FEE over its
// transactions of the first two listed types. If any of its transactions has one of the five other
// types, NOT EXISTS empties that sum and IFNULL turns it into 0.
constexpr const char* kQualifyingPrizes =
    "UPDATE PROD SET PRIZE=IFNULL((SELECT SUM(CASH_CHANGE+IFNULL(FEE,0)) FROM DEAL D  WHERE PROD.PRODID=P"
    "RODID AND PROD.ACCOUNTID=ACCOUNTID AND DEAL_TYPE IN('%d','%d')  AND NOT EXISTS(SELECT 1 FROM DEAL WH"
    "ERE D.PRODID=PRODID AND D.ACCOUNTID=ACCOUNTID  AND DEAL_TYPE IN('%d','%d','%d','%d','%d') )),0) wher"
    "e accountid=%d  AND %s ";
// The same computation as kQualifyingPrizes, applied to every product of the account.
constexpr const char* kPrizes =
    "update prod set PRIZE=ifnull((select sum(CASH_CHANGE+ifnull(FEE,0)) from deal d  where prod.prodid=p"
    "rodid and prod.accountid=accountid and deal_type in('%d','%d')  and not exists(select 1 from deal wh"
    "ere d.prodid=prodid and d.accountid=accountid  and DEAL_TYPE IN('%d','%d','%d','%d','%d') )),0) wher"
    "e accountid=%d ";
// PRIZE here counts every transaction of the product on the account, with FEE subtracted instead
// of added.
constexpr const char* kPrizesByCash =
    "update prod set PRIZE=ifnull((select sum(CASH_CHANGE-ifnull(FEE,0)) from deal d  where prod.prodid=p"
    "rodid and prod.accountid=accountid),0) where accountid=%d ";

// The fragments are joined by newlines, and %n:d picks argument n. With CashSumQuery's list {50,
// 51, 52, 57, 53, 54, 55, 56, account}, types 50, 51, 52 and 57 add CASH_CHANGE, 53 to 56 subtract
// it, and the account fills %8. Unlisted types yield NULL, which TOTAL skips, and an account
// without transactions gets 0.0.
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
// With InvestSumQuery's list, types 58, 63, 64 and 65 add CASH_CHANGE and 66 subtracts it. Type 59
// adds INVEST+RECOVER, and types 60 to 62 subtract it.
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

// Only the CASH of the latest transaction before the recalculation date is used. RecalcAccountCash
// appends the type filter, the date bound and the ordering.
constexpr const char* kStartCash =
    "SELECT DEAL_ID, ACCOUNTID, DEAL_DATE, CASH     FROM DEAL                                      WHERE "
    "ACCOUNTID = %0:d                     ";
constexpr const char* kDealsToRestate =
    "SELECT DEAL_ID, CASH_CHANGE,               (                                          SELECT SUBJECT"
    "_TYPE FROM SUBJECT         WHERE SUBJECT_ID  = A.SUBJECTS         ) AS SUBJECT_TYPE                 "
    "     FROM DEAL A                              WHERE ACCOUNTID = %0:d                   ";
constexpr const char* kFinalCash = "SELECT ifnull(CASH,0) as CASH FROM DEAL       WHERE ACCOUNTID = %0:d ";
constexpr const char* kCashUpdate = "UPDATE DEAL SET CASH = %1:8.2f WHERE DEAL_ID = %0:d;";

// MONEY_TYPE_1 is filled with an unquoted column reference, so the subquery follows the currency
// of whichever row it is evaluated for.
constexpr const char* kRateToRmb =
    "(SELECT RATE_VALUE FROM MONEY_RATE_HIS WHERE  MONEY_TYPE_1=%s  AND MONEY_TYPE_2='RMB' ORDER BY RATE_"
    "HIS_DT DESC LIMIT 1) ";
// An account's BALANCE: its own figure plus the balances of its counting children (state
// not "10X", kinds 36 and 37 left out), each in the account's own currency: as it stands
// when the currencies agree, else through its latest rate to RMB (1 when there is none)
// and back by the account's own rate, rounded to 2 decimals.
constexpr const char* kSettledBalance =
    "UPDATE ACCOUNTINFO SET BALANCE=ROUND(%1:s+(SELECT TOTAL(CASE WHEN A.MONEY_TYPE IS ACCOUNTINFO.MONEY_TY"
    "PE THEN A.BALANCE ELSE ROUND(A.BALANCE*IFNULL(%2:s,1)/IFNULL(%3:s,1),2) END) FROM ACCOUNTINFO A WHERE "
    "A.STATE!='%4:s' AND A.ACCOUNT_SPEC_ID NOT IN (36,37) AND EXISTS(SELECT 1 FROM ACCOUNT_RELA R WHERE A.A"
    "CCOUNTID=R.ACCOUNTID_A AND R.ACCOUNTID_B=ACCOUNTINFO.ACCOUNTID)),2) WHERE ACCOUNTID=%0:d";
// Returns each parent with its kind, or 0 when the parent has no ACCOUNTINFO row, so that
// SettleOne can choose the parent's own figure.
constexpr const char* kParents =
    "SELECT R.ACCOUNTID_B AS PARENT, IFNULL(P.ACCOUNT_SPEC_ID,0) AS KIND FROM ACCOUNT_RELA R LEFT JOIN ACCO"
    "UNTINFO P ON P.ACCOUNTID=R.ACCOUNTID_B WHERE R.ACCOUNTID_A=%0:d AND R.ACCOUNT_REAL_SPEC_ID=%1:d ORDER "
    "BY R.ACCOUNTID_B";
constexpr const char* kKindOf = "SELECT IFNULL(ACCOUNT_SPEC_ID,0) AS KIND FROM ACCOUNTINFO WHERE ACCOUNTID=%d";
// Deeper than any real account tree; stops a relation cycle.
constexpr int kMaxTreeDepth = 16;

constexpr const char* kExcludedState = "10X";
constexpr const char* kUpdatedState = "10U";
constexpr const char* kPayout = "Payout";

// Puts a newline between fragments and none before the first, so SQL words at each seam stay
// separated.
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

// Writes only BALANCE, taken from the sum and formatted with %f. Children are not added and
// parents are not settled.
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
    // Running CASH starts from the last CASH before the date, and each transaction adds its
    // change; a Payout subject subtracts it instead. Starting at 100, changes of 20 and then 30
    // under Payout give CASH 120 and then 90.
    double running = startCash;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        double change = rows.AsFloat("CASH_CHANGE");
        if (rows.AsString("SUBJECT_TYPE") == kPayout) change = -change;
        running += change;
        // The updates are only gathered here; RecalcAccountCash runs them all as one batch.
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
    // The whole list is read into memory before any account is recomputed, so resetting dates
    // during the walk cannot change which accounts are visited.
    DataSet rows = GetDataBySql(FormatSql(kPendingAccounts, {kExtRecalcDate, kNoRecalcDate}));
    std::vector<PendingAccount> pending;
    for (rows.First(); !rows.Eof(); rows.Next())
        pending.push_back({rows.AsInteger("ACCOUNTID"), rows.AsInteger("ACCOUNT_SPEC_ID"), rows.AsString("VAL")});
    return pending;
}

std::string CashSumQuery(std::int64_t account)
{
    return FormatSql(JoinFragments(kCashSum), {50, 51, 52, 57, 53, 54, 55, 56, account});
}

std::string InvestSumQuery(std::int64_t account)
{
    return FormatSql(JoinFragments(kInvestSum), {58, 63, 64, 65, 66, 59, 60, 61, 62, account});
}

// The figure an account holds from its own transactions and products, as its kind
// reckons it from what is stored (the restated CASH, the products' PRIZE).
double OwnBalance(std::int64_t account, std::int64_t kind)
{
    // These kind ranges match RecalcByKind, so the figure settled is the one that routine has just
    // restated. Kind 19 counts only the PRIZE of qualifying products.
    if (kind >= 19 && kind <= 22) {
        const std::string condition =
            kind == 19 ? " AND " + FormatText(kQualifyingProduct, {37, 38, 39}) : std::string();
        return FirstValue(FormatText("SELECT TOTAL(PRIZE) AS P FROM PROD WHERE ACCOUNTID=%d %s", {account, condition}),
                          "P");
    }
    if (kind == 36 || kind == 37) return FirstValue(CashSumQuery(account), "sumCash");
    if (kind >= 38 && kind <= 43) return FirstValue(InvestSumQuery(account), "sumCash");
    // For any other kind, the figure is the CASH of the latest counted transaction by date and
    // sequence, or 0 when there is none.
    return FirstValue(FormatSql(kFinalCash + CashDealTypeFilter() + "ORDER BY DEAL_DATE DESC, SEQ_NBR DESC LIMIT 1",
                                {account}),
                      "CASH");
}

// Sets the account's BALANCE to its own figure plus its children's, converted.
bool SettleOne(std::int64_t account, std::int64_t kind)
{
    // The child rate is correlated to A, the child being summed, and the own rate to the
    // ACCOUNTINFO row being updated. With a child balance of 100, a child rate of 7 and an own
    // rate of 1, the child adds ROUND(100*7/1,2) = 700.
    const std::string childRate = FormatText(kRateToRmb, {"A.MONEY_TYPE"});
    const std::string ownRate = FormatText(kRateToRmb, {"ACCOUNTINFO.MONEY_TYPE"});
    // The own figure enters the statement as text already rounded to 2 decimals.
    const std::string own = FormatText("%.2f", {OwnBalance(account, kind)});
    return ExecBySql(FormatText(kSettledBalance, {account, own, childRate, ownRate, kExcludedState}));
}

std::int64_t KindOf(std::int64_t account)
{
    // Returns 0 when the account has no row or no kind.
    return static_cast<std::int64_t>(FirstValue(FormatText(kKindOf, {account}), "KIND"));
}

// Settles the parents of `account`, then theirs, up to the top accounts.
bool SettleParents(std::int64_t account, int depth)
{
    // After 16 levels of parents the walk stops and reports success, so a relation cycle ends
    // instead of recursing without end.
    if (depth >= kMaxTreeDepth) return true;
    DataSet parents = GetDataBySql(FormatText(kParents, {account, kRelaParent}));
    bool ok = true;
    // A parent reached through several paths is settled each time, and each settle reads the
    // children's current balances, so the last settle stands. Failures are combined while the walk
    // goes on.
    for (parents.First(); !parents.Eof(); parents.Next()) {
        const std::int64_t parent = parents.AsLargeInt("PARENT");
        ok &= SettleOne(parent, parents.AsLargeInt("KIND"));
        ok &= SettleParents(parent, depth + 1);
    }
    return ok;
}

// The account's BALANCE from its own figure and its children, then its parents' up to
// the top: whatever order the accounts are visited in, each ends settled after its own
// rows and all its children.
bool SettleUpwards(std::int64_t account, std::int64_t kind)
{
    // The account is settled before its parents so that they read its new BALANCE.
    bool ok = SettleOne(account, kind);
    ok &= SettleParents(account, 0);
    return ok;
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
        // Tracking rows are marked before PRIZE is rewritten. The argument list fills the two
        // counted types and the five disqualifying types of kQualifyingPrizes, then the account
        // and the condition.
        ok &= MarkAccountProds(TProdMarkMode::QualifyingProducts, account, condition);
        ok &= ExecBySql(FormatText(kQualifyingPrizes, {43, 44, 40, 41, 42, 33, 36, account, condition}));
    } else if (kind == 20 || kind == 21) {
        ok &= MarkAccountProds(TProdMarkMode::AllProducts, account);
        ok &= ExecBySql(FormatText(kPrizes, {43, 44, 40, 41, 42, 33, 36, account}));
    } else if (kind == 22) {
        ok &= MarkAccountProds(TProdMarkMode::AllProductsByCash, account);
        ok &= ExecBySql(FormatText(kPrizesByCash, {account}));
    } else {
        // Any other kind changes nothing and settles nothing.
        return true;
    }
    ok &= SettleUpwards(account, kind);
    return ok;
}

bool MarkAccountProds(TProdMarkMode mode, std::int64_t account, const std::string& prodCondition)
{
    // Both clauses begin with a blank and WHERE because MarkTableColInfo appends them unchanged.
    // prodCondition is used only for QualifyingProducts.
    const std::string where = mode == TProdMarkMode::QualifyingProducts
                                  ? FormatText(" WHERE ACCOUNTID=%d  AND %s ", {account, prodCondition})
                                  : FormatText(" WHERE ACCOUNTID=%d", {account});
    return MarkTableColInfo("PROD", kUpdatedState, where);
}

bool RecalcCashSumBalance(std::int32_t account)
{
    // This is reached for kinds 36 and 37, which kSettledBalance leaves out of every parent's sum,
    // so no parent needs settling.
    return StoreSumBalance(account, CashSumQuery(account));
}

bool RecalcInvestSumBalance(std::int32_t account)
{
    // The kind is read from ACCOUNTINFO, so OwnBalance chooses the figure by the stored kind.
    return SettleUpwards(account, KindOf(account));
}

bool RecalcAccountCash(std::int32_t account, const std::string& recalcDate)
{
    // An identifier of 0 or less reports success without touching anything.
    if (account <= 0) return true;
    const std::string filter = CashDealTypeFilter();
    // With no earlier transaction, the running cash starts at 0.
    double startCash = FirstValue(
        FormatSql(kStartCash + filter + " AND DEAL_DATE<'%1:S' " + "ORDER BY DEAL_DATE DESC, SEQ_NBR DESC LIMIT 1; ",
                  {account, recalcDate}),
        "CASH");

    std::string batch;
    CollectCashUpdates(account, recalcDate, startCash, batch);
    // No transaction on or after the date means nothing to restate, which counts as success; the
    // account is settled either way.
    bool ok = batch.empty() || ExecBySql(batch);
    ok &= SettleUpwards(account, KindOf(account));
    return ok;
}

std::string CashDealTypeFilter()
{
    // The leading and trailing blanks let the clause be spliced between a WHERE condition and the
    // clause that follows.
    return FormatSql(" AND DEAL_TYPE NOT IN('%0:d','%1:d','%2:d','%3:d') ", {34, 18, 201, 202});
}

bool RollupParentBalance(std::int32_t account)
{
    // Only the parents are settled; the account's own BALANCE stays as stored.
    return SettleParents(account, 0);
}
