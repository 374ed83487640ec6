/*
 * Tests how the old install folder is read from a compatibility-layer machine registry file. Each
 * test gets a fresh prefix in the temp folder, with drive_c and a relative dosdevices/c: link, and
 * the fixture saves and later restores the environment variables the lookup reads. WriteRegistry
 * writes the file and points QV_REGISTRY_FILE at it, so GetOldInstallFolder reads that file. An
 * expected folder is the canonical drive_c path plus the rest of the stored path, with forward
 * slashes and one trailing slash. MachineRegistryFile's choice of file and FindOldInstallFolders'
 * search of a home folder holding several prefixes are checked separately.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A compatibility-layer prefix in a temporary folder: dosdevices/c: links to drive_c,
// as the layer sets it up; the registry file lies in the prefix.
class RegistryPrefix : public ::testing::Test {
protected:
    // The variables must be saved here, before any test body changes them, or TearDown would
    // restore the test's values instead of the originals.
    void SetUp() override {
        // The process id and the test name keep separate test processes, and separate tests in one
        // run, from sharing a prefix; remove_all then clears anything a crashed earlier run left
        // behind.
        prefix_ = fs::temp_directory_path() / ("qv_registry_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(prefix_);
        fs::create_directories(prefix_ / "drive_c");
        fs::create_directories(prefix_ / "dosdevices");
        // The link target is relative, as the layer writes it, so the code under test must resolve
        // it from inside dosdevices.
        fs::create_directory_symlink("../drive_c", prefix_ / "dosdevices" / "c:");
        // drive_c is canonicalised because the temp folder may itself be reached through a
        // symlink, and the expected folders are built on this resolved path.
        driveC_ = fs::canonical(prefix_ / "drive_c").string();
        SavedEnv("QV_REGISTRY_FILE");
        SavedEnv("WINEPREFIX");
        SavedEnv("HOME");
    }
    // An empty saved value means "was unset", so a variable that held an empty string also comes
    // back unset.
    void TearDown() override {
        for (auto& [name, value] : saved_)
            value.empty() ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), value.c_str(), 1);
        fs::remove_all(prefix_);
    }

    // Writing in binary keeps CRLF line ends and UTF-16 bytes unchanged. Each call overwrites the
    // same system.reg, so a loop of cases reuses one file.
    std::string WriteRegistry(const std::string& bytes) {
        fs::path file = prefix_ / "system.reg";
        std::ofstream(file, std::ios::binary) << bytes;
        ::setenv("QV_REGISTRY_FILE", file.c_str(), 1);
        return file.string();
    }

    void SavedEnv(const std::string& name) {
        // getenv returns null for an unset variable, and that is stored as the empty string
        // TearDown reads as "unset".
        const char* value = std::getenv(name.c_str());
        saved_.emplace_back(name, value ? value : "");
    }

    fs::path prefix_;
    std::string driveC_;
    // Pairs of variable name and saved value, in the order they were saved.
    std::vector<std::pair<std::string, std::string>> saved_;
};

// Builds a file in the layer's own text format: a header, an unrelated uninstall key whose
// InstallLocation must not be picked, then the key under test with a timestamp, a metadata line,
// and values around valueLine. Backslashes are doubled inside the file, so each one appears four
// times in this C++ source.
std::string WineFile(const std::string& keyLine, const std::string& valueLine) {
    return "WINE REGISTRY Version 2\n"
           ";; All keys relative to \\\\Machine\n"
           "\n"
           "#arch=win32\n"
           "\n"
           "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Other] 1700000000\n"
           "\"InstallLocation\"=\"C:\\\\Wrong\\\\\"\n"
           "\n" +
           keyLine + " 1700000001\n#time=1d9f0e2a8b4c000\n\"DisplayName\"=\"Qelvar 6\"\n" + valueLine +
           "\n\"EstimatedSize\"=dword:00001234\n";
}

// The key line under test, as stored in the file, with doubled backslashes.
constexpr const char* kKey = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\QELVAR6_is1]";

}  // namespace

// Every case rewrites the file and calls GetOldInstallFolder again, so the test relies on each
// call reading the file afresh.
TEST_F(RegistryPrefix, InstallFolderFromTheLayersOwnFile) {
    struct Case {
        const char* what;
        std::string keyLine;
        std::string valueLine;
        std::string expected;  // relative to drive_c; "-" for empty
    };
    // Found cases: key and value names matched in any case, the 32-bit key, \x escapes, a str(2):
    // value, runs of separators collapsed to one, and a missing trailing separator added.
    // Not-found cases: a missing value, an empty value, a drive with no dosdevices link, and a
    // missing key. For example, the stored C:\\Qelvar6 becomes driveC_ + "/Qelvar6/".
    const Case cases[] = {
        {"plain value with its trailing separator", kKey,
         R"("InstallLocation"="C:\\Program Files\\Qelvar6\\")", "/Program Files/Qelvar6/"},
        {"key and value names in another case", "[software\\\\microsoft\\\\windows\\\\currentversion\\\\uninstall\\\\qelvar6_is1]",
         R"("installlocation"="c:\\Qelvar6\\")", "/Qelvar6/"},
        {"a 32-bit entry in a 64-bit prefix",
         "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\QELVAR6_is1]",
         R"("InstallLocation"="C:\\Qelvar6\\")", "/Qelvar6/"},
        {"non-ASCII folder written as UTF-16 escapes", kKey,
         R"("InstallLocation"="C:\\\x7a0b\x5e8f\\Qelvar6\\")", "/程序/Qelvar6/"},
        {"expandable string", kKey, R"("InstallLocation"=str(2):"C:\\Qelvar6\\")", "/Qelvar6/"},
        {"doubled separators in the stored text are collapsed", kKey,
         R"("InstallLocation"="C:\\\\Qelvar6\\\\")", "/Qelvar6/"},
        {"a missing trailing separator is added", kKey, R"("InstallLocation"="C:\\Qelvar6")", "/Qelvar6/"},
        {"no such value", kKey, R"("DisplayVersion"="6.0")", "-"},
        {"empty value", kKey, R"("InstallLocation"="")", "-"},
        {"a drive without a dosdevices link", kKey, R"("InstallLocation"="D:\\Qelvar6\\")", "-"},
        {"no such key", "[Software\\\\Qelvar]", R"("InstallLocation"="C:\\Qelvar6\\")", "-"},
    };
    for (const Case& c : cases) {
        WriteRegistry(WineFile(c.keyLine, c.valueLine));
        // "Not found" is an empty string, not an error.
        std::string expected = c.expected == "-" ? "" : driveC_ + c.expected;
        EXPECT_EQ(GetOldInstallFolder(), expected) << c.what;
    }
}

// Covers the editor's export form: a different header, CRLF line ends, a full hive name, single
// backslashes in the key line, and the whole file saved as UTF-16 little-endian.
TEST_F(RegistryPrefix, ExportedUtf16FileWithHiveNames) {
    std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QELVAR6_is1]\r\n"
        "\"InstallLocation\"=\"C:\\\\财务\\\\Qelvar6\\\\\"\r\n";
    std::u16string wide;
    for (std::size_t i = 0; i < text.size();) {  // UTF-8 to UTF-16 for the few characters used here
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            wide += static_cast<char16_t>(c);
            i += 1;
        } else {
            // A three-byte sequence gives four bits from its lead byte and six from each
            // continuation byte, for 4 + 6 + 6 = 16 bits, which is one UTF-16 code unit.
            wide += static_cast<char16_t>(((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F));
            i += 3;
        }
    }
    // FF FE is the UTF-16 little-endian byte order mark; each code unit then follows with its low
    // byte first.
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : wide) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    WriteRegistry(bytes);
    EXPECT_EQ(GetOldInstallFolder(), driveC_ + "/财务/Qelvar6/");
}

// The order of precedence is QV_REGISTRY_FILE first, then WINEPREFIX/system.reg, then
// HOME/.wine/system.reg. None of these paths has to exist for the choice to be made.
TEST_F(RegistryPrefix, RegistryFileChoice) {
    ::unsetenv("QV_REGISTRY_FILE");
    ::setenv("WINEPREFIX", "/opt/prefix", 1);
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(MachineRegistryFile(), "/opt/prefix/system.reg");
    ::unsetenv("WINEPREFIX");
    EXPECT_EQ(MachineRegistryFile(), "/home/someone/.wine/system.reg");
    ::setenv("QV_REGISTRY_FILE", "/tmp/other.reg", 1);
    EXPECT_EQ(MachineRegistryFile(), "/tmp/other.reg");

    ::setenv("QV_REGISTRY_FILE", (prefix_ / "missing.reg").c_str(), 1);
    // A registry file that does not exist yields an empty result rather than an error.
    EXPECT_EQ(GetOldInstallFolder(), "");
}

// Prefixes in the places the usual layers keep them, each with its own installation;
// one lacks its dosdevices link, one holds no installation, one repeats ~/.wine's.
TEST_F(RegistryPrefix, InstallationsInEveryKnownPrefix) {
    ::unsetenv("QV_REGISTRY_FILE");
    ::unsetenv("WINEPREFIX");
    // HOME points inside the fixture's prefix, so the search sees only the prefixes made here.
    // Both overrides are unset first so that the search is not pinned to a single file.
    const fs::path home = prefix_ / "home";
    ::setenv("HOME", home.c_str(), 1);
    // Creates the install folder on disk, the dosdevices link only when link is set, and a
    // system.reg naming that folder. An empty folder leaves the key with no InstallLocation.
    // Returns the folder the search is expected to report.
    auto makePrefix = [&](const std::string& relative, const std::string& folder, bool link) {
        const fs::path prefix = home / relative;
        fs::create_directories(prefix / "drive_c" / folder);
        if (link) {
            fs::create_directories(prefix / "dosdevices");
            fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
        }
        std::ofstream(prefix / "system.reg", std::ios::binary)
            << WineFile(kKey, folder.empty() ? "" : "\"InstallLocation\"=\"C:\\\\" + folder + "\\\\\"");
        return fs::canonical(prefix / "drive_c").string() + "/" + folder + (folder.empty() ? "" : "/");
    };
    const std::string wine = makePrefix(".wine", "Qelvar6", true);
    // This prefix has no dosdevices link, yet its folder is still expected under its own drive_c.
    const std::string deepin = makePrefix(".deepinwine/Deepin-Qelvar", "Qelvar6", false);
    const std::string bottle = makePrefix(".local/share/bottles/bottles/Finance", "QV", true);
    // This prefix has no InstallLocation, so it adds nothing to the result.
    makePrefix(".cxoffice/Empty", "", true);
    const std::string crossover = makePrefix(".cxoffice/Office", "Qelvar", true);
    const std::string playonlinux = makePrefix(".PlayOnLinux/wineprefix/Qelvar6", "Q6", true);
    fs::create_directories(home / ".deepinwine" / "Alias");
    // This alias's system.reg is a link to ~/.wine's file, and that installation is expected only
    // once in the result.
    fs::create_directory_symlink(home / ".wine" / "system.reg", home / ".deepinwine" / "Alias" / "system.reg");

    // The expected list puts ~/.wine first and then the other prefixes in this order.
    EXPECT_EQ(FindOldInstallFolders(), (std::vector<std::string>{wine, deepin, bottle, crossover, playonlinux}));
    // GetOldInstallFolder gives the first folder of that search.
    EXPECT_EQ(GetOldInstallFolder(), wine);

    ::setenv("WINEPREFIX", (home / ".cxoffice" / "Office").c_str(), 1);
    // A set WINEPREFIX moves that prefix to the front.
    EXPECT_EQ(FindOldInstallFolders().front(), crossover) << "the prefix in use comes first";
}
