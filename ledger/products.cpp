/*
 * Keeps PROD holdings and their PROD_EXT lines in the database, and keeps each holding's lot
 * count, unit price and payment in step with the trades in DEAL. SaveProdByDeal groups a trade
 * through TradeGroupOf and finds the holding by spec, account and code. It then either adjusts the
 * stored row in memory and rewrites it through UpdateProdValues, or fills a new row and inserts it
 * through AddProdInfo, and finally adds an account relation. ReplayPosition instead rebuilds a
 * position from a holding's whole trade history, and RecalcHolding writes that result back, for
 * every traded holding or for one. While a THoldingRecalcDeferral lives, RecalcProdPosition only
 * records holdings in the file-wide g_holdings, and Finish replays each of them once.
 */
#include "ledger/products.h"

#include <cctype>
#include <cmath>
#include <exception>
#include <map>
#include <stdexcept>

#include "common/format.h"
#include "ledger/accounts.h"
#include "ledger/change_tracking.h"
#include "ledger/deals.h"
#include "storage/zr_database.h"

namespace {

// The currency is not taken from prod: the subquery copies MONEY_TYPE from the ACCOUNTINFO row of
// the same account, which is why InsertProdRow passes ACCOUNTID a second time at that position.
constexpr const char* kProdInsert =
    "Insert into PROD(ACCOUNTID,PROD_SPEC_ID,PAY_ACCOUNTID,INSURANT_ID,DEBTOR,DEBTEE,ACTOR,CAUTIONER,PROD"
    "_NAME,PROD_CODE,PROD_DESC,STATISTICS,PAY_TYPE,LENDING_TYPE,MONEY_TYPE,DIVIDENDS,BALANCE,COST,LOT,UNI"
    "T_PRICE,POUNDAGE,PRIZE,PAYMENT,EACH_MONEY,BYE_MONEY,LENDING_MONEY,PAY_YEARS,MATURITY_ALERT,USE_DT,BU"
    "Y_DT,MATURITY,REG_DT,EFF_DT,PAY_BEGIN,STATE,STATE_DATE,UPDATE_CHECK) Values(%d,%d,%d,%d,%d,%d,%d,%d,"
    "'%s','%s','%s','%s','%s','%s',(Select MONEY_TYPE from ACCOUNTINFO Where ACCOUNTID=%d),'%s',%f,%f,%f,"
    "%f,%f,%g,%f,%f,%f,%f,%d,%d,%d,'%s','%s','%s','%s','%s','%s','%s','%s')";

constexpr const char* kProdExtInsert = " INSERT INTO PROD_EXT(PRODID, PROD_EXT_SPEC_ID, VAL) VALUES(%d, %s, '%s');";

// Only these six columns are rewritten, and every other column of the row keeps its stored value;
// the placeholders take PRIZE, LOT, DIVIDENDS, UNIT_PRICE, BUY_DT, PAYMENT and then PRODID.
constexpr const char* kProdUpdate =
    " update PROD set                         PRIZE=%f,                            LOT= %f,              "
    "               DIVIDENDS= '%s',                   UNIT_PRICE=%f,                       BUY_DT='%s', "
    "                      PAYMENT=%f                         where PRODID=%d                      ";

// Only the PRODID is read of the holding a trade belongs to.
constexpr const char* kHoldingQuery =
    "SELECT                                         PRODID                                     FROM      "
    "                                     PROD                                       WHERE               "
    "                           PROD_SPEC_ID = %d AND                        ACCOUNTID = %d              "
    "               ";

// The join keeps only trades booked in the holding's own account, so a DEAL row for the same
// PRODID under another account is ignored. ReplayPosition appends the deal limit and the ORDER BY
// after the PRODID condition.
constexpr const char* kTradesQuery =
    "SELECT                                        A.PRODID ,                                    A.DEAL_T"
    "YPE ,                                 A.AMOUNT ,                                    A.FEE ,         "
    "                              A.INVEST                                    FROM                      "
    "                      DEAL A INNER JOIN PROD P                     ON (P.PRODID=A.PRODID AND P.ACCOU"
    "NTID=A.ACCOUNTID) WHERE                                         P.PRODID = %d                       "
    "      ";

// Positional placeholders: %0 and %1 both receive the spec list and %2 the excluded account state,
// so one list serves as both product specs and account kinds. Ordering by PRODID makes
// RecalcProdPositions visit holdings in ascending id.
constexpr const char* kTradedHoldingsQuery =
    "SELECT                                        DISTINCT PRODID                           FROM        "
    "                                  DEAL                                      WHERE                   "
    "                      PRODID IN                                     (                               "
    "              SELECT                                        PRODID                                  "
    "  FROM                                          PROD                                      WHERE     "
    "                                    PROD_SPEC_ID IN                               (                 "
    "                            %0:s                                      )                             "
    "        ) AND ACCOUNTID IN                          (                                             SE"
    "LECT                                        ACCOUNTID                                 FROM          "
    "                                ACCOUNTINFO                               WHERE                     "
    "                    ACCOUNT_SPEC_ID IN                            (                                 "
    "            %1:s                                      ) AND STATE <> '%2:s'               )         "
    "                              ORDER BY                                      PRODID                  "
    "                  ";

// The same holdings as kTradedHoldingsQuery, narrowed to one PRODID.
constexpr const char* kTradedHoldingQuery =
    "SELECT DISTINCT PRODID FROM DEAL WHERE PRODID = %3:d AND PRODID IN (SELECT PRODID FROM PROD WHERE "
    "PROD_SPEC_ID IN (%0:s)) AND ACCOUNTID IN (SELECT ACCOUNTID FROM ACCOUNTINFO WHERE ACCOUNT_SPEC_ID IN (%1:s) "
    "AND STATE <> '%2:s')";

constexpr const char* kPositionUpdate =
    " update PROD set                         LOT= %f,                             UNIT_PRICE=%g,        "
    "               PAYMENT=%f                         where PRODID=%d;                     ";

// Product specs, and account kinds, whose holdings follow their trades.
constexpr const char* kTradedSpecs = "13, 14, 18";
// Accounts in this state are left out of both traded-holding queries.
constexpr const char* kExcludedState = "10X";
// The state MarkTableColInfo records on a PROD row before its values or position are rewritten.
constexpr const char* kUpdatedState = "10U";
// The RELA_TYPE of every relation SaveProdByDeal writes.
constexpr const char* kTradeRelation = "CSGX";
// The one trade type whose new holding copies DIVIDENDS from the product attached to the trade.
constexpr std::int32_t kFundBuyWithDividends = 141;

std::int32_t DealTypeNumber(const std::string& dealType)
{
    // Rejects anything that is not a whole number, and anything longer than 10 characters, before
    // std::stol. For example "141" gives 141, while "14a" throws with the text quoted.
    if (!IsWholeNumber(dealType) || dealType.size() > 10)
        throw std::runtime_error("Transaction type is not a number: \"" + dealType + "\"");
    return static_cast<std::int32_t>(std::stol(dealType));
}

void RunStatement(const std::string& sql)
{
    // Turns a false from ExecBySql into an exception. Callers inside a try report it through their
    // result object; the rest let it reach their own caller.
    if (!ExecBySql(sql)) throw std::runtime_error("Statement did not run: " + sql);
}

std::string ProdWhere(std::int64_t prodId) { return FormatText(" WHERE PRODID=%d", {prodId}); }

void InsertProdRow(const TPROD& prod)
{
    RunStatement(FormatSql(
        kProdInsert,
        {prod.ACCOUNTID,     prod.PROD_SPEC_ID, prod.PAY_ACCOUNTID, prod.INSURANT_ID,   prod.DEBTOR,
         prod.DEBTEE,        prod.ACTOR,        prod.CAUTIONER,     prod.PROD_NAME,     prod.PROD_CODE,
         prod.PROD_DESC,     prod.STATISTICS,   prod.PAY_TYPE,      prod.LENDING_TYPE,  prod.ACCOUNTID,
         prod.DIVIDENDS,     prod.BALANCE,      prod.COST,          prod.LOT,           prod.UNIT_PRICE,
         prod.POUNDAGE,      prod.PRIZE,        prod.PAYMENT,       prod.EACH_MONEY,    prod.BYE_MONEY,
         prod.LENDING_MONEY, prod.PAY_YEARS,    prod.MATURITY_ALERT, prod.USE_DT,       prod.BUY_DT,
         prod.MATURITY,      prod.REG_DT,       prod.EFF_DT,        prod.PAY_BEGIN,     prod.STATE,
         prod.STATE_DATE,    prod.UPDATE_CHECK}));
}

// One insert per extension line, in list order, each with the first value of its name.
// Names go in unquoted, so only whole numbers are accepted; values get their quotes doubled.
std::string ProdExtInserts(std::int64_t prodId, const TStringList& lines)
{
    std::string batch;
    for (int i = 0; i < lines.Count(); ++i) {
        // Names(i) is the text before the first '=' of line i, so the line "62=12" gives the name
        // 62, and Values("62") gives 12.
        std::string name = lines.Names(i);
        if (!IsWholeNumber(name))
            throw std::runtime_error("Extension identifier is not a number: \"" + lines[i] + "\"");
        // All inserts are joined into one text, so AddProdInfo sends them as a single statement.
        batch += FormatText(kProdExtInsert, {prodId, name, QuoteEscape(lines.Values(name))});
    }
    return batch;
}

// Moves a lot count whose magnitude is below the threshold to zero.
double SettleLots(double lots) { return std::fabs(lots) < kEmptyLotThreshold ? 0.0 : lots; }

// Sets the lot count to `lots` and the unit price to the average cost of the payment,
// both zero when the holding has become empty.
void SetLotsAtAverageCost(TPROD& prod, double lots)
{
    // Tests the settled count, so that, for example, 0.004 lots clears the holding instead of
    // dividing the payment by a near-zero count.
    if (SettleLots(lots) == 0.0) {
        prod.LOT = 0;
        prod.UNIT_PRICE = 0;
    } else {
        prod.LOT = lots;
        // Example: a payment of 1000 over 400 lots gives a unit price of 2.5.
        prod.UNIT_PRICE = RoundFloat(2, prod.PAYMENT / prod.LOT);
    }
}

void ApplyTradeToHolding(TPROD& prod, const TDeal& deal, TradeGroup group)
{
    switch (group) {
    case TradeGroup::Buy:
        // A buy adds its cost and its units, then reprices. Example: 100 lots paid 1000, plus a
        // buy of 50 lots for 480 with fee 20, gives 150 lots at 1500 / 150 = 10.
        prod.PAYMENT = prod.PAYMENT + deal.INVEST + deal.FEE;
        SetLotsAtAverageCost(prod, prod.LOT + deal.AMOUNT);
        break;
    case TradeGroup::Add:
        // An add brings units with no cost, so the same payment spreads thinner: 1000 over 100
        // lots becomes 1000 / 125 = 8 after adding 25.
        SetLotsAtAverageCost(prod, prod.LOT + deal.AMOUNT);
        break;
    case TradeGroup::Sell: {
        // A sell keeps the unit price and scales the payment down to the lots left: 400 lots at
        // 2.5, selling 100, leaves 300 lots and a payment of 750. Selling down to below 0.01 lots
        // zeroes all three.
        double lots = SettleLots(prod.LOT - deal.AMOUNT);
        if (lots == 0.0) {
            prod.LOT = 0;
            prod.UNIT_PRICE = 0;
            prod.PAYMENT = 0;
        } else {
            prod.LOT = lots;
            prod.PAYMENT = prod.LOT * prod.UNIT_PRICE;
        }
        break;
    }
    // Remove and Other trades change nothing in this one-trade update.
    case TradeGroup::Remove:
    case TradeGroup::Other:
        break;
    }
}

void PrepareNewHolding(TPROD& prod, const TDeal& deal, TradeGroup group)
{
    // A first trade that is a sell opens a negative holding. Since LOT is then not positive, the
    // unit price stays the trade's PRICE set by the caller.
    if (group == TradeGroup::Sell) prod.LOT = -deal.AMOUNT;
    prod.PAYMENT = deal.INVEST + deal.FEE;
    // Example: for a buy of 200 lots costing 1990 plus a fee of 10, the unit price becomes 2000 /
    // 200 = 10. A zero AMOUNT also keeps the trade's PRICE.
    if (prod.LOT > 0) prod.UNIT_PRICE = RoundFloat(2, prod.PAYMENT / prod.LOT);
}

// The PRODID of the stored holding the trade belongs to, or -1 when there is none yet.
std::int32_t FindHolding(std::int32_t prodSpec, const TDeal& deal)
{
    // Matches on spec, account, and the trade's code as PROD_CODE, with the code quote-escaped;
    // only the first row returned is used.
    DataSet rows = GetDataBySql(FormatText(kHoldingQuery, {prodSpec, deal.ACCOUNTID}) +
                                FormatText(" AND PROD_CODE = '%s' ", {QuoteEscape(deal.DEAL_CODE)}));
    rows.First();
    return rows.Eof() ? -1 : rows.AsInteger("PRODID");
}

void RequireSuccess(const TProcResultPtr& result)
{
    // Lets SaveProdByDeal turn a failed result from AddProdInfo or UpdateProdValues into an
    // exception that carries its error text.
    if (!result->Succeeded()) throw std::runtime_error(result->strSysError);
}

// The unit price of `payment` spread over `lots`, 0 for an empty holding. Replayed lot
// counts that cancel out can leave a remainder such as 1e-17 instead of 0, which must
// not turn into an enormous price; a real holding of a few thousandths of a unit keeps
// its price.
double AverageUnitPrice(double payment, double lots)
{
    constexpr double kRoundingRemainder = 1e-9;
    return std::fabs(lots) < kRoundingRemainder ? 0.0 : RoundFloat(4, payment / lots);
}

}  // namespace

