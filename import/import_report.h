// The import report: what became of every legacy row the import read, and what the
// accounts it created hold afterwards.
//
// The stages record one disposition per legacy row as they go (imported with the ledger
// identifiers it produced, linked to a ledger row that already existed, or skipped with
// its reason); recording is a few in-memory writes per row and runs no SQL. Finish then
// reads the ledger once (ReadLedgerFacts: a handful of whole-table queries) to attach the
// counter-entries the ledger operations wrote on their own, to check every claimed
// identifier against the ledger, to find ledger transactions no row claims, and to build
// the per-account summary. Rows that no stage reached (a stop, an import that broke off,
// legacy person types that are never imported) get their reason there as well, so that
// every legacy row is named exactly once.
//
// Ownership: the import engine owns one ImportReport per import and exposes it read-only
// to the front ends. Errors: recording never throws for a row position outside the table
// (it is ignored); ReadLedgerFacts throws what the storage layer throws; Save throws
// std::runtime_error naming the file it could not write.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/dataset.h"
#include "common/proc_result.h"

enum class LegacyTable : std::uint8_t { Person, Account, Transaction };
inline constexpr LegacyTable kLegacyTables[] = {LegacyTable::Person, LegacyTable::Account, LegacyTable::Transaction};

// "TBPerson", "TBStdAcct", "TBTransaction".
const char* LegacyTableName(LegacyTable table);
// The table's rows in words: "人员", "账户", "交易".
const char* LegacyTableWords(LegacyTable table);

enum class Disposition : std::uint8_t { Pending, Imported, Linked, Skipped };

// What a ledger identifier names for the row that produced it.
enum class LedgerRole : std::uint8_t {
    Contract,      // CONTRACTINFO.CONTRACT_ID
    BankCode,      // VAL1 of a SYS/BANK dictionary entry
    Account,       // ACCOUNTINFO.ACCOUNTID
    SubAccount,    // the sub-account made under Account
    Deal,          // the row's main transaction
    Master,        // the master transaction of a social-security payment
    FollowUp,      // a further transaction the stage wrote and linked to the main one
    CounterEntry,  // a transaction a ledger operation wrote on the other account
};

struct LedgerRef {
    LedgerRole role;
    std::int64_t id;
};

enum class SkipReason : std::uint8_t {
    None,
    PersonType,           // detail: the legacy Type
    DuplicatePerson,
    AccountType,          // detail: AcctType
    DepositType,          // detail: the deposit Type
    DepositDetailMissing,
    InsuranceDetailMissing,
    AccountNotMapped,     // detail: the legacy account number ("" when the row names none)
    NoDealRule,           // detail: TransType
    KindNotFitting,       // detail: "TransType/kind"
    InvalidDate,          // detail: "TDate=" and the raw value
    NotANumber,           // detail: the column, "=" and its value (NaN, INF, -INF)
    WriteFailed,          // detail: the operation's message
    Stopped,
    BrokeOff,             // detail: the failure that ended the import
    NotReached,
};

// The reason in words, e.g. "交易类型 3 没有导入规则".
std::string SkipReasonText(SkipReason reason, const std::string& detail);

// The words of a failed operation's result for a report line: its technical account
// without the fixed failure preamble, else its result text. A statement that did not
// run is given by a plain reason, never by its text.
std::string FailureMessage(const TProcResult& result);

struct ReportRow {
    std::int32_t legacyId = 0;
    std::string kind;   // legacy Type, AcctType or TransType as text
    std::string kindName;  // the account type's name where the book names it
    std::string label;  // person or account name, transaction date
    // For transactions, what a person recognises them by: the amount (Sum1, two
    // decimals), the legacy account number (AcctNo1) and the description.
    std::string amount;
    std::string account;
    std::string description;
    Disposition disposition = Disposition::Pending;
    SkipReason reason = SkipReason::None;
    std::string detail;  // the reason's parameter, or how a linked row was matched
    std::vector<LedgerRef> refs;
    std::vector<std::string> notes;  // parts of an imported row that were not written
};

struct TableCounts {
    int rows = 0;
    int imported = 0;
    int linked = 0;
    int skipped = 0;
};

// One ledger account the import created.
struct AccountSummary {
    std::int64_t accountId = 0;
    std::int64_t parentId = 0;  // the account it was made under, 0 for a main account
    std::int32_t legacyId = 0;
    std::string legacyName;
    std::int64_t kind = 0;
    std::string kindName;
    std::string currency;
    int legacyRows = 0;   // legacy transactions with at least one ledger transaction here
    int ledgerDeals = 0;  // ledger transactions on the account
    double balance = 0;
    bool missingRate = false;  // foreign currency without a rate to RMB
    bool balanceStale = false;  // the recomputation after the import could not write its balance
    bool inLedger = false;
};

struct SkipGroup {
    std::string reason;
    std::vector<std::pair<LegacyTable, const ReportRow*>> rows;  // valid while the report lives
};

// A field of the legacy book that could not be read; the import took it as empty.
struct DamagedField {
    std::string table;   // legacy table, e.g. "TBAcctDetail"
    std::string row;     // the row, e.g. "AcctID=3"
    std::string column;
};

