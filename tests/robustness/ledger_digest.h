// A content digest of a ledger file: per table, its row count and a hash of its rows in
// rowid order, with the values that differ from run to run by design replaced by stable
// stand-ins (tracking GUIDs numbered in order of first appearance; time stamps and dates
// of the day of the run). Two imports of the same book give the same digest exactly when
// they wrote the same rows in the same order.
//
// Errors: throws std::runtime_error naming the file or statement when the ledger cannot
// be read.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace qvtest {

struct TableDigest {
    long long rows = 0;
    std::uint64_t hash = 0;
    bool operator==(const TableDigest& other) const { return rows == other.rows && hash == other.hash; }
};

using LedgerDigest = std::map<std::string, TableDigest>;

LedgerDigest DigestLedger(const std::string& path);
// The canonical rows behind the digest, one line per row, for finding a difference.
std::string CanonicalRows(const std::string& path);

// "TABLE ROWS HASH" lines, and back.
std::string FormatDigest(const LedgerDigest& digest);
LedgerDigest ParseDigest(const std::string& text);

}  // namespace qvtest