// Maps the numeric trade type onto the four groups. Any type not listed, for example 123, falls to
// Other, which ReplayPosition and ApplyTradeToHolding ignore.
TradeGroup TradeGroupOf(std::int32_t dealType)
{
    switch (dealType) {
    case 121: case 125: case 127: case 141: case 145: case 181: case 183:
        return TradeGroup::Buy;
    case 122: case 142: case 184: case 186:
        return TradeGroup::Sell;
    case 124: case 126: case 144: case 189:
        return TradeGroup::Add;
    case 188:
        return TradeGroup::Remove;
    default:
        return TradeGroup::Other;
    }
}

TProcResultPtr AddProdInfo(TPROD& prod)
{
    auto result = std::make_unique<TProcResult>();
    try {
        // Names are checked before anything is written, so a bad list writes nothing.
        ProdExtInserts(0, prod.LST_PRODEXTINFO);
        InsertProdRow(prod);
        // The row goes in first because the extension rows need its PRODID, which is read here as
        // the largest PRODID in PROD.
        prod.PRODID = GetMaxId("PROD", "PRODID");
        // An empty list sends no statement.
        if (!prod.LST_PRODEXTINFO.IsEmpty()) RunStatement(ProdExtInserts(prod.PRODID, prod.LST_PRODEXTINFO));
        SetProcSuccess(*result);
    } catch (const std::exception& error) {
        // Any exception, including a bad extension name or a statement that did not run, becomes a
        // failed result.
        SetProcFailure(*result, error.what());
    }
    return result;
}