// What Finish needs to know about the ledger after the import.
struct LedgerFacts {
    struct Account {
        std::int64_t kind = 0;
        std::string kindName;
        std::string currency;
        double balance = 0;
    };
    std::unordered_map<std::int64_t, Account> accounts;
    std::unordered_set<std::int64_t> contracts;  // CONTRACTINFO.CONTRACT_ID
    std::unordered_set<std::string> bankCodes;   // VAL1 of the SYS/BANK dictionary entries
    std::unordered_map<std::int64_t, std::int64_t> dealAccounts;  // DEAL_ID -> ACCOUNTID
    std::vector<std::pair<std::int64_t, std::int64_t>> dealRelations;  // dependent DEAL_ID, OBJ_ID
    std::unordered_set<std::string> ratedCurrencies;  // currencies with a rate to RMB
    std::unordered_set<std::int64_t> unrecomputedAccounts;  // balances the recomputation left as they were
};

// Reads the facts from the current account book.
LedgerFacts ReadLedgerFacts();

// The widest line of the readable report and the summary, in terminal columns.
inline constexpr std::size_t kReportWidth = 80;

enum class ImportOutcome : std::uint8_t { Completed, Stopped, BrokeOff };

// "<folder>Qelvar导入报告_<stamp>.txt", the readable report's file; its JSON form is the
// same name ending in ".json".
std::string ReportTextPathFor(const std::string& folder, const std::string& stamp);

class ImportReport {
public:
    void Start(const std::string& bookFile, const std::string& ledgerFile);
    // Registers every stored row of a legacy query, by its ID and the given columns
    // (absent columns read as empty), with the account type's name (AcctTypeName) and a
    // transaction's Sum1, AcctNo1 and Description where the query has them. A query that
    // could not be opened, or has no ID column, registers nothing.
    void ExpectRows(LegacyTable table, const DataSet& query, const char* kindColumn, const char* labelColumn);

    void Imported(LegacyTable table, int storedRow, std::vector<LedgerRef> refs);
    void Linked(LegacyTable table, int storedRow, std::vector<LedgerRef> refs, std::string how);
    void Skipped(LegacyTable table, int storedRow, SkipReason reason, std::string detail = {});
    void AddRef(LegacyTable table, int storedRow, LedgerRef ref);
    void AddNote(LegacyTable table, int storedRow, std::string note);
    // A line about the legacy book as a whole (e.g. stored row counts it does not keep).
    void AddBookNote(std::string note);
    void AddDamagedField(DamagedField field);

    // Closes the report: reasons for rows no stage reached and, when the ledger could be
    // read (`facts` not null), counter-entries, checks against the ledger and the
    // account summary.
    void Finish(ImportOutcome outcome, const std::string& failure, const LedgerFacts* facts);

    const std::vector<ReportRow>& Rows(LegacyTable table) const;
    TableCounts Counts(LegacyTable table) const;
    const std::vector<AccountSummary>& Accounts() const { return accounts_; }
    std::vector<SkipGroup> SkippedByReason() const;
    // Ledger transactions that no legacy row claims, and claimed ones the ledger lacks.
    const std::vector<std::int64_t>& UnclaimedDeals() const { return unclaimed_; }
    const std::vector<std::int64_t>& MissingDeals() const { return missing_; }
    const std::vector<DamagedField>& DamagedFields() const { return damaged_; }
    ImportOutcome Outcome() const { return outcome_; }

    // The readable report, for a household: totals, rows imported normally summarised by
    // table and type with their ID ranges, the accounts made, and every row skipped,
    // linked or only partly written named by what identifies it (a transaction by date,
    // amount, account and description); columns aligned for Chinese text, no line wider
    // than kReportWidth columns. The JSON form keeps every row for tools. The summary is
    // what the command line prints (totals, accounts, skipped rows by reason, damaged
    // fields).
    std::string Text() const;
    std::string Json() const;
    std::string Summary() const;
    // The same two forms written out as they are made (a report of many rows need not
    // be held whole in memory).
    void WriteText(std::ostream& out) const;
    void WriteJson(std::ostream& out) const;

    // Writes "Qelvar导入报告_<stamp>.txt" and ".json" into `folder` (with its trailing
    // slash); the JSON goes to `jsonPath` instead when that is not empty.
    void Save(const std::string& folder, const std::string& stamp, const std::string& jsonPath = {});
    const std::string& TextPath() const { return textPath_; }
    const std::string& JsonPath() const { return jsonPath_; }

private:
    ReportRow* RowAt(LegacyTable table, int storedRow);
    void NoteRepeatedIds();
    void AttachCounterEntries(const LedgerFacts& facts);
    void CheckClaims(const LedgerFacts& facts);
    void UnclaimUnwrittenRows(const LedgerFacts& facts);
    void SummariseAccounts(const LedgerFacts& facts);

    std::string bookFile_;
    std::string ledgerFile_;
    std::string stamp_;
    std::vector<ReportRow> rows_[3];
    std::vector<AccountSummary> accounts_;
    std::vector<std::int64_t> unclaimed_;
    std::vector<std::int64_t> missing_;
    std::vector<DamagedField> damaged_;
    ImportOutcome outcome_ = ImportOutcome::Completed;
    std::string failure_;
    std::vector<std::string> bookNotes_;
    std::string textPath_;
    std::string jsonPath_;
};
