/*
 * Records what became of each legacy row in an import and turns that record into a text report and
 * a JSON file. ExpectRows seeds one ReportRow per stored row of a legacy query. The stages then
 * mark rows by that stored-row index through Imported, Linked, Skipped, AddRef and AddNote. Finish
 * closes every row still pending and, given LedgerFacts read from the ledger by ReadLedgerFacts,
 * checks the claimed ledger identifiers against what the ledger holds and builds the account
 * summaries. Summary, Text and Json render the result, and Save writes the text and JSON files.
 * Start must come first because it clears everything, and Finish must come before rendering.
 */
#include "import/import_report.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "common/format.h"
#include "common/text_width.h"
#include "storage/zr_database.h"

namespace {

// The text report's file name is the folder, this prefix and the stamp joined with no separator
// added, so the folder passed in must already end with one.
constexpr const char* kReportPrefix = "Qelvar导入报告_";
// Summary lists at most this many legacy IDs under each skip reason, then an ellipsis; the full
// text report lists every skipped row.
constexpr std::size_t kSummaryRowIds = 20;
// An import that did not complete leaves no ledger behind: the identifiers its rows got
// were in the file that was thrown away.
constexpr const char* kNothingSavedNote =
    "新账簿没有保存。下面标为导入的行曾写入未完成的临时账簿，该文件已删除，这些行不在任何账簿中。";
// Heading shared by the summary and the full text, so both name the damaged-field section the same
// way.
constexpr const char* kDamagedTitle = "读不出的字段（已按空值导入，行保留）";

// A LegacyTable value is used directly as the index into rows_, so the enum's order fixes which
// slot each table's rows occupy.
int TableIndex(LegacyTable table)
{
    return static_cast<int>(table);
}

// Always two decimals, for example 1234.5 becomes "1234.50". The JSON balance is written with this
// too, so it appears there as a bare number with exactly two decimals.
std::string Money(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// A row that was never closed by Finish, or a value outside the switch, is written as "pending".
const char* DispositionKey(Disposition disposition)
{
    switch (disposition) {
    case Disposition::Imported: return "imported";
    case Disposition::Linked: return "linked";
    case Disposition::Skipped: return "skipped";
    case Disposition::Pending: break;
    }
    return "pending";
}

// Labels for the text report; RoleKey below gives the matching JSON keys. A value outside the enum
// yields an empty label.
const char* RoleText(LedgerRole role)
{
    switch (role) {
    case LedgerRole::Contract: return "CONTRACT_ID";
    case LedgerRole::BankCode: return "银行代码";
    case LedgerRole::Account: return "ACCOUNTID";
    case LedgerRole::SubAccount: return "子账户";
    case LedgerRole::Deal: return "DEAL_ID";
    case LedgerRole::Master: return "主记录";
    case LedgerRole::FollowUp: return "后续";
    case LedgerRole::CounterEntry: return "对方";
    }
    return "";
}

const char* RoleKey(LedgerRole role)
{
    switch (role) {
    case LedgerRole::Contract: return "contract";
    case LedgerRole::BankCode: return "bankCode";
    case LedgerRole::Account: return "account";
    case LedgerRole::SubAccount: return "subAccount";
    case LedgerRole::Deal: return "deal";
    case LedgerRole::Master: return "master";
    case LedgerRole::FollowUp: return "followUp";
    case LedgerRole::CounterEntry: return "counterEntry";
    }
    return "";
}

const char* OutcomeText(ImportOutcome outcome)
{
    switch (outcome) {
    case ImportOutcome::Completed: return "导入完成";
    case ImportOutcome::Stopped: return "导入已取消（未保存新账簿）";
    case ImportOutcome::BrokeOff: return "导入异常中止（未保存新账簿）";
    }
    return "";
}

const char* OutcomeKey(ImportOutcome outcome)
{
    switch (outcome) {
    case ImportOutcome::Completed: return "completed";
    case ImportOutcome::Stopped: return "stopped";
    case ImportOutcome::BrokeOff: return "brokeOff";
    }
    return "";
}

// Only refs with these roles are looked up among the ledger's DEAL rows. Contract, bank-code and
// account identifiers are therefore never taken for deal IDs by CheckClaims or SummariseAccounts.
bool IsDealRole(LedgerRole role)
{
    return role == LedgerRole::Deal || role == LedgerRole::Master || role == LedgerRole::FollowUp ||
           role == LedgerRole::CounterEntry;
}

bool IsAccountRole(LedgerRole role)
{
    return role == LedgerRole::Account || role == LedgerRole::SubAccount;
}

// A JSON string literal: quotes, backslashes and control characters escaped; UTF-8 text
// passes unchanged.
std::string Quoted(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

// One line of text: carriage returns and line feeds inside a message become blanks.
std::string OneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Lists each ref as its role label and identifier, comma-separated; for example an Account 12 and
// a SubAccount 13 give "ACCOUNTID 12, 子账户 13".
std::string RefsText(const std::vector<LedgerRef>& refs)
{
    std::string text;
    for (const LedgerRef& ref : refs) {
        if (!text.empty())
            text += ", ";
        text += RoleText(ref.role);
        text += ' ';
        text += std::to_string(ref.id);
    }
    return text;
}

// Only skipped rows get a reason. A linked row's detail holds how it was linked and is written
// separately as linkedBy.
std::string RowReason(const ReportRow& row)
{
    return row.disposition == Disposition::Skipped ? SkipReasonText(row.reason, row.detail) : std::string();
}

// Truncates any earlier file. The stream state is tested after close, so a failure while flushing
// is also caught. On failure it throws with the path, and a partly written file may remain.
template <typename Write>
void WriteFile(const std::string& path, Write write)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    write(out);
    out.close();
    if (!out)
        throw std::runtime_error("cannot write the import report " + path);
}

}  // namespace

// For example folder "D:\\out\\" and stamp "S" give "D:\\out\\" + prefix + "S.txt". Save derives
// the default JSON path from this by swapping the extension.
std::string ReportTextPathFor(const std::string& folder, const std::string& stamp)
{
    return folder + kReportPrefix + stamp + ".txt";
}

// The legacy table names used in the JSON output and in the notes about repeated IDs.
const char* LegacyTableName(LegacyTable table)
{
    switch (table) {
    case LegacyTable::Person: return "TBPerson";
    case LegacyTable::Account: return "TBStdAcct";
    case LegacyTable::Transaction: return "TBTransaction";
    }
    return "";
}

const char* LegacyTableWords(LegacyTable table)
{
    switch (table) {
    case LegacyTable::Person: return "人员";
    case LegacyTable::Account: return "账户";
    case LegacyTable::Transaction: return "交易";
    }
    return "";
}

// The detail's meaning depends on the reason: a type number, an account number, a date or number
// text, or a failure message. The same reason with different details gives different texts, so
// SkippedByReason groups those rows separately.
std::string SkipReasonText(SkipReason reason, const std::string& detail)
{
    switch (reason) {
    case SkipReason::None: return "";
    case SkipReason::PersonType: return "人员类型 " + detail + " 不导入";
    case SkipReason::DuplicatePerson: return "重复的人员（同名同类型）";
    case SkipReason::AccountType: return "账户类型 " + detail + " 不导入";
    case SkipReason::DepositType: return "存款类型 " + detail + " 不导入";
    case SkipReason::DepositDetailMissing: return "缺少存款明细行";
    case SkipReason::InsuranceDetailMissing: return "缺少保险明细行";
    case SkipReason::AccountNotMapped:
        return detail.empty() ? "交易没有账户" : "账户 " + detail + " 不在账户对照表中";
    case SkipReason::NoDealRule: return "交易类型 " + detail + " 没有导入规则";
    // The detail is "type/kind"; for example "13/5" names type 13 and account kind 5. Without a
    // slash the kind part is left empty.
    case SkipReason::KindNotFitting: {
        const auto slash = detail.find('/');
        return "交易类型 " + detail.substr(0, slash) + " 不适用于账户种类 " +
               (slash == std::string::npos ? std::string() : detail.substr(slash + 1));
    }
    case SkipReason::InvalidDate: return "日期无效：" + detail;
    case SkipReason::NotANumber: return "不是有效数字：" + detail;
    case SkipReason::WriteFailed: return "写入失败：" + OneLine(detail);
    case SkipReason::Stopped: return "用户在此行之前取消了导入";
    case SkipReason::BrokeOff: return "导入在此行之前异常中止：" + OneLine(detail);
    case SkipReason::NotReached: return "导入没有处理此行";
    }
    return "";
}

// Drops the kTextCallFailed preamble if the message starts with it, then any leading blanks and
// line breaks. For example the preamble followed by "\r\n disk full" gives "disk full". When
// nothing is left, strResult is returned instead.
std::string FailureMessage(const TProcResult& result)
{
    std::string message = result.strSysError;
    const std::string preamble = kTextCallFailed;
    if (message.compare(0, preamble.size(), preamble) == 0)
        message.erase(0, preamble.size());
    const auto first = message.find_first_not_of(" \r\n");
    message = first == std::string::npos ? std::string() : message.substr(first);
    // The ledger operations name a statement that did not run by this prefix and the
    // statement itself, which is for developers: the report gives the plain reason.
    static const std::string kStatementNotRun = "Statement did not run: ";
    if (message.compare(0, kStatementNotRun.size(), kStatementNotRun) == 0)
        return "账簿数据库没有接受这次写入";
    return message.empty() ? result.strResult : message;
}

// Reads the current ledger through GetDataBySql, so it must run while the imported ledger is still
// the open book. unrecomputedAccounts is not filled here, although SummariseAccounts reads it, so
// the caller has to set it before Finish.
LedgerFacts ReadLedgerFacts()
{
    LedgerFacts facts;
    DataSet accounts = GetDataBySql(
        "select A.ACCOUNTID, A.ACCOUNT_SPEC_ID, S.ACCOUNT_SPEC_NAME, A.MONEY_TYPE, A.BALANCE from ACCOUNTINFO A "
        "left join ACCOUNT_SPEC S on S.ACCOUNT_SPEC_ID = A.ACCOUNT_SPEC_ID");
    for (accounts.First(); !accounts.Eof(); accounts.Next()) {
        // Indexing with operator[] means a repeated ACCOUNTID overwrites the earlier row's values.
        LedgerFacts::Account& account = facts.accounts[accounts.Value(0).AsInt64()];
        account.kind = accounts.Value(1).AsInt64();
        account.kindName = accounts.Value(2).AsString();
        account.currency = accounts.Value(3).AsString();
        account.balance = accounts.Value(4).AsDouble();
    }
    DataSet contracts = GetDataBySql("select CONTRACT_ID from CONTRACTINFO");
    for (contracts.First(); !contracts.Eof(); contracts.Next())
        facts.contracts.insert(contracts.Value(0).AsInt64());
    // Bank codes are kept as text; UnclaimUnwrittenRows matches a BankCode ref by the decimal text
    // of its identifier.
    DataSet banks = GetDataBySql("select VAL1 from MONEY_DICT where TABLE_NAME = 'SYS' and COL_NAME = 'BANK'");
    for (banks.First(); !banks.Eof(); banks.Next())
        facts.bankCodes.insert(banks.Value(0).AsString());
    // emplace keeps the first account met for a DEAL_ID that occurs more than once.
    DataSet deals = GetDataBySql("select DEAL_ID, ACCOUNTID from DEAL");
    facts.dealAccounts.reserve(static_cast<std::size_t>(deals.RecordCount()));
    for (deals.First(); !deals.Eof(); deals.Next())
        facts.dealAccounts.emplace(deals.Value(0).AsInt64(), deals.Value(1).AsInt64());
    // Only relations whose object is another DEAL are read. Each pair is (dependent deal, deal it
    // depends on), and AttachCounterEntries relies on that order.
    DataSet relations = GetDataBySql("select DEAL_ID, OBJ_ID from DEAL_RELA where OBJ_TYPE = 'DEAL'");
    facts.dealRelations.reserve(static_cast<std::size_t>(relations.RecordCount()));
    for (relations.First(); !relations.Eof(); relations.Next())
        facts.dealRelations.emplace_back(relations.Value(0).AsInt64(), relations.Value(1).AsInt64());
    // The currencies that have some rate to RMB; SummariseAccounts flags foreign-currency accounts
    // missing from this set.
    DataSet rates = GetDataBySql("select distinct MONEY_TYPE_1 from MONEY_RATE_HIS where MONEY_TYPE_2 = 'RMB'");
    for (rates.First(); !rates.Eof(); rates.Next())
        facts.ratedCurrencies.insert(rates.Value(0).AsString());
    return facts;
}

// Resets every member, including rows, account summaries, deal lists and the stamp, so one report
// object can be reused for the next import.
void ImportReport::Start(const std::string& bookFile, const std::string& ledgerFile)
{
    *this = ImportReport();
    bookFile_ = bookFile;
    ledgerFile_ = ledgerFile;
}

void ImportReport::AddBookNote(std::string note)
{
    bookNotes_.push_back(std::move(note));
}

// Builds one row per stored row, in stored order, so the stages can address rows by the same index
// the query uses. A closed query, or one without an ID column, leaves the table empty, and RowAt
// then ignores every mark for it. Any other column that is missing leaves its field at the
// default.
void ImportReport::ExpectRows(LegacyTable table, const DataSet& query, const char* kindColumn,
                              const char* labelColumn)
{
    std::vector<ReportRow>& rows = rows_[TableIndex(table)];
    rows.clear();
    if (query.IsClosed())
        return;
    const int id = query.FindField("ID");
    if (id < 0)
        return;
    const int kind = query.FindField(kindColumn);
    const int label = query.FindField(labelColumn);
    const int kindName = query.FindField("AcctTypeName");
    const bool isDeal = table == LegacyTable::Transaction;
    const int amount = isDeal ? query.FindField("Sum1") : -1;
    const int account = isDeal ? query.FindField("AcctNo1") : -1;
    const int description = isDeal ? query.FindField("Description") : -1;
    // Sized by StoredRowCount rather than the visible record count, so the index r matches the
    // stored-row index that the later marks pass in.
    rows.resize(static_cast<std::size_t>(query.StoredRowCount()));
    for (int r = 0; r < query.StoredRowCount(); ++r) {
        ReportRow& row = rows[static_cast<std::size_t>(r)];
        row.legacyId = query.ValueAt(r, id).AsInt32();
        if (kind >= 0)
            row.kind = query.ValueAt(r, kind).AsString();
        if (kindName >= 0)
            row.kindName = TrimText(query.ValueAt(r, kindName).AsString());
        // A null Sum1 leaves amount empty, and RowWords then leaves out the amount.
        if (amount >= 0 && !query.ValueAt(r, amount).IsNull())
            row.amount = Money(query.ValueAt(r, amount).AsDouble());
        if (account >= 0)
            row.account = TrimText(query.ValueAt(r, account).AsString());
        if (description >= 0)
            row.description = query.ValueAt(r, description).AsString();
        if (label >= 0) {
            row.label = query.ValueAt(r, label).AsString();
            // For a date or date/time label column only the first ten characters are kept, so a
            // time of day never reaches the report.
            if (query.FieldAt(label).type == FieldType::DateTime || query.FieldAt(label).type == FieldType::Date)
                row.label = row.label.substr(0, 10);
        }
    }
}

// Returns null for a negative or out-of-range index, which makes every marking method a silent
// no-op for rows that were never expected.
ReportRow* ImportReport::RowAt(LegacyTable table, int storedRow)
{
    std::vector<ReportRow>& rows = rows_[TableIndex(table)];
    if (storedRow < 0 || static_cast<std::size_t>(storedRow) >= rows.size())
        return nullptr;
    return &rows[static_cast<std::size_t>(storedRow)];
}

// Replaces any refs recorded before; use AddRef to add one to a row that is already marked.
void ImportReport::Imported(LegacyTable table, int storedRow, std::vector<LedgerRef> refs)
{
    if (ReportRow* row = RowAt(table, storedRow)) {
        row->disposition = Disposition::Imported;
        row->refs = std::move(refs);
    }
}

// The detail holds how the row was joined to existing ledger data. It is printed in the text
// report and written as linkedBy in the JSON.
void ImportReport::Linked(LegacyTable table, int storedRow, std::vector<LedgerRef> refs, std::string how)
{
    if (ReportRow* row = RowAt(table, storedRow)) {
        row->disposition = Disposition::Linked;
        row->refs = std::move(refs);
        row->detail = std::move(how);
    }
}

// Each marking call overwrites the disposition, so when a row is marked twice the last call
// decides.
void ImportReport::Skipped(LegacyTable table, int storedRow, SkipReason reason, std::string detail)
{
    if (ReportRow* row = RowAt(table, storedRow)) {
        row->disposition = Disposition::Skipped;
        row->reason = reason;
        row->detail = std::move(detail);
    }
}

void ImportReport::AddRef(LegacyTable table, int storedRow, LedgerRef ref)
{
    if (ReportRow* row = RowAt(table, storedRow))
        row->refs.push_back(ref);
}

void ImportReport::AddDamagedField(DamagedField field)
{
    damaged_.push_back(std::move(field));
}

void ImportReport::AddNote(LegacyTable table, int storedRow, std::string note)
{
    if (ReportRow* row = RowAt(table, storedRow))
        row->notes.push_back(std::move(note));
}

namespace {

// Turns a claimed row into a WriteFailed skip but keeps its refs, so the JSON still shows the
// identifiers that never reached the file.
void Unwritten(ReportRow& row, const char* what)
{
    row.disposition = Disposition::Skipped;
    row.reason = SkipReason::WriteFailed;
    row.detail = what;
}

}  // namespace

// The order matters. Pending rows are closed first, so every later step sees final dispositions.
// Counter entries are attached before CheckClaims, so they too are checked and owned. Unwritten
// persons and accounts are demoted before SummariseAccounts, so they get no account summary.
void ImportReport::Finish(ImportOutcome outcome, const std::string& failure, const LedgerFacts* facts)
{
    outcome_ = outcome;
    failure_ = failure;
    for (LegacyTable table : kLegacyTables) {
        for (ReportRow& row : rows_[TableIndex(table)]) {
            if (row.disposition != Disposition::Pending)
                continue;
            row.disposition = Disposition::Skipped;
            // Person types other than 0, 1 and 2 are reported as a type the import leaves out,
            // whatever the outcome; for example kind "5" gives "人员类型 5 不导入".
            if (table == LegacyTable::Person && row.kind != "0" && row.kind != "1" && row.kind != "2") {
                row.reason = SkipReason::PersonType;
                row.detail = row.kind;
            } else if (outcome == ImportOutcome::Stopped) {
                row.reason = SkipReason::Stopped;
            } else if (outcome == ImportOutcome::BrokeOff) {
                row.reason = SkipReason::BrokeOff;
                row.detail = failure;
            } else {
                row.reason = SkipReason::NotReached;
            }
        }
    }
    NoteRepeatedIds();
    // Without facts the reconciliation is skipped: there are no counter entries and no checks, and
    // the accounts, unclaimed and missing lists stay empty.
    if (!facts)
        return;
    AttachCounterEntries(*facts);
    CheckClaims(*facts);
    UnclaimUnwrittenRows(*facts);
    SummariseAccounts(*facts);
}

// A legacy ID the query delivered more than once (a join that found several detail
// rows) would be imported once per delivery; the later deliveries say so.
void ImportReport::NoteRepeatedIds()
{
    // Each table is checked on its own, and the first delivery gets no note. IDs 7, 7, 7 give a
    // note on the second and third rows. A note also moves an imported row out of the clean
    // by-type section of the text report.
    for (LegacyTable table : kLegacyTables) {
        std::unordered_set<std::int32_t> seen;
        for (ReportRow& row : rows_[TableIndex(table)])
            if (!seen.insert(row.legacyId).second)
                row.notes.push_back(std::string(LegacyTableName(table)) + " ID " + std::to_string(row.legacyId) +
                                    " 在旧账簿查询中出现多次");
    }
}

// Transactions that ledger operations wrote beside the ones the stage knows of (the
// other side of a transfer into a fixed deposit, of a social-security posting, of an
// investment trade) depend on those through DEAL_RELA; they belong to the same row.
void ImportReport::AttachCounterEntries(const LedgerFacts& facts)
{
    // Maps each deal to the deals that depend on it through DEAL_RELA.
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> dependents;
    for (const auto& relation : facts.dealRelations)
        dependents[relation.second].push_back(relation.first);
    // Seeded with every ref of every transaction row, whatever its role or disposition, so a deal
    // that some row already names is never attached to another row.
    std::unordered_set<std::int64_t> claimed;
    for (const ReportRow& row : rows_[TableIndex(LegacyTable::Transaction)])
        for (const LedgerRef& ref : row.refs)
            claimed.insert(ref.id);
    for (ReportRow& row : rows_[TableIndex(LegacyTable::Transaction)]) {
        if (row.disposition != Disposition::Imported)
            continue;
        std::vector<std::int64_t> pending;
        for (const LedgerRef& ref : row.refs)
            pending.push_back(ref.id);
        // Follows the chain depth-first. For example, a row naming 100, with relations (101, 100)
        // and (102, 101), also gets 101 and 102. The claimed set stops cycles, and when two rows
        // reach the same dependent, the first imported row in stored order gets it.
        while (!pending.empty()) {
            const std::int64_t id = pending.back();
            pending.pop_back();
            const auto found = dependents.find(id);
            if (found == dependents.end())
                continue;
            for (const std::int64_t dependent : found->second) {
                if (!claimed.insert(dependent).second)
                    continue;
                row.refs.push_back({LedgerRole::CounterEntry, dependent});
                pending.push_back(dependent);
            }
        }
    }
}

// Persons and accounts whose ledger rows never reached the file (a full disk ended the
// import) are not passed off as imported; transactions are handled by CheckClaims.
void ImportReport::UnclaimUnwrittenRows(const LedgerFacts& facts)
{
    // Roles other than the four listed count as present. A row with no refs passes all_of, so it
    // stays imported.
    const auto inLedger = [&facts](const LedgerRef& ref) {
        switch (ref.role) {
        case LedgerRole::Contract: return facts.contracts.count(ref.id) != 0;
        case LedgerRole::BankCode: return facts.bankCodes.count(std::to_string(ref.id)) != 0;
        case LedgerRole::Account:
        case LedgerRole::SubAccount: return facts.accounts.count(ref.id) != 0;
        default: return true;
        }
    };
    for (LegacyTable table : {LegacyTable::Person, LegacyTable::Account})
        for (ReportRow& row : rows_[TableIndex(table)])
            if (row.disposition == Disposition::Imported && !std::all_of(row.refs.begin(), row.refs.end(), inLedger))
                Unwritten(row, table == LegacyTable::Person ? "人员或机构未能保存到账簿文件" : "账户未能保存到账簿文件");
}

// Every transaction a row names must be in the ledger, named by that row only; every
// transaction in the ledger must be named by a row.
void ImportReport::CheckClaims(const LedgerFacts& facts)
{
    // Maps each claimed deal to the legacy ID of the first row that names it; a later row naming
    // the same deal gets a note saying who else owns it.
    std::unordered_map<std::int64_t, std::int32_t> owners;
    for (ReportRow& row : rows_[TableIndex(LegacyTable::Transaction)]) {
        bool lost = false;
        for (const LedgerRef& ref : row.refs) {
            if (!IsDealRole(ref.role))
                continue;
            // Checked for rows of every disposition. missing_ can hold the same ID more than once
            // when several refs name it.
            if (facts.dealAccounts.count(ref.id) == 0) {
                missing_.push_back(ref.id);
                lost = true;
            }
            const auto owner = owners.emplace(ref.id, row.legacyId);
            if (!owner.second)
                row.notes.push_back("DEAL_ID " + std::to_string(ref.id) + " 也属于交易 " +
                                    std::to_string(owner.first->second));
        }
        // Writes that never reached the file (a full disk ended the import) are not claimed.
        if (lost && row.disposition == Disposition::Imported)
            Unwritten(row, "交易未能保存到账簿文件");
    }
    // Ledger deals that no row names at all. Both lists are sorted ascending so the report's order
    // does not depend on hash-map iteration.
    for (const auto& deal : facts.dealAccounts)
        if (owners.count(deal.first) == 0)
            unclaimed_.push_back(deal.first);
    std::sort(unclaimed_.begin(), unclaimed_.end());
    std::sort(missing_.begin(), missing_.end());
}

void ImportReport::SummariseAccounts(const LedgerFacts& facts)
{
    // Counts the ledger's deals per account, all of them, whether claimed or not.
    std::unordered_map<std::int64_t, int> dealsPerAccount;
    for (const auto& deal : facts.dealAccounts)
        ++dealsPerAccount[deal.second];
    std::unordered_map<std::int64_t, int> rowsPerAccount;
    // Counts each legacy row once per account its deals touch. A transfer with deals in accounts 5
    // and 6 counts once for each, and two deals of one row in the same account count once.
    for (const ReportRow& row : rows_[TableIndex(LegacyTable::Transaction)]) {
        std::unordered_set<std::int64_t> touched;
        for (const LedgerRef& ref : row.refs) {
            const auto deal = facts.dealAccounts.find(ref.id);
            if (IsDealRole(ref.role) && deal != facts.dealAccounts.end())
                touched.insert(deal->second);
        }
        for (const std::int64_t account : touched)
            ++rowsPerAccount[account];
    }
    for (const ReportRow& row : rows_[TableIndex(LegacyTable::Account)]) {
        if (row.disposition != Disposition::Imported)
            continue;
        // A SubAccount ref takes as its parent the last Account ref that came before it in the
        // same row, or 0 when none did.
        std::int64_t parent = 0;
        for (const LedgerRef& ref : row.refs) {
            if (!IsAccountRole(ref.role))
                continue;
            AccountSummary summary;
            summary.accountId = ref.id;
            summary.parentId = ref.role == LedgerRole::SubAccount ? parent : 0;
            summary.legacyId = row.legacyId;
            summary.legacyName = row.label;
            const auto ledger = facts.accounts.find(ref.id);
            // An account absent from the ledger keeps the default kind, currency and balance, and
            // inLedger stays false.
            if (ledger != facts.accounts.end()) {
                summary.inLedger = true;
                summary.kind = ledger->second.kind;
                summary.kindName = ledger->second.kindName;
                summary.currency = ledger->second.currency;
                summary.balance = ledger->second.balance;
                summary.balanceStale = facts.unrecomputedAccounts.count(ref.id) != 0;
                // An empty currency or RMB is never flagged; any other currency is flagged when it
                // has no rate to RMB in the ledger.
                summary.missingRate = !summary.currency.empty() && summary.currency != "RMB" &&
                                      facts.ratedCurrencies.count(summary.currency) == 0;
            }
            const auto deals = dealsPerAccount.find(ref.id);
            summary.ledgerDeals = deals == dealsPerAccount.end() ? 0 : deals->second;
            const auto legacyRows = rowsPerAccount.find(ref.id);
            summary.legacyRows = legacyRows == rowsPerAccount.end() ? 0 : legacyRows->second;
            if (ref.role == LedgerRole::Account)
                parent = ref.id;
            accounts_.push_back(std::move(summary));
        }
    }
}

const std::vector<ReportRow>& ImportReport::Rows(LegacyTable table) const
{
    return rows_[TableIndex(table)];
}

// A pending row counts toward rows but none of the three outcomes; after Finish every row is
// closed, so rows equals imported plus linked plus skipped.
TableCounts ImportReport::Counts(LegacyTable table) const
{
    TableCounts counts;
    for (const ReportRow& row : rows_[TableIndex(table)]) {
        ++counts.rows;
        if (row.disposition == Disposition::Imported)
            ++counts.imported;
        else if (row.disposition == Disposition::Linked)
            ++counts.linked;
        else if (row.disposition == Disposition::Skipped)
            ++counts.skipped;
    }
    return counts;
}

// Groups keep the order of first appearance: tables in kLegacyTables order, then rows in stored
// order. The map only indexes into groups. Each group holds pointers into rows_, which stay valid
// only until the next Start or ExpectRows.
std::vector<SkipGroup> ImportReport::SkippedByReason() const
{
    std::vector<SkipGroup> groups;
    std::map<std::string, std::size_t> index;
    for (LegacyTable table : kLegacyTables) {
        for (const ReportRow& row : rows_[TableIndex(table)]) {
            if (row.disposition != Disposition::Skipped)
                continue;
            const std::string reason = SkipReasonText(row.reason, row.detail);
            auto found = index.find(reason);
            if (found == index.end()) {
                found = index.emplace(reason, groups.size()).first;
                groups.push_back({reason, {}});
            }
            groups[found->second].rows.emplace_back(table, &row);
        }
    }
    return groups;
}

namespace {

// What a legacy transaction type records, as the import reads it; empty for a type it
// does not know.
const char* TransTypeWords(const std::string& kind)
{
    // Several numbers share the same words. An unknown type returns empty, and KindWords then
    // falls back to the bare type number.
    static const std::map<std::string, const char*> words = {
        {"1", "收入"},          {"2", "支出"},          {"4", "转账"},           {"8", "转入定期"},
        {"9", "定期转出"},      {"13", "买入股票"},     {"14", "卖出股票"},      {"15", "送股"},
        {"16", "配股"},         {"18", "送股"},         {"29", "买入基金"},      {"30", "赎回基金"},
        {"31", "收支"},         {"32", "分红或股份变动"}, {"46", "社保缴费"},    {"47", "社保退款"},
        {"48", "社保支取"},     {"52", "收支"},         {"62", "买入基金"},      {"63", "买入股票"},
        {"68", "收支"},         {"69", "分红或股份变动"}, {"71", "存款利息"},    {"72", "余额调整"},
        {"76", "分红或股份变动"}, {"77", "收支"},       {"79", "信用卡还款"},    {"80", "转账"},
        {"92", "社保报销"},
    };
    const auto found = words.find(kind);
    return found == words.end() ? "" : found->second;
}

// The row's type in words: person types by their meaning, account types by the name
// the book gives them, transaction types by what they record; each with its number
// where the book numbers it.
std::string KindWords(LegacyTable table, const ReportRow& row)
{
    // For example person kind "1" becomes "联系人". An account of type 3 with a kind name N becomes
    // "N（类型 3）", or "账户类型 3" when the name is empty.
    if (table == LegacyTable::Person) {
        if (row.kind == "0")
            return "家庭成员";
        if (row.kind == "1")
            return "联系人";
        if (row.kind == "2")
            return "机构";
        return "人员类型 " + row.kind;
    }
    if (table == LegacyTable::Account)
        return row.kindName.empty() ? "账户类型 " + row.kind : row.kindName + "（类型 " + row.kind + "）";
    const std::string words = TransTypeWords(row.kind);
    return words.empty() ? "交易类型 " + row.kind : words + "（类型 " + row.kind + "）";
}

// "20260101120000" as "2026-01-01 12:00:00"; anything else as it is.
std::string ReadableStamp(const std::string& stamp)
{
    // Any stamp that is not exactly fourteen digits is returned as given.
    if (stamp.size() != 14 || stamp.find_first_not_of("0123456789") != std::string::npos)
        return stamp;
    return stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + " " + stamp.substr(8, 2) + ":" +
           stamp.substr(10, 2) + ":" + stamp.substr(12, 2);
}

// Writes one line, wrapped to the report's width with continuation lines indented.
void Emit(std::ostream& out, const std::string& line)
{
    for (const std::string& part : WrapToWidth(line, kReportWidth, 4))
        out << part << '\n';
}

// Columns padded to their widest cell (in display columns), two blanks apart; the
// columns flagged in `right` are aligned right.
void WriteTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& right)
{
    // Widths are measured in display columns through DisplayWidth, so wide characters line up with
    // narrow ones.
    std::vector<std::size_t> widths;
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (widths.size() <= c)
                widths.push_back(0);
            widths[c] = std::max(widths[c], DisplayWidth(row[c]));
        }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const bool last = c + 1 == row.size();
            const bool alignRight = c < right.size() && right[c];
            // The last column is not padded when it is left-aligned; a right-aligned column is
            // padded even when it is last.
            line += alignRight ? PadLeft(row[c], widths[c]) : last ? row[c] : PadRight(row[c], widths[c]);
            if (!last)
                line += "  ";
        }
        // Strips trailing blanks left by an empty last cell; a line of blanks only becomes empty,
        // since npos plus one wraps to 0.
        line.erase(line.find_last_not_of(' ') + 1);
        Emit(out, line);
    }
}