void AddAccountProdRela(const TAccountProdRela& rela)
{
    // Nothing here looks for an existing relation, so every call adds a row.
    RunStatement(FormatSql(
        "Insert into ACCOUNT_PROD_RELA(PRODID,ACCOUNTID,RELA_TYPE,UPDATE_CHECK)  values(%d,%d,'%s','%s') ",
        {rela.PRODID, rela.ACCOUNTID, rela.RELA_TYPE, rela.UPDATE_CHECK}));
}

std::unique_ptr<TPROD> GetProdById(std::int32_t prodId)
{
    DataSet rows = GetDataBySql(FormatSql("select * from PROD where PRODID=%d", {prodId}));
    rows.First();
    // A PRODID with no row gives nullptr, without reading PROD_EXT.
    if (rows.Eof()) return nullptr;
    auto prod = std::make_unique<TPROD>();
    prod->LoadFromDataSet(rows);

    DataSet ext = GetDataBySql(FormatSql("select * from PROD_EXT where PRODID=%d ", {prodId}));
    // The list holds the stored values unchanged; the insert doubles quotes itself.
    for (ext.First(); !ext.Eof(); ext.Next())
        prod->LST_PRODEXTINFO.Add(FormatText("%d=%s", {ext.AsInteger("PROD_EXT_SPEC_ID"), ext.AsString("VAL")}));
    return prod;
}

