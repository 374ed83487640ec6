// Where the old product was installed, read from the registry files that a Windows
// compatibility layer keeps on this machine.
//
// The registry lives in text files in the `.reg` format (the layer's own "WINE REGISTRY
// Version 2" files and exported "Windows Registry Editor Version 5.00" files, UTF-8 or
// UTF-16LE). Nothing here writes them. All functions are stateless and never throw:
// anything missing or unreadable gives the empty text or an empty optional.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The registry file holding HKEY_LOCAL_MACHINE: $QV_REGISTRY_FILE when set, else
// $WINEPREFIX/system.reg, else ~/.wine/system.reg.
std::string MachineRegistryFile();

// The string value `valueName` of `keyPath` in the registry file `regFile`. Key paths
// are given relative to the hive with single backslashes ("Software\\Microsoft\\...")
// and compared without regard to case, as Windows does; escapes in the stored text are
// decoded. Empty when the file, the key or the value is missing.
std::optional<std::string> ReadRegistryString(const std::string& regFile,
                                              const std::string& keyPath,
                                              const std::string& valueName);

// Turns a Windows path of the layer's prefix ("C:\\Program Files\\X\\") into a POSIX
// path through the prefix's dosdevices links ("/home/u/.wine/drive_c/Program Files/X/").
// Separators become "/"; a trailing separator is kept. A drive without a link is the
// prefix's drive_<letter> folder when there is one; empty otherwise.
std::string MapWindowsPath(const std::string& prefixFolder, const std::string& windowsPath);

// The machine registry files of every prefix on this machine: $QV_REGISTRY_FILE alone
// when set; else $WINEPREFIX's, then ~/.wine's, then those of the prefixes that
// deepin-wine (~/.deepinwine/*), Bottles (~/.local/share/bottles/bottles/*), CrossOver
// (~/.cxoffice/*) and PlayOnLinux (~/.PlayOnLinux/wineprefix/*) keep, each once.
std::vector<std::string> MachineRegistryFiles();

// The old product's installation folders found in those files, as POSIX paths ending in
// "/", each once, in the files' order; taken from the uninstall entry's "InstallLocation".
std::vector<std::string> FindOldInstallFolders();

// The first of FindOldInstallFolders, empty when no registry holds one.
std::string GetOldInstallFolder();