// One line per legacy table with its row count and how many rows were imported, linked and
// skipped.
void WriteTotals(std::ostream& out, const ImportReport& report)
{
    std::vector<std::vector<std::string>> rows{{"旧账簿中的表", "行数", "导入", "关联", "跳过"}};
    for (LegacyTable table : kLegacyTables) {
        const TableCounts counts = report.Counts(table);
        rows.push_back({std::string(LegacyTableWords(table)) + "（" + LegacyTableName(table) + "）", std::to_string(counts.rows),
                        std::to_string(counts.imported), std::to_string(counts.linked),
                        std::to_string(counts.skipped)});
    }
    WriteTable(out, rows, {false, true, true, true, true});
}

void WriteAccounts(std::ostream& out, const ImportReport& report)
{
    std::vector<std::vector<std::string>> rows{
        {"账户ID", "上级", "旧账户", "种类", "币种", "交易", "余额", "说明"}};
    bool anyMissingRate = false;
    for (const AccountSummary& account : report.Accounts()) {
        std::string remarks;
        if (account.missingRate)
            remarks += "[无人民币汇率]";
        if (account.balanceStale)
            remarks += "[余额未重算]";
        if (!account.inLedger)
            remarks += "[账簿中没有此账户]";
        // The parent shows as "-" when it is 0. The legacy ID and name are cut to 16 display
        // columns, and the kind name to 10, falling back to the kind number when the name is
        // empty.
        rows.push_back({std::to_string(account.accountId),
                        account.parentId ? std::to_string(account.parentId) : "-",
                        CutToWidth(std::to_string(account.legacyId) + " " + OneLine(account.legacyName), 16),
                        CutToWidth(account.kindName.empty() ? std::to_string(account.kind) : account.kindName, 10),
                        account.currency, std::to_string(account.ledgerDeals), Money(account.balance), remarks});
        anyMissingRate = anyMissingRate || account.missingRate;
    }
    WriteTable(out, rows, {true, true, false, false, false, true, true, false});
    // The note is printed once, below the table, when any account is flagged.
    if (anyMissingRate)
        Emit(out, "注意：标有[无人民币汇率]的外币账户，其上级账户的合计按汇率 1 计算。");
}

