// The dictionary (MONEY_DICT), persons (CONTRACTINFO), the account-tree queries behind
// the function switches, and the post-import step that switches on the function of every
// top account group that received active accounts.
//
// Function switches are the MONEY_DICT rows "SYS"/"FUNCTION" with VAL1 "1" to "5", one
// per top account kind 1, 2, 3, 4 and 601; IS_HIDE 1 switches a function off, and the
// accounts of its top kind then carry STATE "10H" instead of "10A".
//
// All operations work on the current account book and open no transaction. Result
// objects are new and owned by the caller; result packets are filled in place.
//
// Errors: the operations returning a result object never throw. Success is iResultId 0
// "成功"; a failure is iResultId 1 with "失败" (and the failure's account in
// strSysError) or, for GetFunctionDictRows, SaveMoneyDict and GetCenterAccount, with the
// failure's message as strResult. A write whose statement did not run is a failure.
// AddMoneyDict returns false instead. GetTopAccountChildCounts lets a failing query
// (StorageError) reach the caller. The byte form functions throw std::runtime_error on a
// malformed byte form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/dataset.h"
#include "common/proc_result.h"
#include "common/variant.h"
#include "ledger/entities.h"

// The condition array of GetMoneyDictListByCondition: [0] a TMoneyDict in byte form
// (EntityToVariant), [1] an optional exclusion value, [2] an optional flag.
using TConditionArray = std::vector<Variant>;

// A growable byte buffer with a read and write position, the carrier of an entity's byte
// form between EntityToVariant and VariantToMoneyDict. Read throws std::runtime_error when
// fewer bytes remain than asked for.
class TMemoryStream {
public:
    const Blob& Bytes() const { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }
    std::size_t Position() const { return position_; }
    void SetPosition(std::size_t position) { position_ = position < bytes_.size() ? position : bytes_.size(); }

    // Writes at the position (overwriting, then growing) and moves past what it wrote.
    void Write(const void* data, std::size_t size);
    void Read(void* data, std::size_t size);

private:
    Blob bytes_;
    std::size_t position_ = 0;
};

// Inserts the row as it stands. True when the row was inserted.
bool AddMoneyDict(const TMoneyDict& row);

// Saves a function switch: when the ledger has the entry (same VAL1 and VAL3) it is
// updated, else inserted. An update runs as one batch, in this order: the STATE of the
// accounts of the switch's top kind (HideFlagToState of IS_HIDE), the VAL4 reset of the
// row's group when its VAL4 is "1", the dictionary update.
TProcResultPtr SaveMoneyDict(const TMoneyDict& row);

// The "SYS"/"FUNCTION" rows, narrowed to the row's VAL1 and VAL3 where those are not
// empty (`row` may be null), ordered by VAL1 and VAL2.
TProcResultPtr GetFunctionDictRows(const TMoneyDict* row, DataSet& packet);

// The dictionary rows matching the non-empty text fields of conditions[0]; see the
// condition array above. "SYS"/"BANK" rows come most recently used first;
// "SYS"/"MONEY_TYPE" excludes by VAL1_DESC, "SYS"/"ROLE" by role group ("1" or "2"),
// every other list by VAL1.
TProcResultPtr GetMoneyDictListByCondition(DataSet& packet, const TConditionArray& conditions);

// The top account kind of a function number "1" to "5"; -1 for any other text.
std::int32_t FunctionCodeToAccountSpec(const std::string& code);
// "10H" for a non-zero IS_HIDE, "10A" for 0.
std::string HideFlagToState(std::int64_t isHide);

// Inserts a person and sets its CONTRACT_ID. A person with the same CONTRACT_NAME and
// CONTRACT_TYPE already in the ledger is not inserted: the result then holds iResultId -1
// and "该联系人已经存在。".
TProcResultPtr AddContractInfoByTContract(TContractInfo& person);

// For every account of kind 1, 2, 3, 4 or 601: accountid, account_spec_id and child_cnt,
// the number of its kind-1 children with STATE "10A". Always true.
bool GetTopAccountChildCounts(DataSet& packet);

// One row naming the center account of `accountId` (CENTER_ACCOUNT_SPEC_ID,
// CENTER_ACCOUNTID, CENTER_ACCOUNT_NAME): the account itself when its kind hangs below
// kind 100, else its parent when the parent's kind does, else its grandparent (NULLs when
// it has none). At most two levels are walked.
TProcResultPtr GetCenterAccount(DataSet& packet, std::int64_t accountId);

// Switches on the function of top kind `kind` (or, with kind below 1, of the center
// account of `accountId`); `number` receives the function number 1 to 5. True when a
// hidden function entry was switched on.
bool EnableAccountFunction(std::int32_t kind, std::int32_t accountId, std::int32_t& number);

// Switches on the function of every top account with an active child, in the order of
// kinds 1, 2, 3, 4, 601. True when at least one function was switched on.
bool ApplyFunctionSettings();

// The byte form of an entity: its properties (scalars and string lists) by name. For
// TAccountInfo, TDeal, TPROD and TContractInfo it carries what AssignTo copies.
void EntityToVariant(const TZrBaseClass& entity, Variant& v);
// Fills `row` from a byte form made of a TMoneyDict.
void VariantToMoneyDict(const Variant& v, TMoneyDict& row);
// The whole stream as a byte-array variant, and back (appended at the stream's position).
void StreamToVariant(const TMemoryStream& stream, Variant& v);
void VariantToStream(const Variant& v, TMemoryStream& stream);
