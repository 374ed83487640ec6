#include "ledger/deals.h"

#include <cctype>
#include <exception>
#include <stdexcept>

#include "common/format.h"
#include "ledger/accounts.h"
#include "ledger/search_text.h"
#include "storage/zr_database.h"

namespace {

constexpr const char* kDealInsert =
    "INSERT INTO DEAL( DEAL_ID, ACCOUNTID, PRODID, ACCOUNT_REAL, TRUCK, MONEY_TYPE, DEAL_TYPE, DEAL_CODE, "
    "DEAL_DESC, SUBJECTS, AMOUNT, CASH_CHANGE, CASH, PRICE, TAX, FEE, INVEST, RECOVER, RATE, DEAL_DATE, STATE, "
    "STATE_DATE, SEQ_NBR, UPDATE_CHECK) VALUES(%d, %d, %d, %d, '%s',        (SELECT MONEY_TYPE FROM ACCOUNTINFO "
    "WHERE ACCOUNTID = %1:d), '%5:s', '%s', '%s', %d,        %f, %f, %f, %g, %f,        %f, %f, %f, %f, '%s',  "
    "      '%s', '%s', %d, '%s');";

constexpr const char* kDealExtInsert = "INSERT INTO DEAL_EXT(DEAL_ID, DEAL_SPEC_ID, VAL) VALUES(%d, %s, '%s');";

constexpr const char* kSubjectUsed =
    " DELETE FROM SUBJECT_USED WHERE OBJ_ID=%0:d AND SUBJECT_ID=%1:d;  INSERT INTO SUBJECT_USED(OBJ_TYPE, OBJ_ID, "
    "SUBJECT_ID) VALUES('DEAL', %0:d, %1:d);";

// Only SEQ_NBR is read of the neighbours of a date.
constexpr const char* kNextAfterDate =
    "SELECT SEQ_NBR FROM DEAL   WHERE DEAL_DATE> '%s' AND SEQ_NBR IS NOT NULL ORDER BY "
    "DEAL_DATE, SEQ_NBR LIMIT 1            ";
constexpr const char* kLastOnOrBeforeDate =
    "SELECT SEQ_NBR FROM DEAL   WHERE DEAL_DATE<= '%s' AND SEQ_NBR IS NOT NULL ORDER BY "
    "DEAL_DATE DESC, SEQ_NBR DESC LIMIT 1  ";
constexpr const char* kShiftSeqNbr = "UPDATE DEAL SET SEQ_NBR = SEQ_NBR + 1 WHERE SEQ_NBR>=%d";

constexpr const char* kNumberedDeals = "SELECT count(SEQ_NBR) AS N FROM DEAL";
// Places that failed inserts took (and kept, as gaps) while numbering was deferred.
constexpr const char* kGapTable = "CREATE TEMP TABLE IF NOT EXISTS SEQ_NBR_GAP(DEAL_DATE, SEQ_NBR)";
constexpr const char* kGapInsert = "INSERT INTO SEQ_NBR_GAP(DEAL_DATE, SEQ_NBR) VALUES('%s', %d)";
// Every numbered transaction, and every gap, in the ledger-wide order; a gap goes before
// a transaction of the same place, since that transaction came after it. SEQ numbers the
// rows 1, 2, ... in that order.
constexpr const char* kRenumber =
    "CREATE TEMP TABLE SEQ_NBR_ORDER(SEQ INTEGER PRIMARY KEY, ROW_ID INTEGER);"
    "INSERT INTO SEQ_NBR_ORDER(ROW_ID) SELECT ROW_ID FROM (SELECT rowid AS ROW_ID, DEAL_DATE AS D, SEQ_NBR AS S "
    "FROM DEAL WHERE SEQ_NBR IS NOT NULL UNION ALL SELECT NULL, DEAL_DATE, SEQ_NBR FROM SEQ_NBR_GAP) "
    "ORDER BY D, S, ROW_ID IS NOT NULL;"
    "CREATE UNIQUE INDEX temp.SEQ_NBR_ORDER_ROW ON SEQ_NBR_ORDER(ROW_ID);"
    "UPDATE DEAL SET SEQ_NBR = (SELECT SEQ + %d FROM SEQ_NBR_ORDER WHERE ROW_ID = DEAL.rowid) WHERE "
    "SEQ_NBR IS NOT NULL AND SEQ_NBR <> (SELECT SEQ + %d FROM SEQ_NBR_ORDER WHERE ROW_ID = DEAL.rowid);"
    "DROP TABLE SEQ_NBR_ORDER; DROP TABLE SEQ_NBR_GAP;";

// The deferral in force: whether one is active, whether any number is provisional, and
// the place the last GetNewSeqNbr took without moving later numbers.
struct Deferral {
    bool active = false;
    bool provisional = false;
    bool placeTaken = false;
    std::string placeDate;
    std::int32_t placeSeqNbr = 0;
};
Deferral g_deferral;

constexpr const char* kDealById =
    "select D.*,A.ACCOUNT_NAME,P.PROD_NAME, P.DIVIDENDS,AE.ACCOUNT_NAME as ACCOUNT_RELA_NAME,MM.VAL1_DESC as "
    "MONEY_TYPE_NAME,MD.VAL1_DESC as DEAL_TYPE_NAME,S.SUBJECT_NAME as SUBJECTS_NAME from DEAL D left outer join "
    "ACCOUNTINFO A on  D.ACCOUNTID=A.ACCOUNTID left outer join PROD P on D.PRODID=P.PRODID left outer join "
    "ACCOUNTINFO AE on D.ACCOUNT_REAL=AE.ACCOUNTID left outer join MONEY_DICT MM on D.MONEY_TYPE=MM.VAL1 and "
    "MM.COL_NAME='MONEY_TYPE' and MM.TABLE_NAME='SYS' left outer join MONEY_DICT MD on D.DEAL_TYPE=MD.VAL1 and "
    "MD.COL_NAME='DEAL_TYPE' and MD.TABLE_NAME='DEAL' left outer join SUBJECT S on D.SUBJECTS=S.SUBJECT_ID WHERE "
    "D.DEAL_ID=%d";

// The stored parts of a transaction its search text is made of (the columns of
// kDealById it reads, under the same names), and whether its search row is there yet.
// Read back rather than taken from the caller's TDeal so the text holds what was stored.
constexpr const char* kSearchedPartsById =
    "select D.ACCOUNTID,D.DEAL_ID,D.DEAL_DESC,D.CASH_CHANGE,MD.VAL1_DESC as DEAL_TYPE_NAME,S.SUBJECT_NAME as "
    "SUBJECTS_NAME,(SELECT COUNT(ACCOUNTID) FROM SEARCH_INFO SI WHERE SI.ACCOUNTID = D.ACCOUNTID AND SI.DEAL_ID = "
    "D.DEAL_ID) AS IDNUM from DEAL D left outer join MONEY_DICT MD on D.DEAL_TYPE=MD.VAL1 and "
    "MD.COL_NAME='DEAL_TYPE' and MD.TABLE_NAME='DEAL' left outer join SUBJECT S on D.SUBJECTS=S.SUBJECT_ID WHERE "
    "D.DEAL_ID=%d";

std::int32_t NextDealId()
{
    return LastDealId() + 1;
}

// The SEQ_NBR of the one row `query` returns, or -1 when it returns none.
std::int32_t NeighbourSeqNbr(const char* query, const std::string& dealDate)
{
    DataSet rows = GetDataBySql(FormatSql(query, {dealDate}));
    rows.First();
    return rows.Eof() ? -1 : rows.AsInteger("SEQ_NBR");
}

std::string DealInsert(const TDeal& deal, std::int32_t seqNbr)
{
    return FormatSql(kDealInsert,
                     {deal.DEAL_ID, deal.ACCOUNTID, deal.PRODID, deal.ACCOUNT_REAL, deal.TRUCK, deal.DEAL_TYPE,
                      deal.DEAL_CODE, deal.DEAL_DESC, deal.SUBJECTS, deal.AMOUNT, deal.CASH_CHANGE, deal.CASH,
                      deal.PRICE, deal.TAX, deal.FEE, deal.INVEST, deal.RECOVER, deal.RATE, deal.DEAL_DATE,
                      deal.STATE, deal.STATE_DATE, seqNbr, deal.UPDATE_CHECK});
}

// One insert per extension line, in list order, each with the first value of its name.
// The name goes into the statement unquoted, so only whole numbers are accepted.
std::string DealExtInserts(const TDeal& deal)
{
    std::string batch;
    const TStringList& lines = deal.LST_DEALEXTINFO;
    for (int i = 0; i < lines.Count(); ++i) {
        std::string name = lines.Names(i);
        if (!IsWholeNumber(name))
            throw std::runtime_error("Extension identifier is not a number: \"" + lines[i] + "\"");
        batch += FormatSql(kDealExtInsert, {deal.DEAL_ID, name, lines.Values(name)});
    }
    return batch;
}

std::string SubjectUsedStatements(const TDeal& deal)
{
    if (deal.SUBJECTS <= 0) return std::string();
    return FormatSql(kSubjectUsed, {deal.DEAL_ID, deal.SUBJECTS});
}

// Keeps, as a gap, the place a deferred insert took when its row did not land: without
// deferral the later numbers had already moved for it. Inside a transaction nothing is
// kept, since the caller rolls the failed insert back (and with it any moved numbers).
void KeepPlaceOfFailedInsert(std::int32_t dealId)
{
    if (!g_deferral.placeTaken) return;
    g_deferral.placeTaken = false;
    TZrDatabase* database = TZrDatabase::Shared();
    if (database != nullptr && database->IsInTrans()) return;
    try {
        DataSet rows = GetDataBySql(FormatSql("SELECT count(*) AS N FROM DEAL WHERE DEAL_ID=%d", {dealId}));
        if (rows.AsInteger("N") > 0) return;
        ExecBySql(kGapTable);
        ExecBySql(FormatSql(kGapInsert, {g_deferral.placeDate, g_deferral.placeSeqNbr}));
    } catch (const std::exception&) {
        // The insert's own failure is what the caller hears about.
    }
}

}  // namespace

