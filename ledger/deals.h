// Transaction operations on the current account book: inserting a transaction (DEAL) with
// its extension values (DEAL_EXT) and category use (SUBJECT_USED), its place in the
// ledger-wide order (SEQ_NBR), relations between transactions (DEAL_RELA), reading a
// transaction back with its display names, and its search text.
//
// None of them opens a transaction or keeps state between calls; identifiers and sequence
// numbers assume that nobody else writes the ledger at the same time.
//
// Errors: AddDealInfo never throws; its result object (owned by the caller) holds
// iResultId 0 "成功", or 1 "失败" with the failure's account in strSysError, also when one
// of its statements did not run. AddDealRela returns false instead of throwing.
// GetDealById, GetDealExtList and SaveDealSearchText swallow failures and return what
// they have (nullptr when nothing could be read). GetNewSeqNbr lets a failing query
// (StorageError) reach the caller, and throws std::runtime_error when the later numbers
// could not be moved (the number would otherwise be given twice).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/proc_result.h"
#include "ledger/entities.h"
#include "ledger/string_list.h"

// The sequence number of the first transaction of a ledger.
inline constexpr std::int32_t kFirstSeqNbr = 999;

// Inserts `deal` as a new DEAL row: normalises DEAL_DATE, assigns DEAL_ID (maximum plus
// one, written back even when a later step fails), takes the next sequence number for the
// date, writes the row with the account's currency, one DEAL_EXT row per extension line
// and the SUBJECT_USED row of a positive SUBJECTS, then records the account's
// recalculation date and the search text (whose failure does not fail the insert).
// A DEAL_DATE that is empty or "1900-01-01" fails the insert; the sequence numbers after
// the date have then already moved up by one, which leaves a harmless gap.
TProcResultPtr AddDealInfo(TDeal& deal);

// The sequence number for a new transaction dated `dealDate` ("yyyy-mm-dd"): after every
// transaction of the same or an earlier date and before the first of a later date, whose
// number and all later ones are moved up by one to make room. 999 in an empty ledger.
std::int32_t GetNewSeqNbr(const std::string& dealDate);

// The highest DEAL_ID in the ledger, 0 when it has no transactions (a new transaction
// takes the next one).
std::int32_t LastDealId();

// For its lifetime, places new transactions without moving the sequence numbers of later
// ones: a transaction dated before others gets a provisional number that keeps the
// ledger-wide order (DEAL_DATE, then SEQ_NBR) as it would be, so everything read in that
// order stays the same; Finish (or the destructor) then gives every numbered transaction
// the number GetNewSeqNbr would have given it, in one pass. This turns a book written
// against its dates from a cost that grows with the square of its size into a linear one.
//
// It only defers on a ledger without numbered transactions (as the template comes);
// otherwise it does nothing and GetNewSeqNbr moves numbers one insert at a time. An
// insert that fails after its place was taken (an empty date) keeps its gap as before.
// A transaction of the caller's that is rolled back takes its rows out of the order, as
// it takes the moved numbers back without deferral. Between the start and Finish the
// stored numbers are provisional: a program killed in between leaves them so (in the
// right order); a stop or a failure that unwinds the stack runs Finish.
//
// Ownership and errors: one instance at a time, on the thread that writes the ledger.
// Finish returns false when the renumbering did not run (a statement failed); it runs
// in one transaction, so the numbers then stay provisional. The destructor swallows
// that.
class TSeqNbrDeferral {
public:
    TSeqNbrDeferral();
    ~TSeqNbrDeferral();
    TSeqNbrDeferral(const TSeqNbrDeferral&) = delete;
    TSeqNbrDeferral& operator=(const TSeqNbrDeferral&) = delete;

    bool Finish();
};

// Writes one DEAL_RELA row. True when the row was written.
bool AddDealRela(std::int32_t dealId, std::int32_t objId, const std::string& relaType, const std::string& objType,
                 const std::string& val);

// The transaction with its account, product, currency, type and category names and its
// extension lines; nullptr when there is none.
std::unique_ptr<TDeal> GetDealById(std::int32_t dealId);

// The transaction's extension lines "DEAL_SPEC_ID=VAL" with the stored values as they
// stand, in the order the ledger returns them; nullptr when the query failed.
std::unique_ptr<TStringList> GetDealExtList(std::int32_t dealId);

// Writes the search text of the stored transaction deal.DEAL_ID: description, category
// name, type name and amount. nullptr when the transaction cannot be read back.
TProcResultPtr SaveDealSearchText(const TDeal& deal);
