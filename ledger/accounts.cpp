/*
 * Creates and maintains accounts in ACCOUNTINFO, their links in ACCOUNT_RELA and their extension
 * values in ACCOUNT_EXT. Statements are built with FormatSql and run through RunStatement, so a
 * statement that does not run becomes an exception that the public operations turn into a failed
 * TProcResult. Extension lines are keyed by a numeric name that is checked before it enters SQL.
 * The recalculation date is an extension line that MarkAccountRecalcDate only moves earlier and
 * ResetAccountRecalcDate clears. While a TRecalcMarkDeferral exists, moves are held in a shared
 * in-memory map and saved by Finish or the destructor in the order they last moved.
 */
#include "ledger/accounts.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <map>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "common/format.h"
#include "ledger/change_tracking.h"
#include "ledger/search_text.h"
#include "storage/zr_database.h"

namespace {

// ExecBySql reports a statement that did not run by its result only; the operations here
// turn that into an exception so that their one failure path covers it.
void RunStatement(const std::string& sql)
{
    if (!ExecBySql(sql))
        throw std::runtime_error("Statement did not run: " + sql);
}

// The name of extension line `index`, which goes into statements unquoted.
std::string ExtensionName(const TStringList& lines, int index)
{
    // The whole-number check keeps anything but a number out of the statement text, and one bad
    // line fails the whole operation before any of its statements run.
    std::string name = lines.Names(index);
    if (!IsWholeNumber(name))
        throw std::runtime_error("Extension identifier is not a number: \"" + name + "\"");
    return name;
}

bool IsIdentifier(const std::string& name)
{
    // Only letters, digits and underscores are accepted, with at least one character; GetMaxId
    // concatenates both names into its query, so anything else is refused there.
    if (name.empty()) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// One insert per extension line, in list order, each with the first value of its name.
std::string ExtensionInserts(const char* pattern, std::int64_t accountId, const TStringList& lines)
{
    std::string batch;
    for (int i = 0; i < lines.Count(); ++i) {
        std::string name = ExtensionName(lines, i);
        batch += FormatSql(pattern, {accountId, name, lines.Values(name)});
    }
    return batch;
}

std::int32_t NextAccountId()
{
    // The new id is the largest existing one plus 1; with ids 1, 2 and 7 the new account gets 8,
    // and an empty result set gives 1.
    DataSet rows = GetDataBySql("select max(ACCOUNTID) AS ACCOUNTID from ACCOUNTINFO");
    if (rows.IsEmpty()) return 1;
    rows.First();
    return rows.AsInteger("ACCOUNTID") + 1;
}

void InsertAccountRow(const TAccountInfo& account, std::int32_t seqNbr)
{
    RunStatement(FormatSql(
        "INSERT INTO ACCOUNTINFO( ACCOUNTID, ACCOUNT_SPEC_ID, CONTACT_ID, DEPART_ID, ALERT_DT, ACCOUNT_NAME, "
        "MONEY_TYPE, ACCOUNT_DESC, STATISTICS, BUSINESS_TYPE, IS_AUTO_DEPOSIT, STATE, REG_DT, STATE_DATE, "
        "END_DATE, BUSINESS_BEGIN_DT, BUSINESS_DATE, BALANCE, ACCOUNT_CODE, BUSINESS_MONEY, YEAR_RATE, RATE_TAX, "
        "SEQ_NBR, UPDATE_CHECK) VALUES(%d, %d, %d, %d, %d,        '%s', '%s', '%s', '%s', '%s',        "
        "'%s', '%s', '%s', '%s', '%s',        '%s', '%s', %f, '%s', %f,        %f, %f, %d, '%s')",
        {account.ACCOUNTID, account.ACCOUNT_SPEC_ID, account.CONTACT_ID, account.DEPART_ID, account.ALERT_DT,
         account.ACCOUNT_NAME, account.MONEY_TYPE, account.ACCOUNT_DESC, account.STATISTICS,
         account.BUSINESS_TYPE, account.IS_AUTO_DEPOSIT, account.STATE, account.REG_DT, account.STATE_DATE,
         account.END_DATE, account.BUSINESS_BEGIN_DT, account.BUSINESS_DATE, account.BALANCE,
         account.ACCOUNT_CODE, account.BUSINESS_MONEY, account.YEAR_RATE, account.RATE_TAX, seqNbr,
         account.UPDATE_CHECK}));
}

void InsertAccountRela(std::int32_t kind, std::int32_t child, std::int32_t parent)
{
    RunStatement(FormatSql(
        "INSERT INTO ACCOUNT_RELA(ACCOUNT_REAL_SPEC_ID, ACCOUNTID_A, ACCOUNTID_B) VALUES(%d, %d, %d) ",
        {kind, child, parent}));
}

// Saves `date` as the account's only extension line.
bool SaveRecalcDate(std::int32_t account, const std::string& date)
{
    TAccountInfo holder;
    holder.ACCOUNTID = account;
    holder.LST_ACCOUNTEXTINFO.AddPair(std::to_string(kExtRecalcDate), date);
    return SaveAccountExtInfo(holder)->Succeeded();
}

}  // namespace

TProcResultPtr AddAccountInfo(TAccountInfo& account)
{
    auto result = std::make_unique<TProcResult>();
    try {
        // The id is written back into the caller's account before the insert, so the parent link,
        // the extensions and the search text all use it.
        std::int32_t newId = NextAccountId();
        account.ACCOUNTID = newId;
        if (account.STATE.empty()) account.STATE = "10A";
        // A zero SEQ_NBR is replaced by the new id, so account 8 gets SEQ_NBR 8.
        InsertAccountRow(account, account.SEQ_NBR == 0 ? newId : account.SEQ_NBR);
        // Only accounts with RECORD_SOURCE 0 get a parent link; an UP_ACCOUNTID of 0 or less lets
        // SaveAccountRela choose a default parent by ACCOUNT_SPEC_ID.
        if (account.RECORD_SOURCE == 0)
            SaveAccountRela(kRelaParent, static_cast<std::int32_t>(account.ACCOUNTID),
                            static_cast<std::int32_t>(account.UP_ACCOUNTID),
                            static_cast<std::int32_t>(account.ACCOUNT_SPEC_ID));
        // The extension inserts run as one batch. An invalid name throws after the account row is
        // already inserted, and nothing here removes that row.
        if (!account.LST_ACCOUNTEXTINFO.IsEmpty())
            RunStatement(ExtensionInserts(
                " INSERT INTO ACCOUNT_EXT(ACCOUNTID, ACCOUNT_EXT_SPEC_ID, VAL) VALUES(%d, %s, '%s');",
                account.ACCOUNTID, account.LST_ACCOUNTEXTINFO));
        // The search text only helps finding the account; its failure leaves the account whole.
        if (account.ACCOUNTID > 0) SaveAccountSearchText(account);
        SetProcSuccess(*result);
    } catch (const std::exception& error) {
        // Any throw, including a statement that did not run, becomes a failure carrying the
        // exception text; rows already written stay.
        SetProcFailure(*result, error.what());
    }
    return result;
}

void SaveAccountRela(std::int32_t kind, std::int32_t child, std::int32_t parent, std::int32_t childKind)
{
    // Relations other than the parent link are inserted every time, so repeating a call adds
    // another row.
    if (kind != kRelaParent) {
        InsertAccountRela(kind, child, parent);
        return;
    }
    // A parent of 0 or less is replaced by the default for the child's kind; for example, kind 20
    // gets parent 3.
    std::int32_t parentUsed = parent > 0 ? parent : DefaultParentAccountId(childKind);
    // A child keeps one parent row: an existing row is marked 10U through MarkTableColInfo and
    // then repointed, instead of a second row being added.
    if (AccountRelaExists(kRelaParent, child)) {
        MarkTableColInfo("ACCOUNT_RELA", "10U",
                         FormatText(" WHERE ACCOUNT_REAL_SPEC_ID = %d AND ACCOUNTID_A = %d ", {kRelaParent, child}));
        RunStatement(FormatSql("UPDATE ACCOUNT_RELA SET ACCOUNTID_B = %d             "
                               "WHERE ACCOUNT_REAL_SPEC_ID = %d AND ACCOUNTID_A = %d ",
                               {parentUsed, kRelaParent, child}));
    } else {
        InsertAccountRela(kRelaParent, child, parentUsed);
    }
}

std::int32_t DefaultParentAccountId(std::int32_t accountKind)
{
    // Ranges are tested in order and the first match wins: kind 40 gives 4, and kind 12 or 44
    // falls through to 1.
    if (accountKind >= 13 && accountKind <= 18) return 2;
    if (accountKind >= 19 && accountKind <= 24) return 3;
    if (accountKind == 25 || accountKind == 26 || accountKind == 36 || (accountKind >= 38 && accountKind <= 43))
        return 4;
    if (accountKind == 502) return 5;
    return 1;
}

bool AccountRelaExists(std::int32_t kind, std::int32_t child)
{
    DataSet rows = GetDataBySql(FormatSql(
        "SELECT COUNT(*) AS RELA_COUNT FROM ACCOUNT_RELA WHERE ACCOUNT_REAL_SPEC_ID = %d AND ACCOUNTID_A = %d",
        {kind, child}));
    rows.First();
    // COUNT(*) yields one row, so the Eof check only guards a result that came back with none.
    return !rows.Eof() && rows.AsInteger("RELA_COUNT") > 0;
}

std::int32_t GetMaxId(const std::string& table, const std::string& column)
{
    // Both names are concatenated into the query text, so they are limited to identifier
    // characters first.
    if (!IsIdentifier(table) || !IsIdentifier(column))
        throw std::invalid_argument("GetMaxId needs plain names, not \"" + table + "\" and \"" + column + "\"");
    // ifnull turns the max of an empty table into 0, so an empty table and no rows both give 0.
    DataSet rows = GetDataBySql("select ifnull(max(" + column + "), 0) as MaxID from " + table);
    if (rows.IsEmpty()) return 0;
    rows.First();
    return rows.AsInteger("MaxID");
}

void GetAccountExtVal(std::string& value, std::int32_t account, std::int32_t extensionId)
{
    // The value ends empty when there is no row or the query throws, so a caller cannot tell a
    // missing value from a failed read; only the first matching row's VAL is taken.
    value.clear();
    try {
        DataSet rows = GetDataBySql(FormatSql(
            "SELECT * FROM ACCOUNT_EXT where ACCOUNTID=%0:d AND ACCOUNT_EXT_SPEC_ID = %1:d", {account, extensionId}));
        rows.First();
        if (!rows.Eof()) value = rows.AsString("VAL");
    } catch (const std::exception&) {
        value.clear();
    }
}

TProcResultPtr SaveAccountExtInfo(const TAccountInfo& account)
{
    auto result = std::make_unique<TProcResult>();
    try {
        const TStringList& lines = account.LST_ACCOUNTEXTINFO;
        std::string names;
        // The names form the IN set: lines named 12 and 15 give "12,15", and a name that is not a
        // number throws before any statement runs.
        for (int i = 0; i < lines.Count(); ++i) names += ExtensionName(lines, i) + ",";
        if (!names.empty()) names.pop_back();
        std::string inserts = ExtensionInserts(
            "INSERT INTO ACCOUNT_EXT(ACCOUNTID, ACCOUNT_EXT_SPEC_ID, VAL) VALUES(%d, %s, '%s');", account.ACCOUNTID,
            lines);

        // For RECORD_SOURCE 0, the tracking rows of the extensions about to go are marked 10D
        // first, because the subquery needs those ACCOUNT_EXT rows to still exist.
        if (account.RECORD_SOURCE == 0)
            RunStatement(FormatSql("UPDATE TABLE_COL_INFO SET UPDATE_STATE = '10D' WHERE UPDATE_CHECK IN "
                                   "(SELECT UPDATE_CHECK FROM ACCOUNT_EXT WHERE ACCOUNTID = %d AND "
                                   "ACCOUNT_EXT_SPEC_ID IN (%s))",
                                   {account.ACCOUNTID, names}));
        // Delete then insert replaces exactly the listed extension ids; ids not in the list keep
        // their values.
        RunStatement(FormatSql("DELETE FROM ACCOUNT_EXT WHERE ACCOUNTID = %d AND ACCOUNT_EXT_SPEC_ID IN (%s)",
                               {account.ACCOUNTID, names}));
        if (!inserts.empty()) RunStatement(inserts);
        SetProcSuccess(*result);
    } catch (const std::exception& error) {
        SetProcFailure(*result, error.what());
    }
    return result;
}

namespace {

// Whether `date` is to replace the recalculation date `current`.
bool MovesRecalcDate(const std::string& current, const std::string& date)
{
    // A stored date is replaced only by a date whose text sorts before it, or by any date when
    // nothing or kNoRecalcDate is stored.
    return current.empty() || current == kNoRecalcDate || date < current;
}

// The marks held back by a TRecalcMarkDeferral: the date an account is to have (at
// first the one stored) and when it last moved (0: never). Saving rewrites an
// account's row, so the rows come to stand in the order of their last move, and the
// accounts are recomputed in that order; Finish saves them in the same order.
struct HeldMark {
    std::string date;
    std::uint64_t lastMove = 0;
};

struct MarkDeferral {
    bool active = false;
    std::uint64_t moves = 0;
    std::map<std::int32_t, HeldMark> marks;  // by ACCOUNTID
};

// One process-wide state serves every deferral; the constructor resets it, so marks held before a
// new deferral begins are dropped without being saved.
MarkDeferral g_marks;

}  // namespace

bool ResetAccountRecalcDate(std::int32_t account)
{
    // Dropping the held mark stops a later Finish from overwriting the reset; the reset itself is
    // saved at once, even during a deferral.
    g_marks.marks.erase(account);
    return SaveRecalcDate(account, kNoRecalcDate);
}

bool MarkAccountRecalcDate(std::int32_t account, const std::string& date)
{
    // During a deferral, the stored date is read once per account and only the held copy changes
    // afterwards; a mark that never moves keeps lastMove 0 and is never saved.
    if (g_marks.active) {
        auto held = g_marks.marks.find(account);
        if (held == g_marks.marks.end()) {
            std::string current;
            GetAccountExtVal(current, account, kExtRecalcDate);
            held = g_marks.marks.emplace(account, HeldMark{current}).first;
        }
        if (MovesRecalcDate(held->second.date, date)) {
            held->second.date = date;
            held->second.lastMove = ++g_marks.moves;
        }
        // Returns true without writing anything; save failures only show in Finish's result.
        return true;
    }
    std::string current;
    GetAccountExtVal(current, account, kExtRecalcDate);
    // Outside a deferral, a date that does not move the mark counts as success with no write.
    if (!MovesRecalcDate(current, date)) return true;
    return SaveRecalcDate(account, date);
}

TRecalcMarkDeferral::TRecalcMarkDeferral()
{
    g_marks = MarkDeferral{};
    g_marks.active = true;
}

TRecalcMarkDeferral::~TRecalcMarkDeferral()
{
    try {
        // An exception from Finish is swallowed so the destructor does not throw, and the state is
        // reset in either case.
        Finish();
    } catch (const std::exception&) {
    }
    g_marks = MarkDeferral{};
}

bool TRecalcMarkDeferral::Finish()
{
    std::vector<std::tuple<std::uint64_t, std::int32_t, std::string>> moved;  // (last move, account, date)
    for (auto& [account, mark] : g_marks.marks)
        if (mark.lastMove > 0) moved.emplace_back(mark.lastMove, account, std::move(mark.date));
    // The marks are taken out and the state cleared before any save, so the deferral has ended by
    // the time the saves run; a MarkAccountRecalcDate call made then writes directly, and the
    // destructor's own call to Finish finds nothing left.
    g_marks = MarkDeferral{};
    // Tuples sort by their first element, the move stamp, so marks stamped 3, 1 and 2 are saved in
    // the order 1, 2, 3.
    std::sort(moved.begin(), moved.end());
    bool saved = true;
    for (const auto& [lastMove, account, date] : moved)
        if (!SaveRecalcDate(account, date)) saved = false;
    return saved;
}

std::int64_t GetParentAccountId(std::int64_t account)
{
    DataSet rows = GetDataBySql(FormatText(
        "SELECT ACCOUNTID_B FROM ACCOUNT_RELA WHERE ACCOUNTID_A=%d AND ACCOUNT_REAL_SPEC_ID=%d", {account, kRelaParent}));
    // The result is -1 when the account has no parent row; with several rows, only the first is
    // read.
    if (rows.IsEmpty()) return -1;
    rows.First();
    return rows.AsInteger("ACCOUNTID_B");
}

double GetAccountBalance(std::int32_t account)
{
    DataSet rows = GetDataBySql(FormatText(
        "SELECT                                BALANCE                           FROM                                  "
        "ACCOUNTINFO                       WHERE                                 ACCOUNTID = %d                    ",
        {account}));
    // An account with no row reads as balance 0, the same as an account whose balance is zero.
    if (rows.IsEmpty()) return 0;
    rows.First();
    return rows.AsFloat("BALANCE");
}