// What identifies a row to the household: its table and ID, then a person's or an
// account's name and type, or a transaction's date, amount, account and description.
std::string RowWords(LegacyTable table, const ReportRow& row,
                     const std::unordered_map<std::string, std::string>& accountNames)
{
    // Rows are identified by table words and legacy ID; persons and accounts add their cut label
    // and type words, while transactions add what follows.
    std::string words = std::string(LegacyTableWords(table)) + " ID " + std::to_string(row.legacyId);
    if (table != LegacyTable::Transaction) {
        const std::string label = TrimText(OneLine(row.label));
        if (!label.empty())
            words += "  " + CutToWidth(label, 24);
        return words + "  " + KindWords(table, row);
    }
    // For a transaction the label is its date, already cut to ten characters by ExpectRows.
    words += "  " + (row.label.empty() ? std::string("无日期") : row.label);
    if (!row.amount.empty())
        words += "  金额 " + row.amount;
    if (!row.account.empty()) {
        // The transaction's account text is looked up against the legacy account IDs written as
        // decimal text. An unknown ID, or one whose name is empty, is shown as it stands.
        const auto name = accountNames.find(row.account);
        words += "  账户 " + (name == accountNames.end() || name->second.empty()
                                 ? row.account
                                 : CutToWidth(OneLine(name->second), 16));
    }
    if (!row.description.empty())
        words += "  " + CutToWidth(OneLine(row.description), 20);
    return words;
}

