// Change tracking: keeping the TABLE_COL_INFO rows of existing ledger rows true when an
// operation updates those rows. A tracking row is found by the tracked table's upper-case
// name and the tracked row's UPDATE_CHECK value; the import only updates tracking rows,
// it never creates or deletes them.
//
// All three work on the current account book (storage/zr_database.h) and open no
// transaction of their own. Errors: MarkTableColInfo lets the failure of its first query
// (StorageError, e.g. a where clause naming a missing column) reach the caller; loading
// and saving one tracking row swallow their failures.
#pragma once

#include <memory>
#include <string>

#include "ledger/entities.h"

// Sets UPDATE_STATE to `state` on the tracking row of every row of `tableName` that
// `whereClause` selects (a complete clause beginning with a blank and WHERE, e.g.
// " WHERE PRODID=12"; it is appended as it stands). Rows whose UPDATE_CHECK is NULL or
// empty, and rows with no tracking row or with more than one, are passed over. Returns
// false when a tracking row was found but its update failed; the walk still goes on with
// the remaining rows.
bool MarkTableColInfo(const std::string& tableName, const std::string& state, const std::string& whereClause);

// The one tracking row of (tableName, updateCheck), owned by the caller; nullptr when
// there is none, when there are several, or when the query fails.
std::unique_ptr<TTableColInfo> LoadTableColInfo(const std::string& tableName, const std::string& updateCheck);

// Writes KEY_ID, UPDATE_STATE and COL_VERSION of `info` into its tracking row. True only
// when the update statement ran; false when it failed or could not be built.
bool SaveTableColInfo(const TTableColInfo& info);