TSeqNbrDeferral::TSeqNbrDeferral()
{
    g_deferral = Deferral{};
    DataSet rows = GetDataBySql(kNumberedDeals);
    g_deferral.active = rows.AsInteger("N") == 0;
}

TSeqNbrDeferral::~TSeqNbrDeferral()
{
    try {
        Finish();
    } catch (const std::exception&) {
    }
    g_deferral = Deferral{};
}

namespace {

// The indexes of DEAL that hold SEQ_NBR, with the statements that make them.
constexpr const char* kSeqNbrIndexes =
    "SELECT name AS NAME, sql AS SQL FROM sqlite_master WHERE type = 'index' AND tbl_name = 'DEAL' AND "
    "sql LIKE '%SEQ_NBR%'";

// Numbers every transaction in one pass. Moving each number through the indexes that
// hold it costs more than making those indexes again, so they are dropped for the pass
// and made again from their own statements; one transaction keeps the ledger as it was
// when any step fails.
bool RenumberDeals()
{
    std::string dropIndexes;
    std::string createIndexes;
    DataSet indexes = GetDataBySql(kSeqNbrIndexes);
    for (indexes.First(); !indexes.Eof(); indexes.Next()) {
        dropIndexes += "DROP INDEX \"" + ReplaceAllText(indexes.AsString("NAME"), "\"", "\"\"") + "\";";
        createIndexes += indexes.AsString("SQL") + ";";
    }
    TZrDatabase* database = TZrDatabase::Shared();
    const bool inTransaction = database != nullptr && database->IsInTrans();
    const bool ownTransaction = !inTransaction && BeginBookTrans();
    if (!inTransaction && !ownTransaction) {
        // Without a transaction the indexes are left alone: a failure must not lose them.
        dropIndexes.clear();
        createIndexes.clear();
    }
    bool renumbered = ExecBySql(kGapTable) && (dropIndexes.empty() || ExecBySql(dropIndexes)) &&
                      ExecBySql(FormatSql(kRenumber, {kFirstSeqNbr - 1, kFirstSeqNbr - 1})) &&
                      (createIndexes.empty() || ExecBySql(createIndexes));
    if (ownTransaction) renumbered = CommitBookTrans(!renumbered) == 0 && renumbered;
    return renumbered;
}

}  // namespace