// The legacy accounts' names by their ID as transactions name them.
std::unordered_map<std::string, std::string> AccountNames(const std::vector<ReportRow>& accounts)
{
    // emplace keeps the first label for an ID that the account query delivered more than once.
    std::unordered_map<std::string, std::string> names;
    for (const ReportRow& account : accounts)
        names.emplace(std::to_string(account.legacyId), account.label);
    return names;
}

// Rows imported as they were, by table and type: how many, and the IDs they span.
void WriteImportedByType(std::ostream& out, const ImportReport& report)
{
    std::vector<std::vector<std::string>> rows{{"表", "类型", "行数", "ID 范围"}};
    for (LegacyTable table : kLegacyTables) {
        struct Group {
            int count = 0;
            std::int32_t first = 0;
            std::int32_t last = 0;
        };
        // In the order of the type numbers, whatever their words.
        std::map<std::pair<long long, std::string>, Group> groups;
        for (const ReportRow& row : report.Rows(table)) {
            // Rows with notes are left out here, because WriteLinkedAndMendedRows lists them
            // instead.
            if (row.disposition != Disposition::Imported || !row.notes.empty())
                continue;
            // A kind made only of digits and shorter than 18 characters cannot overflow stoll. Any
            // other kind is keyed -1, so it sorts before the numbered ones.
            const bool numbered = !row.kind.empty() && row.kind.find_first_not_of("0123456789") == std::string::npos &&
                                  row.kind.size() < 18;
            // The key pairs the number with the words, so types 31 and 52, which share the words
            // "收支", stay separate groups, in the order 31 then 52.
            Group& group = groups[{numbered ? std::stoll(row.kind) : -1, KindWords(table, row)}];
            // The range is the smallest and largest ID, not a claim that the IDs are contiguous.
            // IDs 3, 9 and 5 give count 3 and range "3–9"; a single ID is shown alone.
            group.first = group.count == 0 ? row.legacyId : std::min(group.first, row.legacyId);
            group.last = group.count == 0 ? row.legacyId : std::max(group.last, row.legacyId);
            ++group.count;
        }
        for (const auto& [kind, group] : groups)
            rows.push_back({LegacyTableWords(table), kind.second, std::to_string(group.count),
                            group.first == group.last ? std::to_string(group.first)
                                                      : std::to_string(group.first) + "–" +
                                                            std::to_string(group.last)});
    }
    // Only the header row is left, meaning no row of any table was imported cleanly.
    if (rows.size() == 1) {
        Emit(out, "没有正常导入的行。");
        return;
    }
    WriteTable(out, rows, {false, false, true, false});
}

