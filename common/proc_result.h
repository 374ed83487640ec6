// The result object of every ledger operation and of the health-index library's exports.
//
// Ownership: the operation that creates a TProcResult hands it to its caller, which owns
// it; TProcResultPtr expresses that. ResetProcResult and FreeProcResult release the
// object a reference holds; ClearProcResultRef forgets it without releasing it (the
// caller must then own it by other means).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

enum class rSource : std::uint8_t { SRC_DB, SRC_BL, SRC_UI };
enum class rLevel : std::uint8_t { LV_NORMAL, LV_ALARM, LV_ERR };

class TProcResult {
public:
    std::int64_t iResultId = -1;  // -1 undecided, 0 success, 1 failure, 98/99/999 commit outcomes
    std::string strResult;
    rSource strSource = rSource::SRC_DB;
    rLevel strLevel = rLevel::LV_NORMAL;
    std::string strReply;
    std::string strSysError;

    bool Succeeded() const { return iResultId == 0; }
};

using TProcResultPtr = std::unique_ptr<TProcResult>;

// Releases what `ref` holds, then sets it to `replacement`, or to a new object when none.
void ResetProcResult(TProcResultPtr& ref, TProcResultPtr replacement = nullptr);
// Releases what `ref` holds and leaves it empty.
void FreeProcResult(TProcResultPtr& ref);
// Forgets what `ref` holds without releasing it.
void ClearProcResultRef(TProcResult*& ref);

// Fixed texts of the result convention.
inline constexpr const char* kTextFunction = "函数:";                                    // 65146
inline constexpr const char* kTextCallFailed = "执行过程失败。调用函数返回信息：";         // 65147
inline constexpr const char* kTextAddContractInfoByTContract = "AddContractInfoByTContract";  // 65148
inline constexpr const char* kTextGetMoneyDictListByCondition = "GetMoneyDictListByCondition";  // 65149
inline constexpr const char* kTextContactExists = "该联系人已经存在。";                    // 65150
inline constexpr const char* kTextSuccess = "成功";
inline constexpr const char* kTextFailure = "失败";

// Records a caught exception in `result` the conventional way: iResultId 1, "失败", and
// the fixed failure text, a carriage return and `message` appended to strSysError.
void SetProcFailure(TProcResult& result, const std::string& message);
// Records success: iResultId 0 and "成功".
void SetProcSuccess(TProcResult& result);

// The import program's failure log: it keeps no record at all, by design; callers still
// hand it the statement and the failure account.
void WriteErrorLog(const std::string& message, const std::string& fileName = "");