bool TSeqNbrDeferral::Finish()
{
    const bool renumber = g_deferral.active && g_deferral.provisional;
    g_deferral = Deferral{};
    if (!renumber) return true;
    return RenumberDeals();
}

namespace {

void AddDealRows(TDeal& deal, bool& written, std::string& batch)
{
    deal.DEAL_DATE = NormalizeDateStr(deal.DEAL_DATE);
    deal.DEAL_ID = NextDealId();
    std::int32_t seqNbr = GetNewSeqNbr(deal.DEAL_DATE);
    if (deal.DEAL_DATE.empty() || deal.DEAL_DATE == kNoDateText) throw std::runtime_error("时间不能为空");
    batch = DealInsert(deal, seqNbr) + DealExtInserts(deal) + SubjectUsedStatements(deal);
    written = ExecBySql(batch);
}

}  // namespace

TProcResultPtr AddDealInfo(TDeal& deal)
{
    auto result = std::make_unique<TProcResult>();
    try {
        bool written = false;
        std::string batch;
        try {
            AddDealRows(deal, written, batch);
        } catch (const std::exception&) {
            KeepPlaceOfFailedInsert(static_cast<std::int32_t>(deal.DEAL_ID));
            throw;
        }
        if (!written) KeepPlaceOfFailedInsert(static_cast<std::int32_t>(deal.DEAL_ID));
        g_deferral.placeTaken = false;
        // Part of the batch may have landed even when a later statement failed, so the
        // account is always marked for recomputation. A mark that cannot be saved does
        // not undo a written transaction: callers must not take it for missing.
        MarkAccountRecalcDate(static_cast<std::int32_t>(deal.ACCOUNTID), deal.DEAL_DATE);
        // The search text only helps finding the transaction; its failure leaves it whole.
        if (deal.DEAL_ID > 0) SaveDealSearchText(deal);

        if (!written) throw std::runtime_error("Statement did not run: " + batch);
        SetProcSuccess(*result);
    } catch (const std::exception& error) {
        SetProcFailure(*result, error.what());
    }
    return result;
}