// Every skipped row, under its reason, by what identifies it.
void WriteSkippedRows(std::ostream& out, const ImportReport& report,
                      const std::unordered_map<std::string, std::string>& accountNames)
{
    // Unlike WriteSkipGroups, this writes one full identifying line per skipped row.
    const std::vector<SkipGroup> groups = report.SkippedByReason();
    if (groups.empty()) {
        Emit(out, "没有跳过的行。");
        return;
    }
    for (const SkipGroup& group : groups) {
        Emit(out, group.reason + "（" + std::to_string(group.rows.size()) + " 行）:");
        for (const auto& [table, row] : group.rows)
            Emit(out, "  " + RowWords(table, *row, accountNames));
    }
}

// Rows joined to what the ledger already held, and imported rows of which a part could
// not be written.
void WriteLinkedAndMendedRows(std::ostream& out, const ImportReport& report,
                              const std::unordered_map<std::string, std::string>& accountNames)
{
    // Linked rows show what they were joined to. Imported rows show their notes, whether those
    // come from repeated IDs, shared deals or the stages.
    bool any = false;
    for (LegacyTable table : kLegacyTables)
        for (const ReportRow& row : report.Rows(table)) {
            if (row.disposition == Disposition::Linked) {
                Emit(out, "  " + RowWords(table, row, accountNames));
                Emit(out, "    关联到账簿中已有的 " + RefsText(row.refs) +
                              (row.detail.empty() ? std::string() : "（" + row.detail + "）"));
                any = true;
            } else if (row.disposition == Disposition::Imported && !row.notes.empty()) {
                Emit(out, "  " + RowWords(table, row, accountNames));
                for (const std::string& note : row.notes)
                    Emit(out, "    " + OneLine(note));
                any = true;
            }
        }
    if (!any)
        Emit(out, "没有关联或部分写入的行。");
}

