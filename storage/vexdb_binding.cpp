/*
 * Loads the Vexdb shared library with dlopen and resolves its 27 required exports into a VexdbApi
 * table. The handle, the table and a loaded flag are kept as process-wide state. Bind publishes
 * the table only after every export resolved, so g_loaded is true only with a complete g_api, and
 * UnloadVexdb resets all three together. StartStorage fills the configuration key and path before
 * loading, and StopStorage closes the open database before unloading. The optional
 * SetCommitInterval is looked up on each use rather than stored, so a library without it still
 * loads.
 */
#include "storage/vexdb_binding.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

// Set by StartStorage and cleared by StopStorage; both are empty before start-up.
std::string ConfigDbKey;
std::string ConfigDbPath;

namespace {

void* g_library = nullptr;
VexdbApi g_api;
bool g_loaded = false;

template <typename Fn>
void Resolve(Fn& entry, const char* name)
{
    // GetVexdbProc throws StorageError for a missing export, and Bind relies on that throw to
    // abandon the load.
    entry = reinterpret_cast<Fn>(GetVexdbProc(name));
}

void ResolveEntryPoints(VexdbApi& api)
{
    Resolve(api.Open, "Open");
    Resolve(api.IsOpen, "IsOpen");
    Resolve(api.Close, "Close");
    Resolve(api.SetKey, "SetKey");
    Resolve(api.ResetKey, "ResetKey");
    Resolve(api.Cmd, "Cmd");
    Resolve(api.ClearResult, "ClearResult");
    Resolve(api.More, "More");
    Resolve(api.GetDoubleById, "GetDoubleById");
    Resolve(api.GetDoubleByName, "GetDoubleByName");
    Resolve(api.GetById, "GetById");
    Resolve(api.GetByName, "GetByName");
    Resolve(api.GetLongById, "GetLongById");
    Resolve(api.GetLongByName, "GetLongByName");
    Resolve(api.GetBlobById, "GetBlobById");
    Resolve(api.GetBlobByName, "GetBlobByName");
    Resolve(api.SaveBlob, "SaveBlob");
    Resolve(api.BeginTransaction, "BeginTransaction");
    Resolve(api.Commit, "Commit");
    Resolve(api.Rollback, "Rollback");
    Resolve(api.NumFields, "NumFields");
    Resolve(api.FieldIndex, "FieldIndex");
    Resolve(api.FieldDataType, "FieldDataType");
    Resolve(api.FieldName, "FieldName");
    Resolve(api.FieldDeclType, "FieldDeclType");
    Resolve(api.FieldIsNullById, "FieldIsNullById");
    Resolve(api.FieldIsNullByName, "FieldIsNullByName");
}

// Binds an opened library handle; on a missing export the library is released again.
void Bind(void* handle)
{
    // Set before resolving because GetVexdbProc looks the names up in g_library.
    g_library = handle;
    // Filled into a local so that a throw midway leaves g_api and g_loaded untouched.
    VexdbApi api;
    try {
        ResolveEntryPoints(api);
    }
    catch (...) {
        dlclose(g_library);
        g_library = nullptr;
        throw;
    }
    g_api = api;
    g_loaded = true;
}

void* OpenLibrary(const std::string& path)
{
    // A path without a slash would make dlopen search the system folders instead.
    std::string target = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes unresolved symbols fail here rather than at the first call. RTLD_LOCAL keeps
    // the library's symbols out of the global namespace.
    return dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
}

std::string FolderWithSlash(const std::string& programFile)
{
    // For "/opt/app/Prog/prog" this gives "/opt/app/Prog/". The slash check keeps the file name
    // from being glued onto the folder name.
    std::string folder = std::filesystem::path(programFile).parent_path().string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// The loaded Vexdb's optional SetCommitInterval; null without a library or when it does
// not batch.
VexdbSetCommitIntervalFn CommitIntervalSetter()
{
    if (g_library == nullptr)
        return nullptr;
    // Calls dlsym directly rather than GetVexdbProc, so a missing export gives null instead of an
    // exception.
    return reinterpret_cast<VexdbSetCommitIntervalFn>(::dlsym(g_library, "SetCommitInterval"));
}

}  // namespace

void StartStorage()
{
    ConfigDbKey = kConfigDbKey;
    ConfigDbPath = FolderWithSlash(ProgramFile()) + kConfigDbFileName;
    InitVexdb();
}

void StopStorage()
{
    // Close runs only with a bound table. Vexdb's Close checkpoints the log, so the file stands
    // alone after shutdown.
    if (g_loaded)
        g_api.Close();
    UnloadVexdb();
    ConfigDbKey.clear();
    ConfigDbPath.clear();
}

void InitVexdb()
{
    if (!g_loaded)
        LoadVexdb();
}

void LoadVexdb()
{
    // Unloading first means a failed search leaves nothing loaded, rather than the previous
    // library.
    UnloadVexdb();
    // The first path that dlopen accepts wins, and a path it rejects is skipped. A library that
    // opens but lacks an export ends the search with Bind's throw.
    for (const std::string& path : VexdbSearchPaths(ProgramFile())) {
        if (void* handle = OpenLibrary(path)) {
            Bind(handle);
            return;
        }
    }
    throw StorageError(std::string(kVexdbFileName) + " not found in path");
}

void LoadVexdbFrom(const std::string& libraryPath)
{
    UnloadVexdb();
    void* handle = OpenLibrary(libraryPath);
    if (handle == nullptr)
        throw StorageError(std::filesystem::path(libraryPath).filename().string() + " not found in path");
    Bind(handle);
}

void UnloadVexdb()
{
    if (g_library != nullptr)
        dlclose(g_library);
    g_library = nullptr;
    // A default VexdbApi nulls every pointer, so no entry point outlives the dlclose.
    g_api = VexdbApi{};
    g_loaded = false;
}

bool IsVexdbLoaded()
{
    return g_loaded;
}

void* GetVexdbProc(const std::string& name)
{
    void* address = g_library != nullptr ? dlsym(g_library, name.c_str()) : nullptr;
    if (address == nullptr)
        throw StorageError("Vexdb missing function " + name);
    return address;
}

const VexdbApi& Vexdb()
{
    if (!g_loaded)
        throw StorageError("Vexdb is not loaded");
    return g_api;
}

std::vector<std::string> VexdbSearchPaths(const std::string& programFile)
{
    std::vector<std::string> paths;
    if (!programFile.empty()) {
        std::filesystem::path programFolder = std::filesystem::path(programFile).parent_path();
        // For "/opt/app/Prog/prog" this is "/opt/app/Bin/libVexdb.so", the Bin folder that sits
        // beside the program's folder.
        paths.push_back((programFolder.parent_path() / "Bin" / kVexdbFileName).string());
    }
    // This path is relative to the working folder and is tried last. It is the only entry when the
    // program file is unknown.
    paths.push_back(std::string("../Bin/") + kVexdbFileName);
    return paths;
}

bool SetVexdbCommitInterval(std::int32_t milliseconds)
{
    const VexdbSetCommitIntervalFn set = CommitIntervalSetter();
    // A nonzero code from the setter counts as failure, just as a missing setter does.
    return set != nullptr && set(milliseconds) == 0;
}

std::int32_t EndVexdbBatching()
{
    const VexdbSetCommitIntervalFn set = CommitIntervalSetter();
    // Returns 0 without a setter, so callers see the same value for "no batching" and for "every
    // batch committed".
    return set != nullptr ? set(0) : 0;
}
