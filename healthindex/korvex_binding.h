// The health-index library's binding to the database library Korvex
// (platform/korvex/korvex.h), loaded on first use and kept until ReleaseKorvex.
//
// The binding state (library handle and the two entry points) is process-wide and not
// guarded by a lock: the host calls from one thread.
//
// Errors: a library that cannot be found or loaded, a missing function and a statement
// that fails inside Korvex all throw std::runtime_error with the message to report.
#pragma once

#include <string>

#include "common/dataset.h"

// The library file, relative to the working folder or, failing that, to the folder of
// the host program.
inline constexpr const char* kKorvexLibraryPath = "./Bin/libKorvex.so";

// Makes sure the library at `libraryPath` is loaded into `handle` and `functionName` is
// resolved into `proc`; both are left as they are when already set. Throws
// "<path> not found in path" or "<path> missing function <name>", with the path last
// tried.
void LoadKorvexProc(const std::string& libraryPath, void*& handle, const std::string& functionName,
                    void*& proc);

// Runs a query through Korvex and returns its result packet.
DataSet KorvexSelectSql(const std::string& sql);

// Runs a statement through Korvex.
void KorvexExecSql(const std::string& sql);

// Unloads the library when it was loaded and forgets the entry points.
void ReleaseKorvex();