// A maxIds of 0 means no limit. With 20 and a group of 25 rows, 20 IDs are written and then " …".
void WriteSkipGroups(std::ostream& out, const ImportReport& report, std::size_t maxIds)
{
    const std::vector<SkipGroup> groups = report.SkippedByReason();
    if (groups.empty()) {
        Emit(out, "没有跳过的行。");
        return;
    }
    for (const SkipGroup& group : groups) {
        std::string line = group.reason + "（" + std::to_string(group.rows.size()) + " 行）:";
        std::size_t shown = 0;
        for (const auto& row : group.rows) {
            if (maxIds != 0 && shown == maxIds) {
                line += " …";
                break;
            }
            line += std::string(" ") + LegacyTableWords(row.first) + " " + std::to_string(row.second->legacyId);
            ++shown;
        }
        Emit(out, line);
    }
}

void WriteDamagedFields(std::ostream& out, const std::vector<DamagedField>& fields)
{
    for (const DamagedField& field : fields)
        Emit(out, field.table + " " + OneLine(field.row) + " 列 " + field.column);
}

// An empty list writes nothing, not even its title.
void WriteIdList(std::ostream& out, const char* title, const std::vector<std::int64_t>& ids)
{
    if (ids.empty())
        return;
    std::string line = std::string(title) + "（" + std::to_string(ids.size()) + "）:";
    for (const std::int64_t id : ids)
        line += " " + std::to_string(id);
    Emit(out, line);
}

