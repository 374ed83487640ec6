// The folders of the person running the program: home, state and documents, and the
// question whether the program may write into a folder.
//
// Nothing here throws; a folder that cannot be found or made is reported as "".
#pragma once

#include <string>

// $HOME, else the home folder of the account; "" when neither is known.
std::string HomeFolder();

// Where a program keeps what it writes for the user between runs: $XDG_STATE_HOME when
// it is an absolute path, else ~/.local/state. Not created here.
std::string UserStateFolder();

// The user's documents folder as `xdg-user-dir DOCUMENTS` names it, when that is a folder
// the user may write into; else the home folder. Ends without a "/".
std::string UserDocumentsFolder();

// True when `folder` is an existing folder in which this process may create files.
bool IsWritableFolder(const std::string& folder);

// Creates `folder` and its missing parents (new ones with `mode`); true when it exists
// as a folder afterwards. On failure `error` says why.
bool MakeFolders(const std::string& folder, unsigned mode, std::string& error);