TProcResultPtr UpdateProdValues(const TPROD& prod)
{
    auto result = std::make_unique<TProcResult>();
    try {
        // Marking runs before the update, and its result is checked only afterwards. The values
        // are therefore written even when marking failed, and the result then reports failure.
        bool marked = MarkTableColInfo("PROD", kUpdatedState, ProdWhere(prod.PRODID));
        // The text fields are quote-escaped here because kProdUpdate puts them inside quotes.
        RunStatement(FormatText(kProdUpdate, {prod.PRIZE, prod.LOT, QuoteEscape(prod.DIVIDENDS), prod.UNIT_PRICE,
                                              QuoteEscape(prod.BUY_DT), prod.PAYMENT, prod.PRODID}));
        if (!marked)
            throw std::runtime_error("The change tracking of product " + std::to_string(prod.PRODID) +
                                     " was not updated");
        SetProcSuccess(*result);
    } catch (const std::exception& error) {
        SetProcFailure(*result, error.what());
    }
    return result;
}

void SaveProdByDeal(std::int32_t prodSpec, const TDeal& deal, std::unique_ptr<TPROD>& prod)
{
    // Throws before any lookup or write when DEAL_TYPE is not a number.
    std::int32_t dealType = DealTypeNumber(deal.DEAL_TYPE);
    TradeGroup group = TradeGroupOf(dealType);
    std::int32_t holdingId = FindHolding(prodSpec, deal);

    if (holdingId >= 0) {
        // The stored holding keeps its BUY_DT, DIVIDENDS and PRIZE.
        prod = GetProdById(holdingId);
        // A row that cannot be read back throws, rather than leaving prod null.
        if (!prod) throw std::runtime_error("Product " + std::to_string(holdingId) + " could not be read back");
        ApplyTradeToHolding(*prod, deal, group);
        // The adjusted holding replaces the caller's object, so any fields the caller set on prod
        // are dropped in this branch.
        RequireSuccess(UpdateProdValues(*prod));
    } else {
        // The caller's object is kept when one is given, so fields it filled beyond those set
        // below go into the new row.
        if (!prod) prod = std::make_unique<TPROD>();
        prod->ACCOUNTID = deal.ACCOUNTID;
        prod->PROD_SPEC_ID = prodSpec;
        prod->BUY_DT = deal.DEAL_DATE;
        prod->PROD_CODE = deal.DEAL_CODE;
        prod->LOT = deal.AMOUNT;
        prod->UNIT_PRICE = deal.PRICE;
        if (dealType == kFundBuyWithDividends) prod->DIVIDENDS = deal.Prod->DIVIDENDS;
        // Runs after LOT and UNIT_PRICE are set from the trade, since it overrides LOT for a sell
        // and reprices a positive lot count.
        PrepareNewHolding(*prod, deal, group);
        RequireSuccess(AddProdInfo(*prod));
    }

    // Written after either branch, with the PRODID that the update kept or the insert assigned.
    TAccountProdRela rela;
    rela.PRODID = prod->PRODID;
    rela.ACCOUNTID = deal.ACCOUNTID;
    rela.RELA_TYPE = kTradeRelation;
    AddAccountProdRela(rela);
}

