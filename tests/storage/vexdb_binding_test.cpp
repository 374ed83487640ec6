/*
 * Tests the loading of the Vexdb wrapper library: rejection of a file lacking an export and of a
 * missing path, lookup of single exports, the order of the folders searched, and storage start-up.
 * Several tests unload the library or change the working folder. Each of those restores the
 * working folder and then loads the staged library again with LoadVexdbFrom, so tests that run
 * afterwards in the same program find it loaded.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "storage/vexdb_binding.h"
#include "storage_fixture.h"

namespace {

// Returns the StorageError message from loading `libraryPath`, or an empty string when loading
// succeeds; exceptions of other types pass through to the test.
std::string LoadError(const std::string& libraryPath)
{
    try {
        LoadVexdbFrom(libraryPath);
    }
    catch (const StorageError& error) {
        return error.what();
    }
    return "";
}

}  // namespace

TEST(VexdbBinding, RejectsALibraryLackingOneExportAndAMissingFile)
{
    // VEXDB_LACKING_EXPORT_PATH names a library without ClearResult; after each failed attempt
    // nothing may stay loaded, so Vexdb() itself must throw.
    EXPECT_EQ(LoadError(VEXDB_LACKING_EXPORT_PATH), "Vexdb missing function ClearResult");
    EXPECT_FALSE(IsVexdbLoaded());
    EXPECT_EQ(LoadError("/nonexistent/Bin/libVexdb.so"), "libVexdb.so not found in path");
    EXPECT_FALSE(IsVexdbLoaded());
    EXPECT_THROW(Vexdb(), StorageError);

    // Loading the staged library here also leaves it loaded for the tests that follow.
    EXPECT_EQ(LoadError(StagedVexdbPath()), "");
    EXPECT_TRUE(IsVexdbLoaded());
    EXPECT_NE(Vexdb().ClearResult, nullptr);
    // A single lookup by name must give the same address as the matching member of the table that
    // Vexdb() returns.
    EXPECT_EQ(GetVexdbProc("FieldIsNullByName"), reinterpret_cast<void*>(Vexdb().FieldIsNullByName));
    try {
        GetVexdbProc("NoSuchFunction");
        FAIL() << "an unknown export resolved";
    }
    catch (const StorageError& error) {
        EXPECT_STREQ(error.what(), "Vexdb missing function NoSuchFunction");
    }
}

// The library is looked for beside the program's own folder first, so a program started
// from any working folder finds it; the working folder is the fallback.
TEST(VexdbBinding, LooksBesideTheProgramBeforeTheWorkingFolder)
{
    EXPECT_EQ(VexdbSearchPaths("/opt/product/Import/QelvarImport"),
              (std::vector<std::string>{"/opt/product/Bin/libVexdb.so", "../Bin/libVexdb.so"}));
    EXPECT_EQ(VexdbSearchPaths(""), (std::vector<std::string>{"../Bin/libVexdb.so"}));
    EXPECT_FALSE(ProgramFile().empty());
}

TEST(VexdbBinding, FallsBackToTheWorkingFolder)
{
    namespace fs = std::filesystem;
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so the pattern string
    // becomes the folder's path.
    std::string pattern = (fs::temp_directory_path() / "vexdb-cwd-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    fs::create_directories(root / "Work");
    fs::create_directories(root / "Bin");
    // From root/Work, ../Bin reaches the staged library through this symlink; from root itself
    // there is no ../Bin, which the failing load below relies on.
    fs::create_symlink(StagedVexdbPath(), root / "Bin" / "libVexdb.so");
    const fs::path previous = fs::current_path();

    // Unloads first, so that the load below depends on the working folder.
    UnloadVexdb();
    fs::current_path(root / "Work");
    EXPECT_NO_THROW(InitVexdb());
    fs::current_path(root);
    try {
        LoadVexdb();
        ADD_FAILURE() << "loaded without a ../Bin folder";
    }
    catch (const StorageError& error) {
        EXPECT_STREQ(error.what(), "libVexdb.so not found in path");
    }
    // The working folder is restored before root is removed, and the staged library is then
    // reloaded.
    fs::current_path(previous);
    fs::remove_all(root);
    LoadVexdbFrom(StagedVexdbPath());
}

TEST(VexdbBinding, StartUpNamesTheConfigurationDatabaseBesideTheProgram)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    UnloadVexdb();
    // Neither the test program's folder nor "/" has a ../Bin: start-up fails like the program.
    std::filesystem::current_path("/");
    // Start-up is expected to throw, yet ConfigDbKey and ConfigDbPath are still expected to be set
    // afterwards.
    EXPECT_THROW(StartStorage(), StorageError);
    std::filesystem::current_path(previous);
    EXPECT_EQ(ConfigDbKey, "c4e07b1f93d25a68e0f4b7c2915d3a8f");
    EXPECT_EQ(ConfigDbPath,
              (std::filesystem::path(ProgramFile()).parent_path() / "ZoVovur.cfg").string());
    // Stopping must clear both globals again.
    StopStorage();
    EXPECT_TRUE(ConfigDbKey.empty());
    EXPECT_TRUE(ConfigDbPath.empty());
    LoadVexdbFrom(StagedVexdbPath());
}
