// Account operations on the current account book: inserting accounts, their extension
// values (ACCOUNT_EXT), their place in the account tree (ACCOUNT_RELA, kind 1: child of)
// and their recalculation date (extension 999), plus the shared maximum-identifier query.
//
// None of them opens a transaction. Rows written before a failing step stay written.
//
// Errors: AddAccountInfo and SaveAccountExtInfo never throw; they return a result object
// (owned by the caller) with iResultId 0 "成功", or 1 "失败" and the failure's account in
// strSysError, also when a statement of theirs did not run. SaveAccountRela,
// AccountRelaExists, GetMaxId, GetParentAccountId and GetAccountBalance let failures
// reach the caller (StorageError from a query, std::runtime_error from a statement that
// did not run). GetAccountExtVal swallows every failure and leaves the value empty.
// Extension names (the part of a line before "=") must be whole numbers: they are
// written into statements unquoted, so any other name fails the save before it writes.
#pragma once

#include <cstdint>
#include <string>

#include "common/proc_result.h"
#include "ledger/entities.h"

// Relation kind of the account tree: ACCOUNTID_A is the child of ACCOUNTID_B.
inline constexpr std::int32_t kRelaParent = 1;
// Extension identifier of the recalculation date, and its empty value.
inline constexpr std::int32_t kExtRecalcDate = 999;
inline constexpr const char* kNoRecalcDate = "0000-00-00";

// Inserts `account` as a new ACCOUNTINFO row with the next identifier (written back into
// ACCOUNTID; STATE "10A" when empty), then its parent relation (RECORD_SOURCE 0 only), its
// extension values and its search text. A failed search text does not fail the insert.
TProcResultPtr AddAccountInfo(TAccountInfo& account);

// Saves a relation. For kind 1 a parent of 0 or less means the kind's default parent, and
// an existing kind-1 relation of the child is updated (its tracking row marked "10U")
// instead of adding a second one.
void SaveAccountRela(std::int32_t kind, std::int32_t child, std::int32_t parent, std::int32_t childKind);

// The top account (1 to 5) under which an account of `accountKind` hangs by default.
std::int32_t DefaultParentAccountId(std::int32_t accountKind);

bool AccountRelaExists(std::int32_t kind, std::int32_t child);

// The largest value of `column` in `table`, 0 for an empty table. Both names must be
// plain SQL identifiers (letters, digits, "_"); anything else throws std::invalid_argument.
std::int32_t GetMaxId(const std::string& table, const std::string& column);

// The VAL of the account's extension `extensionId`, "" when there is none or the query fails.
void GetAccountExtVal(std::string& value, std::int32_t account, std::int32_t extensionId);

// Replaces the account's extension values named in LST_ACCOUNTEXTINFO by the list's
// values; with RECORD_SOURCE 0 the tracking rows of the replaced values are marked "10D".
TProcResultPtr SaveAccountExtInfo(const TAccountInfo& account);

// Sets the recalculation date to "0000-00-00". True when it was saved.
bool ResetAccountRecalcDate(std::int32_t account);
// Moves the recalculation date to `date` when none is pending or `date` is earlier; the
// value only ever moves earlier until it is reset. True when nothing needed saving or the
// new date was saved.
bool MarkAccountRecalcDate(std::int32_t account, const std::string& date);

// Batches the recalculation marks of a run of writes (one per transaction written).
// While an instance lives, MarkAccountRecalcDate reads an account's stored date once and
// keeps the earliest date asked for in memory; Finish saves each date that moved, which
// leaves the dates as marking one by one does. A mark made for a write that the caller
// then rolled back stays: the account is recomputed from that earlier date, over the
// same transactions. Between the start and Finish the stored dates lag; a stop or a
// failure that unwinds the stack runs Finish.
//
// Ownership: one instance at a time, on the thread that writes the ledger. Finish
// returns false when a date could not be saved; the destructor swallows failures.
class TRecalcMarkDeferral {
public:
    TRecalcMarkDeferral();
    ~TRecalcMarkDeferral();
    TRecalcMarkDeferral(const TRecalcMarkDeferral&) = delete;
    TRecalcMarkDeferral& operator=(const TRecalcMarkDeferral&) = delete;

    bool Finish();
};

// The parent of a kind-1 relation, -1 when the account has none.
std::int64_t GetParentAccountId(std::int64_t account);

// The account's BALANCE, 0 when the account does not exist.
double GetAccountBalance(std::int32_t account);