namespace {

// The position after the holding's trades up to transaction `lastDealId` (all of them
// when it is negative).
bool ReplayPosition(std::int32_t prodId, std::int32_t lastDealId, double& unitPrice, double& lots, double& payment)
{
    // All three outputs are zeroed first, so a holding without trades reports 0, 0 and 0.
    unitPrice = 0;
    lots = 0;
    payment = 0;
    std::string query = FormatText(kTradesQuery, {prodId});
    // A non-negative lastDealId keeps only trades with a DEAL_ID up to it. This is how a deferred
    // recomputation stops where the trades stood when the holding was noted.
    if (lastDealId >= 0) query += FormatText(" AND A.DEAL_ID <= %d", {lastDealId});
    // Trades replay by date, and by DEAL_ID within a date, so same-day trades apply in booking
    // order.
    DataSet rows = GetDataBySql(query + " ORDER BY A.DEAL_DATE, A.DEAL_ID");
    rows.First();
    if (rows.Eof()) return false;

    bool lastWasSell = false;
    for (; !rows.Eof(); rows.Next()) {
        // A non-numeric DEAL_TYPE in any row throws and abandons the whole replay.
        TradeGroup group = TradeGroupOf(DealTypeNumber(rows.AsString("DEAL_TYPE")));
        double amount = rows.AsFloat("AMOUNT");
        switch (group) {
        case TradeGroup::Buy:
            lots += amount;
            payment += rows.AsFloat("INVEST") + rows.AsFloat("FEE");
            break;
        case TradeGroup::Sell:
            // A sell first fixes the unit price at the average cost so far, then values the
            // remaining lots at it. Example: buy 100 for 1000 plus a fee of 5, then sell 40,
            // giving a price of 10.05, 60 lots and a payment of 603.
            unitPrice = AverageUnitPrice(payment, lots);
            lots -= amount;
            payment = lots * unitPrice;
            break;
        case TradeGroup::Add:
            lots += amount;
            break;
        case TradeGroup::Remove:
            // A remove drops units but keeps the payment, so the next average rises.
            lots -= amount;
            break;
        case TradeGroup::Other:
            break;
        }
        lastWasSell = group == TradeGroup::Sell;
    }
    // After a final sell, the price from that sell stands; otherwise the price is the average cost
    // of what is held. Continuing the example, a further buy of 20 for 210 gives 80 lots, a
    // payment of 813 and a price of 10.1625.
    if (!lastWasSell) unitPrice = AverageUnitPrice(payment, lots);
    return true;
}

void RecalcHolding(std::int32_t prodId, bool skipMarking, std::int32_t lastDealId = -1)
{
    double unitPrice = 0;
    double lots = 0;
    double payment = 0;
    // A holding without trades is left as stored: nothing is marked or written.
    if (!ReplayPosition(prodId, lastDealId, unitPrice, lots, payment)) return;
    // Marking precedes the write, as in UpdateProdValues; the outcome of neither call is checked
    // here.
    if (!skipMarking) MarkTableColInfo("PROD", kUpdatedState, ProdWhere(prodId));
    ExecBySql(FormatText(kPositionUpdate, {lots, unitPrice, payment, prodId}));
}

bool IsTradedHolding(std::int32_t prodId)
{
    // Uses the same positional placeholders as kTradedHoldingsQuery, with %3 the PRODID. Any
    // returned row means the holding is one RecalcProdPositions would take.
    return !GetDataBySql(FormatText(kTradedHoldingQuery, {kTradedSpecs, kTradedSpecs, kExcludedState, prodId}))
                .IsEmpty();
}

// A holding noted for recomputation: whether to mark its tracking row, and the last
// transaction there was when it was noted.
struct NotedHolding {
    bool skipMarking = false;
    std::int32_t lastDealId = 0;
};

// The file-wide deferral state shared by RecalcProdPosition and THoldingRecalcDeferral; active is
// true only between construction and Finish.
struct HoldingDeferral {
    bool active = false;
    // A second note of the same holding overwrites the first, so Finish replays up to the latest
    // transaction noted and uses the latest skipMarking.
    std::map<std::int32_t, NotedHolding> noted;  // by PRODID
};

HoldingDeferral g_holdings;

}  // namespace

