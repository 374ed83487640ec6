// Writes the product's configuration database: a keyed SQLite file with the dictionary
// table MONEY_DICT holding the row SYS/LAST_ACCOUNT_BOOK (VAL1 the book's path, VAL2 its
// password).
//
// Errors: throws std::runtime_error with SQLite's message when the file cannot be written.
#pragma once

#include <string>

// Replaces any file at `path` with a new configuration database encrypted with `key`.
void WriteConfigDatabase(const std::string& path, const std::string& key, const std::string& lastBook = "",
                         const std::string& lastBookPassword = "");
