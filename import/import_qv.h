// The import engine: reads an old account book and writes the current ledger.
//
// One TImportQv serves one import. The caller makes the new ledger the current account
// book (SetAccountBook) before DoImport. DoImport reports progress synchronously through
// a ProgressReceiver, which may set Stop; the stages leave their loops at the next row
// when it is set. Ownership: the engine owns its legacy connection and its queries; the
// receiver is borrowed for the length of DoImport.
//
// Errors: a legacy book that cannot be opened makes DoImport return the reason text;
// exceptions from the stages reach the caller of DoImport.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/dataset.h"
#include "common/proc_result.h"
#include "import/import_report.h"

// Receives the engine's progress values: a positive total of steps, 0 for one step,
// -1 when the import finished, -9 to end the program.
class ProgressReceiver {
public:
    virtual ~ProgressReceiver() = default;
    virtual void OnImportProgress(std::int32_t value) = 0;
};

// Process-wide values shared by the window and the engine: the path of the detail log
// the last import saved, and whether it is opened once saved.
extern std::string DetailLogPath;
extern bool ShowDetailLog;

class LegacyConnection;
class TBookWriteBatching;
class TDeal;

class TImportQv {
public:
    TImportQv();
    ~TImportQv();
    TImportQv(const TImportQv&) = delete;
    TImportQv& operator=(const TImportQv&) = delete;

    // Runs the import; returns "" when it ran and the connection failure otherwise.
    std::string DoImport(ProgressReceiver* receiver, const std::string& fromFile,
                         const std::string& toFile, const std::string& mdwFile,
                         const std::string& exeFile);

    bool Stop() const { return FStop; }
    void SetStop(bool stop) { FStop = stop; }

    // The detail lines collected so far, in the order the stages added them.
    const std::vector<std::string>& DetailLines() const { return FslProcResult; }

    // What became of every legacy row; complete once DoImport has returned, also after a
    // stop or an exception. Its files lie beside the detail log, with the same stamp.
    const ImportReport& Report() const { return FReport; }
    // Where the report's JSON form is written instead of beside the detail log.
    void SetReportJsonPath(const std::string& path) { FReportJsonPath = path; }
    // Why the report could not be written; empty when it was.
    const std::string& ReportFailure() const { return FReportFailure; }
    // Why the detail log of a finished import could not be written; empty when it was
    // (or when there was nothing to log).
    const std::string& DetailLogFailure() const { return FDetailLogFailure; }

private:
    bool OpenLegacyDatabase();
    void OpenQueries();
    bool OpenQuery(DataSet& query, const char* statement, bool counts);
    void SendProgress(std::int32_t value);
    void AddDetailLine(const std::string& line);
    void RunStages(const std::string& exeFile, TBookWriteBatching& batching);
    // Throws the reason when the ledger stopped taking writes.
    void CheckLedgerWrites() const;
    void SaveDetailLog(const std::string& folder, const std::string& stamp, const std::string& folderError);
    void SaveReport(ImportOutcome outcome, const std::string& failure, const std::string& folder,
                    const std::string& stamp, const std::string& folderError);
    void SaveReportAfterFailure(const std::string& failure, const std::string& exeFile);

    // Stages, each in its own source file.
    bool ImportPeople();
    bool ImportAccounts();
    bool ImportDeals();
    void ImportFamilyAndContacts();
    void ImportInstitutions();
    bool MapLegacyAccount(const std::string& acctType);
    std::int64_t MappedPerson(std::int32_t legacyId, const char* column,
                              const std::unordered_set<std::int32_t>& mapped);
    // The transaction stage's working state (import_deals.cpp), alive for one ImportDeals.
    struct DealStage;
    void ImportLegacyDeal(DealStage& stage);
    bool MapLegacyDeal(DealStage& stage, const std::string& account1, const std::string& account2,
                       std::int32_t transType);
    bool RouteLegacyDeal(DealStage& stage, std::int64_t acc2, std::int64_t k1);
    void RouteInvestDeal(DealStage& stage, std::int64_t acc2, TProcResultPtr& result,
                         std::vector<LedgerRef>& dealIds);
    bool ImportIncomingHalfOnly(DealStage& stage, const std::string& acctNo1, const std::string& acctNo2,
                                std::int32_t transType);
    void FillSecurityCode(TDeal& deal);
    TProcResultPtr ImportInvestDeal(TDeal& deal);

    std::unique_ptr<LegacyConnection> adoMain;
    DataSet qryPerson;
    DataSet qryCurrency;
    DataSet qrySecuCode;
    DataSet qryFundCode;
    DataSet qryAccountStd;
    DataSet qryAccountDeposit;
    DataSet qryAccountCreditCard;
    DataSet qryAccountInsure;
    DataSet qryDeal;
    DataSet qrySubject;

    std::string FFromFile;
    std::string FToFile;
    std::string FMdwFile;
    std::string FConnectResult;
    std::string FStaleRowCounts;  // the report's line on stored row counts, or empty
    TProcResultPtr AProc;
    ProgressReceiver* FReceiver = nullptr;
    std::int32_t FProcNum = 0;
    std::vector<std::string> FslProcResult;
    bool FStop = false;
    // Legacy person and account IDs whose id map columns hold a ledger identifier: the
    // persons with a CONTRACT_ID, the institutions with a bank code (DEPART_ID), the
    // accounts with an ACCOUNTID. Rows outside these sets still carry the legacy values
    // the queries put there, which must never be taken for ledger identifiers.
    std::unordered_set<std::int32_t> FMappedContracts;
    std::unordered_set<std::int32_t> FMappedDeparts;
    std::unordered_set<std::int32_t> FMappedAccounts;
    ImportReport FReport;
    std::string FReportJsonPath;
    std::string FReportFailure;
    std::string FDetailLogFailure;
    // Ledger accounts whose balances could not be written after the import; they keep
    // their recalculation date, so the product recomputes them later.
    std::vector<std::int64_t> FUnrecomputedAccounts;
};
