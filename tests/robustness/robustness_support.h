// Shared helpers of the robustness tests: legacy books for them and a one-call import
// of a book into a ledger copy through the engine, as the program runs it.
#pragma once

#include <cstdint>
#include <string>

#include "tools/legacybook/legacy_book.h"

namespace qvtest {

// A synthetic book of `transactions` transactions whose dates are shuffled against the
// IDs, two transactions to a day, so that most rows land before rows already written.
legacybook::Book ShuffledDateBook(int transactions, std::uint32_t seed);

// Writes `book` as "book.qv6" and the workgroup file "qv.mdw" into `dir`.
void WriteBookFiles(const legacybook::Book& book, const std::string& dir);
// Imports the files WriteBookFiles wrote into `ledgerPath` with a fresh engine; returns
// DoImport's answer (empty on success).
std::string ImportBookFiles(const std::string& dir, const std::string& ledgerPath);
// Both of the above.
std::string ImportBook(const legacybook::Book& book, const std::string& dir, const std::string& ledgerPath);

}  // namespace qvtest
