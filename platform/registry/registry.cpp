/*
 * Finds the old product's installation folders by reading the compatibility layer's `.reg` text
 * files, with nothing written and no state kept between calls. ReadRegistryText turns a file's
 * bytes into UTF-8. ReadRegistryString walks the lines, using ReadKeyName to track whether the
 * current section is the wanted key and ReadStringValue with ReadQuoted to decode a value there.
 * MachineRegistryFiles lists each prefix's system.reg once. InstallFolderIn reads the uninstall
 * entry's InstallLocation from one file and maps it through that file's own prefix with
 * MapWindowsPath. FindOldInstallFolders gathers the folders across files without duplicates.
 */
#include "platform/registry/registry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "common/utf16.h"

namespace fs = std::filesystem;

namespace {

// Compared against ReadKeyName's output, which is lower-cased and hive-less; ReadRegistryString
// lower-cases this path too, so its case here does not matter.
constexpr const char* kUninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QELVAR6_is1";
// Where a 64-bit prefix keeps the entries that a 32-bit installer writes.
constexpr const char* kUninstallKey32 =
    "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QELVAR6_is1";
constexpr const char* kInstallLocation = "InstallLocation";

// The file as UTF-8 text: exported files are often UTF-16LE with a byte-order mark.
std::string ReadRegistryText(const std::string& regFile) {
    std::ifstream in(regFile, std::ios::binary);
    if (!in)
        return {};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An FF FE mark means UTF-16LE: each unit is the low byte plus the next byte shifted up, so
    // 0x41 0x00 gives 'A'; a final odd byte is dropped by the i + 1 bound.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::string text;
        Utf16ToUtf8 sink(text);
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            sink.Put(static_cast<unsigned char>(bytes[i]) |
                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
        sink.Flush();
        return text;
    }
    // A UTF-8 byte-order mark is removed; any other file is returned byte for byte.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    return bytes;
}

std::string AsciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes a quoted text starting at line[pos] == '"'; `pos` ends after the closing quote.
// Handles the escapes the layer writes: \\ \" \n \r \t \a \b \e \f \v, \xHHHH (a UTF-16
// unit) and octal \ooo.
std::optional<std::string> ReadQuoted(const std::string& line, std::size_t& pos) {
    if (pos >= line.size() || line[pos] != '"')
        return std::nullopt;
    ++pos;
    std::string text;
    Utf16ToUtf8 units(text);
    while (pos < line.size()) {
        char c = line[pos++];
        if (c == '"') {
            units.Flush();
            return text;
        }
        // A plain byte, or a backslash that ends the line, is copied as is; pending UTF-16 units
        // are flushed first so the output keeps the input's order.
        if (c != '\\' || pos >= line.size()) {
            units.Flush();
            text += c;
            continue;
        }
        char e = line[pos++];
        switch (e) {
        case 'n': units.Put('\n'); break;
        case 'r': units.Put('\r'); break;
        case 't': units.Put('\t'); break;
        case 'a': units.Put('\a'); break;
        case 'b': units.Put('\b'); break;
        case 'e': units.Put(0x1B); break;
        case 'f': units.Put('\f'); break;
        case 'v': units.Put('\v'); break;
        // Takes up to four hex digits as one UTF-16 unit, so "\x41" gives 'A'; "\x" with no digit
        // after it gives a plain 'x'.
        case 'x': {
            std::uint32_t unit = 0;
            int digits = 0;
            while (digits < 4 && pos < line.size() && HexDigit(line[pos]) >= 0) {
                unit = unit * 16 + static_cast<std::uint32_t>(HexDigit(line[pos++]));
                ++digits;
            }
            units.Put(digits > 0 ? unit : 'x');
            break;
        }
        default:
            // Takes up to three octal digits, so "\101" gives unit 65 ('A').
            if (e >= '0' && e <= '7') {
                std::uint32_t unit = static_cast<std::uint32_t>(e - '0');
                for (int i = 0; i < 2 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7'; ++i)
                    unit = unit * 8 + static_cast<std::uint32_t>(line[pos++] - '0');
                units.Put(unit);
            } else {
                // Any other escaped byte, such as a backslash or quote, stands for itself.
                units.Flush();
                text += e;
            }
        }
    }
    // No closing quote on the line, so the text is rejected.
    return std::nullopt;
}

// The key named by a "[...]" line, with separators as single backslashes, lower case and
// without a leading hive name. The layer's own files double the separators; exported
// files keep them single.
std::string ReadKeyName(const std::string& line) {
    std::string key;
    // Starts after the '[' and stops at ']'. For example "[Software\\\\Microsoft]" and
    // "[Software\\Microsoft]" both read as "software\\microsoft".
    for (std::size_t i = 1; i < line.size() && line[i] != ']'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '\\')
            ++i;
        key += line[i];
    }
    key = AsciiLower(key);
    // Only this hive's prefix is stripped; keys under any other hive keep their hive name and
    // never match.
    const std::string hive = "hkey_local_machine\\";
    if (key.compare(0, hive.size(), hive) == 0)
        key.erase(0, hive.size());
    return key;
}

// Reads a string value line `"name"="text"` (or `"name"=str(2):"text"`); other value
// kinds give nothing.
std::optional<std::string> ReadStringValue(const std::string& line, const std::string& wantedName) {
    std::size_t pos = 0;
    std::optional<std::string> name = ReadQuoted(line, pos);
    // The value name is matched case-insensitively for ASCII letters only.
    if (!name || AsciiLower(*name) != AsciiLower(wantedName))
        return std::nullopt;
    if (pos >= line.size() || line[pos] != '=')
        return std::nullopt;
    ++pos;
    // The typed form str(n): is skipped up to just after "):" before the quoted text is read.
    if (line.compare(pos, 4, "str(") == 0) {
        std::size_t colon = line.find("):", pos);
        if (colon == std::string::npos)
            return std::nullopt;
        pos = colon + 2;
    }
    return ReadQuoted(line, pos);
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // Searching resumes after the inserted text, so a replacement that contains `from` cannot loop
    // forever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::string MachineRegistryFile() {
    // The first non-empty variable wins; with none set the result is empty.
    if (const char* file = std::getenv("QV_REGISTRY_FILE"); file && *file)
        return file;
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix)
        return std::string(prefix) + "/system.reg";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.wine/system.reg";
    return {};
}