// The failure text is joined on one line after a full-width colon; when the failure is empty, only
// the outcome words are written.
std::string OutcomeLine(ImportOutcome outcome, const std::string& failure)
{
    return std::string(OutcomeText(outcome)) + (failure.empty() ? std::string() : "：" + OneLine(failure));
}

}  // namespace

// The short form has no per-row sections, and its skipped IDs are capped at kSummaryRowIds. The
// account table appears only when there are summaries, and the note that nothing was saved is left
// out.
std::string ImportReport::Summary() const
{
    std::ostringstream out;
    Emit(out, OutcomeLine(outcome_, failure_));
    for (const std::string& note : bookNotes_)
        Emit(out, "说明: " + OneLine(note));
    WriteTotals(out, *this);
    if (!accounts_.empty()) {
        out << "\n导入的账户:\n";
        WriteAccounts(out, *this);
    }
    out << "\n跳过的行（按原因）:\n";
    WriteSkipGroups(out, *this, kSummaryRowIds);
    if (!damaged_.empty()) {
        out << "\n" << kDamagedTitle << ":\n";
        WriteDamagedFields(out, damaged_);
    }
    WriteIdList(out, "没有对应旧账簿行的账簿交易 DEAL_ID", unclaimed_);
    WriteIdList(out, "账簿中不存在的 DEAL_ID", missing_);
    return out.str();
}

std::string ImportReport::Text() const
{
    std::ostringstream out;
    WriteText(out);
    return out.str();
}

std::string ImportReport::Json() const
{
    std::ostringstream out;
    WriteJson(out);
    return out.str();
}

// The time line appears only once Save has set the stamp, so Text called before Save leaves it
// out. The accounts section is always written, and may be a header only.
void ImportReport::WriteText(std::ostream& out) const
{
    const std::unordered_map<std::string, std::string> accountNames = AccountNames(rows_[TableIndex(LegacyTable::Account)]);
    out << "Qelvar导入报告\n";
    Emit(out, "旧账簿: " + bookFile_);
    Emit(out, "新账簿: " + ledgerFile_);
    if (!stamp_.empty())
        Emit(out, "时间:   " + ReadableStamp(stamp_));
    Emit(out, "结果:   " + OutcomeLine(outcome_, failure_));
    // Any outcome other than Completed adds the note that the ledger was not saved.
    if (outcome_ != ImportOutcome::Completed)
        Emit(out, std::string("说明:   ") + kNothingSavedNote);
    for (const std::string& note : bookNotes_)
        Emit(out, "说明:   " + OneLine(note));
    out << "\n== 合计 ==\n";
    WriteTotals(out, *this);
    out << "\n== 正常导入的行（按表和类型） ==\n";
    WriteImportedByType(out, *this);
    out << "\n== 导入的账户 ==\n";
    WriteAccounts(out, *this);
    out << "\n== 跳过的行（按原因） ==\n";
    WriteSkippedRows(out, *this, accountNames);
    out << "\n== 关联或部分写入的行 ==\n";
    WriteLinkedAndMendedRows(out, *this, accountNames);
    if (!damaged_.empty()) {
        out << "\n== " << kDamagedTitle << " ==\n";
        WriteDamagedFields(out, damaged_);
    }
    if (!unclaimed_.empty() || !missing_.empty()) {
        out << "\n== 核对 ==\n";
        WriteIdList(out, "没有对应旧账簿行的账簿交易 DEAL_ID", unclaimed_);
        WriteIdList(out, "账簿中不存在的 DEAL_ID", missing_);
    }
    out << "\n每一行的去向见同名的 JSON 文件。\n";
}

