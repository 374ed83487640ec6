// The run-time binding of the Vexdb wrapper library and the two process-wide values that
// name and unlock the product's configuration database.
//
// The binding is process-wide: the library handle and its 27 entry points live from
// LoadVexdb (or LoadVexdbFrom) to UnloadVexdb or StopStorage. Loading failures throw
// StorageError with the user-facing message; nothing else here throws.
#pragma once

#include <stdexcept>
#include <string>

#include "common/program_path.h"
#include <vector>

#include "platform/vexdb/vexdb.h"

// Failures of the storage layer: loading Vexdb, opening a database, building a result.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The 27 entry points, in the order they are resolved.
struct VexdbApi {
    VexdbOpenFn Open = nullptr;
    VexdbIsOpenFn IsOpen = nullptr;
    VexdbCloseFn Close = nullptr;
    VexdbSetKeyFn SetKey = nullptr;
    VexdbResetKeyFn ResetKey = nullptr;
    VexdbCmdFn Cmd = nullptr;
    VexdbClearResultFn ClearResult = nullptr;
    VexdbMoreFn More = nullptr;
    VexdbGetDoubleByIdFn GetDoubleById = nullptr;
    VexdbGetDoubleByNameFn GetDoubleByName = nullptr;
    VexdbGetByIdFn GetById = nullptr;
    VexdbGetByNameFn GetByName = nullptr;
    VexdbGetLongByIdFn GetLongById = nullptr;
    VexdbGetLongByNameFn GetLongByName = nullptr;
    VexdbGetBlobByIdFn GetBlobById = nullptr;
    VexdbGetBlobByNameFn GetBlobByName = nullptr;
    VexdbSaveBlobFn SaveBlob = nullptr;
    VexdbBeginTransactionFn BeginTransaction = nullptr;
    VexdbCommitFn Commit = nullptr;
    VexdbRollbackFn Rollback = nullptr;
    VexdbNumFieldsFn NumFields = nullptr;
    VexdbFieldIndexFn FieldIndex = nullptr;
    VexdbFieldDataTypeFn FieldDataType = nullptr;
    VexdbFieldNameFn FieldName = nullptr;
    VexdbFieldDeclTypeFn FieldDeclType = nullptr;
    VexdbFieldIsNullByIdFn FieldIsNullById = nullptr;
    VexdbFieldIsNullByNameFn FieldIsNullByName = nullptr;
};

// The key of the configuration database and its path (beside the running program).
extern std::string ConfigDbKey;
extern std::string ConfigDbPath;

inline constexpr const char* kConfigDbKey = "c4e07b1f93d25a68e0f4b7c2915d3a8f";
inline constexpr const char* kConfigDbFileName = "ZoVovur.cfg";
inline constexpr const char* kVexdbFileName = "libVexdb.so";

// Start-up of the storage layer: sets ConfigDbKey and ConfigDbPath, then InitVexdb.
void StartStorage();
// Shut-down: closes the open database so its file is whole, unloads Vexdb, and clears
// ConfigDbKey and ConfigDbPath.
void StopStorage();

// Loads Vexdb unless it is loaded already.
void InitVexdb();
// Loads Vexdb from the first place that has it (VexdbSearchPaths of the running
// program) and resolves the 27 entry points. Throws StorageError "libVexdb.so not found
// in path" when no place has it, "Vexdb missing function <name>" when it lacks one.
void LoadVexdb();
// The same from one explicit file (for tests and tools); a missing file gives
// "<file name> not found in path". A library that is loaded already is unloaded first.
void LoadVexdbFrom(const std::string& libraryPath);
void UnloadVexdb();
bool IsVexdbLoaded();
// One exported function of the loaded library; throws StorageError
// "Vexdb missing function <name>" when there is none.
void* GetVexdbProc(const std::string& name);
// The entry points; throws StorageError when the library is not loaded.
const VexdbApi& Vexdb();

// Turns write batching of the loaded Vexdb on (a positive interval in milliseconds) or
// off (0, committing what is held). False when no library is loaded or it does not
// offer batching (the 27 functions are all a Vexdb must have); writes then commit one by
// one as before.
bool SetVexdbCommitInterval(std::int32_t milliseconds);
// Switches batching off, committing what is held; returns the code of a batch that
// could not be committed since batching was switched on (0 when every batch was, or
// when the library does not batch).
std::int32_t EndVexdbBatching();

// The places LoadVexdb tries, in order: the Bin folder beside the program's own folder,
// then "../Bin/libVexdb.so" against the working folder.
std::vector<std::string> VexdbSearchPaths(const std::string& programFile);
