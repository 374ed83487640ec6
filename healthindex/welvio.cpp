// The exports of libWelvio.so and what happens when the library is loaded and unloaded.
#include "healthindex/welvio.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include <syslog.h>

#include "common/dataset.h"
#include "common/format.h"
#include "healthindex/daily_log.h"
#include "healthindex/korvex_binding.h"

#define WELVIO_EXPORT __attribute__((visibility("default")))

namespace {

const char* const kCountSql =
    "SELECT COUNT(TABLE_NAME) AS IDNUM FROM MONEY_DICT  WHERE TABLE_NAME = '%S'  AND COL_NAME = '%S' AND VAL1='%S' ";
const char* const kIndexSql =
    "SELECT CAST(VAL1_DESC AS INTEGER) AS IDNUM FROM MONEY_DICT  WHERE TABLE_NAME = '%S'  AND COL_NAME = '%S' AND VAL1='%S' ";
const char* const kUpdateSql =
    "update MONEY_DICT  set [VAL1_DESC] = '%s'  WHERE TABLE_NAME = '%S'  AND COL_NAME = '%S' AND VAL1='%S' ";
const char* const kInsertSql =
    "insert into MONEY_DICT(TABLE_NAME, COL_NAME, COL_DESC, VAL1, VAL1_DESC) values  ('%S', '%S', '%s', '%s', '%S')";

const char* const kTableName = "SYS";
const char* const kColName = "DIAGNOSE_CENTER";
const char* const kColDesc = "诊断中心";
const char* const kVal1 = "HEALTH_INDEX";

std::string HealthIndexRowSql(const char* pattern)
{
    return FormatSql(pattern, {kTableName, kColName, kVal1});
}

// The number of health-index rows.
int CountHealthIndexRows(std::string& lastSql)
{
    lastSql = HealthIndexRowSql(kCountSql);
    DataSet table = KorvexSelectSql(lastSql);
    return table.AsInteger("IDNUM");
}

std::int32_t ReadHealthIndex(std::string& lastSql)
{
    if (CountHealthIndexRows(lastSql) <= 0)
        return 0;
    lastSql = HealthIndexRowSql(kIndexSql);
    KorvexExecSql(lastSql);
    DataSet table = KorvexSelectSql(lastSql);
    const Variant& value = table.Value(0);
    if (value.IsNull())
        return 0;
    // A number that does not fit the index is reported rather than cut to fit.
    const std::int64_t stored = value.AsInt64();
    if (stored < INT32_MIN || stored > INT32_MAX)
        throw std::out_of_range("health index " + value.AsString() + " is out of range");
    return static_cast<std::int32_t>(stored);
}

void StoreHealthIndex(std::int32_t index, std::string& lastSql)
{
    const std::string text = std::to_string(index);
    if (CountHealthIndexRows(lastSql) > 0)
        lastSql = FormatSql(kUpdateSql, {text, kTableName, kColName, kVal1});
    else
        lastSql = FormatSql(kInsertSql, {kTableName, kColName, kColDesc, kVal1, text});
    KorvexExecSql(lastSql);
}

// Fills the failure account and logs the statement and the account. A log that cannot
// be written is noted in the account rather than thrown: the host gets its result.
void RecordFailure(TProcResult& result, const std::string& message, const std::string& lastSql)
{
    SetProcFailure(result, message);
    try {
        WriteDailyLog(lastSql);
        WriteDailyLog(result.strSysError);
    } catch (const std::exception& e) {
        result.strSysError += '\r';
        result.strSysError += e.what();
    }
}

// Runs `operation` under the result convention; nothing it throws leaves the export.
template <typename Operation>
TProcResult* RunGuarded(Operation operation)
{
    std::unique_ptr<TProcResult> result(new (std::nothrow) TProcResult);
    if (!result)
        return nullptr;
    std::string lastSql;
    try {
        operation(lastSql);
        SetProcSuccess(*result);
    } catch (const std::exception& e) {
        RecordFailure(*result, e.what(), lastSql);
    } catch (...) {
        RecordFailure(*result, "unknown failure", lastSql);
    }
    return result.release();
}

__attribute__((constructor)) void LoadWelvio()
{
    ::setenv(kDateSeparatorVariable, "-", 1);
}

__attribute__((destructor)) void UnloadWelvio()
{
    ReleaseKorvex();
    ::syslog(LOG_USER | LOG_DEBUG, "%s", "跟踪退出过程:pasIntKorvex");
}

}  // namespace

extern "C" WELVIO_EXPORT TProcResult* GetHealthIndex(std::int32_t* AIndex)
{
    return RunGuarded([AIndex](std::string& lastSql) {
        if (!AIndex)
            throw std::invalid_argument("GetHealthIndex needs the address of the index");
        *AIndex = ReadHealthIndex(lastSql);
    });
}

extern "C" WELVIO_EXPORT TProcResult* SaveHealthIndex(std::int32_t AIndex)
{
    return RunGuarded([AIndex](std::string& lastSql) { StoreHealthIndex(AIndex, lastSql); });
}