// Builds the JSON by hand: every string goes through Quoted, integers are written as they are, and
// the balance goes through Money. Each array opens with a newline and indent before its first
// element, and ",\n    " goes between elements.
void ImportReport::WriteJson(std::ostream& out) const
{
    out << "{\n  \"book\": " << Quoted(bookFile_) << ",\n  \"ledger\": " << Quoted(ledgerFile_)
        << ",\n  \"stamp\": " << Quoted(stamp_) << ",\n  \"outcome\": " << Quoted(OutcomeKey(outcome_))
        << ",\n  \"ledgerSaved\": " << (outcome_ == ImportOutcome::Completed ? "true" : "false")
        << ",\n  \"failure\": " << Quoted(failure_) << ",\n  \"bookNotes\": [";
    // Book notes, the deal lists and each row's refs and notes are written inline, separated by ",
    // ".
    for (std::size_t i = 0; i < bookNotes_.size(); ++i)
        out << (i ? ", " : "") << Quoted(bookNotes_[i]);
    out << "],\n  \"tables\": [";
    const char* separator = "\n    ";
    for (LegacyTable table : kLegacyTables) {
        const TableCounts counts = Counts(table);
        out << separator << "{\"table\": " << Quoted(LegacyTableName(table)) << ", \"rows\": " << counts.rows
            << ", \"imported\": " << counts.imported << ", \"linked\": " << counts.linked
            << ", \"skipped\": " << counts.skipped << '}';
        separator = ",\n    ";
    }
    out << "\n  ],\n  \"accounts\": [";
    separator = "\n    ";
    for (const AccountSummary& account : accounts_) {
        out << separator << "{\"accountId\": " << account.accountId << ", \"parentId\": " << account.parentId
            << ", \"legacyId\": " << account.legacyId << ", \"legacyName\": " << Quoted(account.legacyName)
            << ", \"kind\": " << account.kind << ", \"kindName\": " << Quoted(account.kindName)
            << ", \"currency\": " << Quoted(account.currency) << ", \"legacyRows\": " << account.legacyRows
            << ", \"ledgerDeals\": " << account.ledgerDeals << ", \"balance\": " << Money(account.balance)
            << ", \"missingRate\": " << (account.missingRate ? "true" : "false")
            << ", \"balanceStale\": " << (account.balanceStale ? "true" : "false")
            << ", \"inLedger\": " << (account.inLedger ? "true" : "false") << '}';
        separator = ",\n    ";
    }
    out << "\n  ],\n  \"skippedByReason\": [";
    separator = "\n    ";
    for (const SkipGroup& group : SkippedByReason()) {
        out << separator << "{\"reason\": " << Quoted(group.reason) << ", \"rows\": [";
        const char* rowSeparator = "";
        for (const auto& row : group.rows) {
            out << rowSeparator << "{\"table\": " << Quoted(LegacyTableName(row.first)) << ", \"id\": " << row.second->legacyId
                << '}';
            rowSeparator = ", ";
        }
        out << "]}";
        separator = ",\n    ";
    }
    out << "\n  ],\n  \"damagedFields\": [";
    separator = "\n    ";
    for (const DamagedField& field : damaged_) {
        out << separator << "{\"table\": " << Quoted(field.table) << ", \"row\": " << Quoted(field.row)
            << ", \"column\": " << Quoted(field.column) << '}';
        separator = ",\n    ";
    }
    out << "\n  ],\n  \"unclaimedDeals\": [";
    for (std::size_t i = 0; i < unclaimed_.size(); ++i)
        out << (i ? ", " : "") << unclaimed_[i];
    out << "],\n  \"missingDeals\": [";
    for (std::size_t i = 0; i < missing_.size(); ++i)
        out << (i ? ", " : "") << missing_[i];
    out << "],\n  \"rows\": [";
    separator = "\n    ";
    for (LegacyTable table : kLegacyTables) {
        for (const ReportRow& row : rows_[TableIndex(table)]) {
            out << separator << "{\"table\": " << Quoted(LegacyTableName(table)) << ", \"id\": " << row.legacyId
                << ", \"kind\": " << Quoted(row.kind) << ", \"label\": " << Quoted(row.label)
                << ", \"disposition\": " << Quoted(DispositionKey(row.disposition)) << ", \"ledger\": [";
            const char* refSeparator = "";
            for (const LedgerRef& ref : row.refs) {
                out << refSeparator << "{\"role\": " << Quoted(RoleKey(ref.role)) << ", \"id\": " << ref.id << '}';
                refSeparator = ", ";
            }
            // The reason is empty for any row that was not skipped, and linkedBy appears only on
            // linked rows.
            out << "], \"reason\": " << Quoted(RowReason(row));
            if (row.disposition == Disposition::Linked)
                out << ", \"linkedBy\": " << Quoted(row.detail);
            out << ", \"notes\": [";
            const char* noteSeparator = "";
            for (const std::string& note : row.notes) {
                out << noteSeparator << Quoted(note);
                noteSeparator = ", ";
            }
            out << "]}";
            separator = ",\n    ";
        }
    }
    out << "\n  ]\n}\n";
}

// The stamp is stored before writing, so both files carry it. The default JSON path swaps the
// four-character ".txt" for ".json". The text file is written first, so if it fails and throws,
// the JSON file is not written; a failure of either file throws out of Save.
void ImportReport::Save(const std::string& folder, const std::string& stamp, const std::string& jsonPath)
{
    stamp_ = stamp;
    textPath_ = ReportTextPathFor(folder, stamp);
    jsonPath_ = jsonPath.empty() ? textPath_.substr(0, textPath_.size() - 4) + ".json" : jsonPath;
    WriteFile(textPath_, [this](std::ostream& out) { WriteText(out); });
    WriteFile(jsonPath_, [this](std::ostream& out) { WriteJson(out); });
}
