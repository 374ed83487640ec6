// Opening a file with the program the desktop associates with it.
#pragma once

#include <string>

// Starts `xdg-open path` detached (the opener is not waited for and outlives nothing of
// ours), but only when `path` names an existing file. Failures to start the opener are
// silent: opening a file for the user to look at is a courtesy, never part of a result.
void ShellOpenFile(const std::string& path);
