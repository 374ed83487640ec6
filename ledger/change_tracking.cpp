/*
 * Updates the state of tracking rows in TABLE_COL_INFO. MarkTableColInfo reads UPDATE_CHECK from
 * the selected rows of a tracked table, LoadTableColInfo fetches each row's single tracking row,
 * and SaveTableColInfo writes the changed row back.
 */
#include "ledger/change_tracking.h"

#include <exception>

#include "common/format.h"
#include "storage/zr_database.h"

bool MarkTableColInfo(const std::string& tableName, const std::string& state, const std::string& whereClause)
{
    // The table name and where clause are concatenated exactly as given, so together they must
    // already form valid SQL.
    DataSet rows = GetDataBySql("SELECT UPDATE_CHECK FROM " + tableName + " " + whereClause);
    bool allSaved = true;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        std::string updateCheck = rows.AsString("UPDATE_CHECK");
        if (updateCheck.empty()) continue;
        std::unique_ptr<TTableColInfo> tracking = LoadTableColInfo(tableName, updateCheck);
        if (!tracking) continue;
        tracking->UPDATE_STATE = state;
        if (!SaveTableColInfo(*tracking)) allSaved = false;
    }
    return allSaved;
}

std::unique_ptr<TTableColInfo> LoadTableColInfo(const std::string& tableName, const std::string& updateCheck)
{
    try {
        DataSet rows = GetDataBySql(
            FormatSql("Select * from TABLE_COL_INFO Where TABLE_NAME = '%s' And UPDATE_CHECK = '%s'; ",
                      {tableName, updateCheck}));
        // Zero matching rows and several matching rows both return nullptr, so an ambiguous key
        // never has an arbitrary row marked.
        if (rows.RecordCount() != 1) return nullptr;
        rows.First();
        auto tracking = std::make_unique<TTableColInfo>();
        tracking->LoadFromDataSet(rows);
        return tracking;
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool SaveTableColInfo(const TTableColInfo& info)
{
    try {
        // The row is located by TABLE_NAME and UPDATE_CHECK, the same pair LoadTableColInfo
        // matched, so the loaded row is the one rewritten.
        std::string sql = FormatSql(
            "Update TABLE_COL_INFO Set    KEY_ID = '%s',             UPDATE_STATE = '%s',       "
            "COL_VERSION = '%s'         Where TABLE_NAME = '%s'      And UPDATE_CHECK = '%s';       ",
            {info.KEY_ID, info.UPDATE_STATE, info.COL_VERSION, info.TABLE_NAME, info.UPDATE_CHECK});
        return ExecBySql(sql);
    } catch (const std::exception&) {
        return false;
    }
}