bool GetProdPosition(std::int32_t prodId, double& unitPrice, double& lots, double& payment)
{
    // The same replay with no transaction limit; nothing is written.
    return ReplayPosition(prodId, -1, unitPrice, lots, payment);
}

bool RecalcProdPositions(bool skipMarking)
{
    // Each holding is replayed and written in turn. RecalcHolding reports no outcome, so this
    // returns true whatever happens.
    DataSet holdings = GetDataBySql(FormatText(kTradedHoldingsQuery, {kTradedSpecs, kTradedSpecs, kExcludedState}));
    for (holdings.First(); !holdings.Eof(); holdings.Next())
        RecalcHolding(holdings.AsInteger("PRODID"), skipMarking);
    return true;
}

bool RecalcProdPosition(std::int32_t prodId, bool skipMarking)
{
    // A PRODID of zero or less is taken as no holding and does nothing.
    if (prodId <= 0) return true;
    if (g_holdings.active) {
        // While deferring, no query runs: the holding is noted with the current LastDealId, and
        // whether it is a traded holding is decided only in Finish. Example: notes after
        // transactions 50 and 57 leave one entry that replays up to 57.
        g_holdings.noted[prodId] = NotedHolding{skipMarking, LastDealId()};
        return true;
    }
    // Without deferral, holdings outside the traded specs, account kinds or state are left alone.
    if (IsTradedHolding(prodId)) RecalcHolding(prodId, skipMarking);
    return true;
}

THoldingRecalcDeferral::THoldingRecalcDeferral()
{
    // Starts from an empty map, dropping any notes left from before.
    g_holdings = HoldingDeferral{};
    g_holdings.active = true;
}

THoldingRecalcDeferral::~THoldingRecalcDeferral()
{
    try {
        // Finish runs here even after an explicit call; it then finds no notes and does nothing.
        Finish();
    } catch (const std::exception&) {
    }
    // Resets the state even when Finish threw partway, so RecalcProdPosition no longer defers.
    g_holdings = HoldingDeferral{};
}

void THoldingRecalcDeferral::Finish()
{
    // The notes are taken out, and the state is cleared and deactivated, before any replay, so a
    // later Finish or the destructor finds nothing to repeat.
    const std::map<std::int32_t, NotedHolding> noted = std::move(g_holdings.noted);
    // A moved-from map is valid but unspecified, so it is cleared explicitly.
    g_holdings.noted.clear();
    g_holdings.active = false;
    // Map order replays holdings in ascending PRODID, and each one is checked against the
    // traded-holding query at this point.
    for (const auto& [prodId, holding] : noted)
        if (IsTradedHolding(prodId)) RecalcHolding(prodId, holding.skipMarking, holding.lastDealId);
}
