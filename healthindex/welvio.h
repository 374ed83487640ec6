// Welvio (libWelvio.so): the household's health-index store, for host programs that
// load it with dlopen and resolve its two exports by name.
//
// The index is a whole number kept in the ledger's dictionary row MONEY_DICT
// 'SYS' / 'DIAGNOSE_CENTER' / 'HEALTH_INDEX' (VAL1_DESC, decimal text). Welvio does not
// open the ledger: it runs its statements through the database library Korvex
// ("./Bin/libKorvex.so" under the working folder, else under the host program's
// folder), loaded on the first call and unloaded with Welvio. The host names its open
// ledger to that same Korvex (proSetLedger, platform/korvex/korvex.h) before calling.
//
// Binary interface: C linkage, the platform's C calling convention. Each export returns
// a new TProcResult (common/proc_result.h) allocated with the C++ runtime's operator
// new; the host owns it and releases it with delete (for example by wrapping it in
// TProcResultPtr). Host and library must be built with the same compiler and C++ runtime,
// as the result object crosses the boundary as a C++ object. iResultId 0 means success;
// on failure it is 1, strResult is "失败" and strSysError holds the account, and two
// entries (the statement last built, then the account) go to the daily log
// "Logs/yyyymmdd.log" beside the host program. No exception leaves an export.
//
// Loading the library sets the process-wide date separator, which on this platform is
// the environment variable QV_DATE_SEPARATOR, to "-".
//
// Calls must come from one thread.
#pragma once

#include <cstdint>

#include "common/proc_result.h"

extern "C" {

// Reads the health index into *AIndex: the stored number, or 0 when no row holds one
// (or its text is NULL). On failure *AIndex keeps its value.
TProcResult* GetHealthIndex(std::int32_t* AIndex);

// Stores AIndex in every health-index row, inserting the row when there is none.
TProcResult* SaveHealthIndex(std::int32_t AIndex);

using GetHealthIndexProc = TProcResult* (*)(std::int32_t*);
using SaveHealthIndexProc = TProcResult* (*)(std::int32_t);
}

// The name of the environment variable that holds the process-wide date separator.
inline constexpr const char* kDateSeparatorVariable = "QV_DATE_SEPARATOR";
