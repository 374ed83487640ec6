// Balance recomputation after an import: every account with a pending recalculation date
// (ACCOUNT_EXT 999, kept by MarkAccountRecalcDate) gets its derived figures brought up to
// date by its kind, then its date reset to "0000-00-00":
//
//   kinds 19-22   products' values (PRIZE) and BALANCE as their sum     RecalcProdAccount
//   kinds 36, 37  BALANCE from signed sums of types 50-57, no roll-up   RecalcCashSumBalance
//   kinds 38-43   BALANCE from signed sums of types 58-66               RecalcInvestSumBalance
//   other kinds   running CASH of each transaction, BALANCE the last    RecalcAccountCash
//
// An account that has children holds its own figure plus theirs, and after each
// recomputation (but those of kinds 36 and 37) its parents are settled the same way up to
// the top accounts, so the outcome does not depend on the order of the visits. Children
// of kinds 36 and 37, in state "10X" or without a state do not count; a child in another
// currency is converted by the latest rates (to RMB, then to the parent's currency).
//
// None of them opens a transaction; every statement runs on its own. Errors: a failing
// query throws StorageError. The recomputing operations return false when one of their
// statements did not run and go on with the rest; RecalcAfterImport then leaves that
// account's date pending, visits the remaining accounts, and returns the accounts that
// could not be brought up to date.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Recomputes every account with a pending recalculation date; returns the accounts whose
// figures could not be written, which stay pending.
std::vector<std::int64_t> RecalcAfterImport();

// Product values and balance of an account of kind 19, 20, 21 or 22 (other kinds: nothing).
bool RecalcProdAccount(std::int64_t account, std::int64_t kind);

// How MarkAccountProds selects the account's products.
enum class TProdMarkMode { QualifyingProducts = 1, AllProducts = 2, AllProductsByCash = 3 };

// Marks the change tracking of the account's products updated ("10U"): with
// QualifyingProducts only those meeting `prodCondition` (an SQL condition on PROD).
bool MarkAccountProds(TProdMarkMode mode, std::int64_t account, const std::string& prodCondition = "");

bool RecalcCashSumBalance(std::int32_t account);
bool RecalcInvestSumBalance(std::int32_t account);

// Restates the running CASH of the account's transactions dated `recalcDate` or later
// (in DEAL_DATE, SEQ_NBR order, "Payout" categories taking money out), sets BALANCE to
// the latest CASH (plus its children's) and settles its parents. Does nothing for an
// identifier of 0 or less.
bool RecalcAccountCash(std::int32_t account, const std::string& recalcDate);

// The clause leaving types 34, 18, 201 and 202 out of running-cash queries.
std::string CashDealTypeFilter();

// Settles the account's kind-1 parents, then theirs, up to the top accounts: each gets
// its own figure plus its counting children's balances in its currency, each child's
// rounded to 2 decimals.
bool RollupParentBalance(std::int32_t account);