std::optional<std::string> ReadRegistryString(const std::string& regFile,
                                              const std::string& keyPath,
                                              const std::string& valueName) {
    std::string wantedKey = AsciiLower(keyPath);
    std::istringstream lines(ReadRegistryText(regFile));
    std::string line;
    bool inKey = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inKey = ReadKeyName(line) == wantedKey;
            continue;
        }
        if (!inKey)
            continue;
        if (std::optional<std::string> value = ReadStringValue(line, valueName))
            return value;
    }
    return std::nullopt;
}

std::string MapWindowsPath(const std::string& prefixFolder, const std::string& windowsPath) {
    // Only a "X:" drive-letter path can be mapped; relative or UNC paths give empty text.
    if (windowsPath.size() < 2 || windowsPath[1] != ':')
        return {};
    char drive = AsciiLower(windowsPath.substr(0, 1))[0];
    if (drive < 'a' || drive > 'z')
        return {};
    std::error_code error;
    // canonical resolves the drive's link in dosdevices to the real folder and fails when the link
    // is missing or broken.
    fs::path root = fs::canonical(fs::path(prefixFolder) / "dosdevices" / (std::string(1, drive) + ":"), error);
    if (error) {
        // Some prefixes (copied ones, some packaged layers) lack the link; the drive's
        // folder in the prefix is then the drive.
        error.clear();
        root = fs::canonical(fs::path(prefixFolder) / ("drive_" + std::string(1, drive)), error);
        // The fallback must be an existing directory; otherwise the path cannot be mapped.
        if (error || !fs::is_directory(root, error))
            return {};
    }
    std::string rest = windowsPath.substr(2);
    ReplaceAll(rest, "\\", "/");
    std::string mapped = root.string();
    // Joins the root and the rest with exactly one "/". For example, root "/home/u/.wine/drive_c"
    // and "C:\\Program Files\\X\\" give "/home/u/.wine/drive_c/Program Files/X/".
    if (!mapped.empty() && mapped.back() == '/' && !rest.empty() && rest.front() == '/')
        rest.erase(0, 1);
    else if (!rest.empty() && rest.front() != '/')
        mapped += '/';
    return mapped + rest;
}

std::vector<std::string> MachineRegistryFiles() {
    if (const char* file = std::getenv("QV_REGISTRY_FILE"); file && *file)
        return {file};
    std::vector<std::string> files;
    // fs::equivalent catches the same system.reg reached through different paths, such as a
    // symlinked prefix, so each file is listed once.
    auto consider = [&files](const fs::path& prefix) {
        std::error_code error;
        fs::path file = prefix / "system.reg";
        if (!fs::is_regular_file(file, error))
            return;
        for (const std::string& known : files)
            if (fs::equivalent(known, file, error))
                return;
        files.push_back(file.string());
    };
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix)
        consider(prefix);
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return files;
    consider(fs::path(home) / ".wine");
    for (const char* parent : {".deepinwine", ".local/share/bottles/bottles", ".cxoffice", ".PlayOnLinux/wineprefix"}) {
        std::error_code error;
        std::vector<fs::path> prefixes;
        // A missing or unreadable parent folder just yields no prefixes. Sorting gives a stable
        // order that does not depend on the directory listing.
        for (fs::directory_iterator it(fs::path(home) / parent, error), end; !error && it != end; it.increment(error))
            prefixes.push_back(it->path());
        std::sort(prefixes.begin(), prefixes.end());
        for (const fs::path& prefix : prefixes)
            consider(prefix);
    }
    return files;
}

namespace {

// The installation folder named in one registry file, mapped through its prefix.
std::string InstallFolderIn(const std::string& regFile) {
    std::optional<std::string> location = ReadRegistryString(regFile, kUninstallKey, kInstallLocation);
    // An empty value counts as absent, so the 32-bit entry is tried then too.
    if (!location || location->empty())
        location = ReadRegistryString(regFile, kUninstallKey32, kInstallLocation);
    if (!location || location->empty())
        return {};
    std::string windowsPath = *location;
    // Any doubled backslash still left after decoding is collapsed to one before mapping.
    ReplaceAll(windowsPath, "\\\\", "\\");
    // The prefix is the folder that holds the registry file, so each path is mapped through its
    // own prefix.
    std::string folder = MapWindowsPath(fs::path(regFile).parent_path().string(), windowsPath);
    // Every non-empty result ends in "/", which lets FindOldInstallFolders compare folders as
    // plain text.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

}  // namespace

std::vector<std::string> FindOldInstallFolders() {
    std::vector<std::string> folders;
    for (const std::string& regFile : MachineRegistryFiles()) {
        std::string folder = InstallFolderIn(regFile);
        // Keeps the first occurrence, so the order follows MachineRegistryFiles.
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

std::string GetOldInstallFolder() {
    std::vector<std::string> folders = FindOldInstallFolders();
    return folders.empty() ? std::string() : folders.front();
}
