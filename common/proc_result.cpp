/*
 * Manages and fills TProcResult objects: the reset and free helpers act on the owning pointer, and
 * the two Set functions write the status code and text that callers test with Succeeded.
 */
#include "common/proc_result.h"

void ResetProcResult(TProcResultPtr& ref, TProcResultPtr replacement)
{
    ref.reset();
    ref = replacement ? std::move(replacement) : std::make_unique<TProcResult>();
}

void FreeProcResult(TProcResultPtr& ref)
{
    ref.reset();
}

void ClearProcResultRef(TProcResult*& ref)
{
    ref = nullptr;
}

void SetProcFailure(TProcResult& result, const std::string& message)
{
    result.iResultId = 1;
    result.strResult = kTextFailure;
    // strSysError is appended to, not replaced, so failures recorded on one result accumulate.
    result.strSysError += kTextCallFailed;
    result.strSysError += '\r';
    result.strSysError += message;
}

void SetProcSuccess(TProcResult& result)
{
    result.iResultId = 0;
    result.strResult = kTextSuccess;
}

void WriteErrorLog(const std::string&, const std::string&)
{
}
