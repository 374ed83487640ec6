// Product operations on the current account book: inserting, loading and updating
// holdings (PROD with PROD_EXT), their account relations (ACCOUNT_PROD_RELA), and keeping
// a holding's position (LOT, UNIT_PRICE, PAYMENT) in step with the trades that touch it,
// either one trade at a time (SaveProdByDeal) or by replaying all trades
// (GetProdPosition, RecalcProdPositions).
//
// Trade types fall into four groups: buy (units added, INVEST plus FEE added to the
// payment), sell (units removed at the average unit price), add (units added without
// payment) and remove (units removed, payment kept). A lot count whose magnitude is below
// 0.01 counts as zero.
//
// None of them opens a transaction; the investment-trade import runs them inside one.
//
// Errors: AddProdInfo and UpdateProdValues never throw; their result objects (owned by
// the caller) hold iResultId 0 "成功", or 1 "失败" with the failure's account in
// strSysError, also when one of their statements did not run. The other operations let
// failures reach the caller: StorageError from a query, std::runtime_error from a
// DEAL_TYPE that is not a number, and, in AddAccountProdRela and SaveProdByDeal, from a
// statement that did not run. RecalcProdPositions passes over a position update that did
// not run; inside the caller's transaction that failure turns the commit into a rollback.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/proc_result.h"
#include "ledger/entities.h"

// The lot count below which a holding is empty.
inline constexpr double kEmptyLotThreshold = 0.01;

enum class TradeGroup { Buy, Sell, Add, Remove, Other };

// The group of a trade type (DEAL_TYPE as a number).
TradeGroup TradeGroupOf(std::int32_t dealType);

// Inserts `prod` as a new PROD row with its account's currency, sets its PRODID, then
// writes one PROD_EXT row per extension line (names must be whole numbers). PRODID is
// left as it was when the row was not written.
TProcResultPtr AddProdInfo(TPROD& prod);

// Writes one ACCOUNT_PROD_RELA row.
void AddAccountProdRela(const TAccountProdRela& rela);

// The product with its extension lines holding the stored values as they stand;
// nullptr when there is none.
std::unique_ptr<TPROD> GetProdById(std::int32_t prodId);

// Marks the product's tracking row updated and stores its PRIZE, LOT, DIVIDENDS,
// UNIT_PRICE, BUY_DT and PAYMENT (numbers with 2 decimals).
TProcResultPtr UpdateProdValues(const TPROD& prod);

// Applies trade `deal` to the holding of product kind `prodSpec`, `deal.ACCOUNTID` and code
// `deal.DEAL_CODE`: a first trade creates the holding from `prod` (a fresh object the
// caller filled), a later one replaces `prod` by the stored holding and adjusts it. Each
// call also writes one "CSGX" account relation. On return `prod` is the holding, with
// its PRODID; the caller owns it.
void SaveProdByDeal(std::int32_t prodSpec, const TDeal& deal, std::unique_ptr<TPROD>& prod);

// Replays the product's trades booked in its own account, in date order. False, with
// all three outputs 0, when it has none. The unit price (4 decimals) is the average cost
// of the units held, or after a sell the average cost before the sale; it is 0 when
// fewer than 0.01 units are held.
bool GetProdPosition(std::int32_t prodId, double& unitPrice, double& lots, double& payment);

// Recomputes the position of every traded holding of specs 13, 14 and 18 in accounts of
// those kinds not in state "10X"; unless `skipMarking`, marks each one's tracking row
// updated first. Always true.
bool RecalcProdPositions(bool skipMarking);
// The same for the one holding `prodId`, when it is one RecalcProdPositions takes. After
// a trade only the traded holding's position can have changed, so this gives the same
// positions as RecalcProdPositions at a cost that does not grow with the whole book.
bool RecalcProdPosition(std::int32_t prodId, bool skipMarking);

// Batches the holding recomputations of a run of trades. While an instance lives,
// RecalcProdPosition only notes the holding and how far the transactions went; Finish
// recomputes each noted holding once, over the transactions it had when it was last
// noted, which leaves the same positions as recomputing after every trade (a trade
// reads only the values a recomputation overwrites). A holding replays all its trades,
// so recomputing after every trade costs the square of a holding's trades.
//
// Between the start and Finish the stored positions of noted holdings are provisional:
// a program killed in between leaves them so; a stop or a failure that unwinds the
// stack runs Finish. Ownership: one instance at a time, on the thread that writes the
// ledger; the destructor swallows failures of Finish.
class THoldingRecalcDeferral {
public:
    THoldingRecalcDeferral();
    ~THoldingRecalcDeferral();
    THoldingRecalcDeferral(const THoldingRecalcDeferral&) = delete;
    THoldingRecalcDeferral& operator=(const THoldingRecalcDeferral&) = delete;

    void Finish();
};