std::int32_t LastDealId()
{
    DataSet rows = GetDataBySql("select max(deal_id) AS DEAL_ID from deal");
    rows.First();
    return rows.Eof() || rows.IsNull("DEAL_ID") ? 0 : rows.AsInteger("DEAL_ID");
}

std::int32_t GetNewSeqNbr(const std::string& dealDate)
{
    std::int32_t next = NeighbourSeqNbr(kNextAfterDate, dealDate);
    if (next >= 0 && g_deferral.active) {
        // After every transaction of the same date (by its provisional number), without
        // moving the later ones; Finish numbers them all.
        std::int32_t last = NeighbourSeqNbr(kLastOnOrBeforeDate, dealDate);
        g_deferral.provisional = true;
        g_deferral.placeTaken = true;
        g_deferral.placeDate = dealDate;
        g_deferral.placeSeqNbr = last >= 0 ? last + 1 : next;
        return g_deferral.placeSeqNbr;
    }
    if (next >= 0) {
        if (!ExecBySql(FormatSql(kShiftSeqNbr, {next})))
            throw std::runtime_error("Sequence numbers from " + std::to_string(next) + " could not be moved");
        return next;
    }
    std::int32_t last = NeighbourSeqNbr(kLastOnOrBeforeDate, dealDate);
    return last >= 0 ? last + 1 : kFirstSeqNbr;
}

bool AddDealRela(std::int32_t dealId, std::int32_t objId, const std::string& relaType, const std::string& objType,
                 const std::string& val)
{
    try {
        return ExecBySql(FormatSql(
            "INSERT INTO DEAL_RELA(DEAL_ID,RELA_TYPE,OBJ_TYPE,OBJ_ID, VAL)VALUES(%d,'%s','%s',%d, '%s')",
            {dealId, relaType, objType, objId, val}));
    } catch (const std::exception&) {
        return false;
    }
}

std::unique_ptr<TDeal> GetDealById(std::int32_t dealId)
{
    std::unique_ptr<TDeal> deal;
    try {
        DataSet rows = GetDataBySql(FormatSql(kDealById, {dealId}));
        rows.First();
        if (rows.Eof()) return nullptr;
        deal = std::make_unique<TDeal>();
        deal->LoadFromDataSet(rows);
        if (std::unique_ptr<TStringList> lines = GetDealExtList(dealId))
            for (const std::string& line : *lines) deal->LST_DEALEXTINFO.Add(line);
    } catch (const std::exception&) {
        // What was read so far is returned.
    }
    return deal;
}

std::unique_ptr<TStringList> GetDealExtList(std::int32_t dealId)
{
    std::unique_ptr<TStringList> lines;
    try {
        DataSet rows = GetDataBySql(FormatSql("select * from DEAL_EXT where DEAL_ID=%d", {dealId}));
        lines = std::make_unique<TStringList>();
        // The list holds the stored values unchanged, so that a transaction read back and
        // inserted again keeps them: the insert doubles quotes itself.
        for (rows.First(); !rows.Eof(); rows.Next())
            lines->Add(FormatText("%d=%s", {rows.AsInteger("DEAL_SPEC_ID"), rows.AsString("VAL")}));
    } catch (const std::exception&) {
        // What was read so far is returned.
    }
    return lines;
}

TProcResultPtr SaveDealSearchText(const TDeal& deal)
{
    TFTSSearchInfo info;
    bool rowExists = false;
    try {
        DataSet rows = GetDataBySql(FormatSql(kSearchedPartsById, {deal.DEAL_ID}));
        rows.First();
        if (rows.Eof()) return nullptr;
        // NULL reads as 0 or "", as it leaves a loaded TDeal's fields.
        info.AccountID = rows.Value("ACCOUNTID").AsInt64();
        info.DealID = rows.Value("DEAL_ID").AsInt64();
        info.FTSInfo = rows.AsString("DEAL_DESC") + " " + rows.AsString("SUBJECTS_NAME") + " " +
                       rows.AsString("DEAL_TYPE_NAME") + " " + FormatText("%g", {rows.AsFloat("CASH_CHANGE")});
        rowExists = rows.AsInteger("IDNUM") > 0;
    } catch (const std::exception&) {
        return nullptr;
    }
    info.UpdateTime = CurrentDateTimeText();
    return SaveFTSSearchInfo(info, rowExists);
}
