// Side records of the transaction stage: legacy transactions that become more than one
// ledger transaction.
//
// AddFetchCashRecord books a transfer into or out of a fixed deposit on one account and
// its counter-entry on the other, linked by DQCK or DQQK. AddSocialSecurityRecord books a
// social-security posting on the insurance account, its counter-entry on the paying or
// receiving account and, for a payment into a sub-account, a master transaction on the
// parent insurance account. Every relation written here points from the dependent
// transaction to the one it depends on, with OBJ_TYPE "DEAL" and an empty VAL.
//
// Ownership: the transactions handed in stay the caller's and come back with the DEAL_IDs
// the ledger gave them; counter-entries are made and freed inside. The result objects
// belong to the caller.
//
// Errors: nothing throws. A result with iResultId 0 means the transaction the caller
// counts (the fixed-deposit transaction, or the posting) was written; 1 means it was not,
// with the reason in strResult. Rows written before a failure stay in the ledger.
#pragma once

#include <cstdint>
#include <string>

#include "common/proc_result.h"
#include "ledger/entities.h"

// The two records of a social-security posting, filled afresh for each legacy row. For
// DEAL_TYPE 59 the master is the transaction on the parent insurance account and the
// detail the posting on the sub-account; for every other type the master is the posting
// itself and the detail is not used.
struct TSocialSecurityPair {
    TDeal master;
    TDeal detail;
};

// Books a fixed-deposit transfer (DEAL_TYPE "23" or "24") and, when it names a second
// account (ACCOUNT_REAL > 0), its counter-entry there. Succeeds exactly when the
// transaction itself was written; a counter-entry that fails is not reported.
TProcResultPtr AddFetchCashRecord(TDeal& deal);

// Books the social-security pair; failures read "数据库异常，提交主记录失败！" (the master of
// a payment into a sub-account) or "数据库异常，提交明细记录失败！" (the posting).
TProcResultPtr AddSocialSecurityRecord(TSocialSecurityPair& pair);

// Writes one posting with DEAL_TYPE `dealType` and category `subjects`, then, when it
// names a second account, the counter-entry there with category `counterSubjects` linked
// by `relaType`, and, when `masterDealId` > 0, the relation SBJFZJL to its master. True
// when the posting itself was written.
bool AddSocialSecurityDeal(const std::string& dealType, const std::string& relaType, std::int32_t subjects,
                           std::int32_t masterDealId, TDeal& posting, std::int32_t counterSubjects);

// The relation code and the two categories of a social-security DEAL_TYPE; false, with
// the outputs unchanged, for a type that is not one.
bool GetSocialSecurityCodes(const std::string& dealType, std::int32_t& subjects, std::int32_t& counterSubjects,
                            std::string& relaType);
