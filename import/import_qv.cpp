#include "import/import_qv.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "common/shell_open.h"
#include "common/user_folders.h"
#include "platform/jet/legacy_db.h"
#include "ledger/accounts.h"
#include "ledger/balance.h"
#include "ledger/deals.h"
#include "ledger/products.h"
#include "storage/zr_database.h"
#include "ledger/dictionary.h"

std::string DetailLogPath;
bool ShowDetailLog = false;

namespace {

// The workgroup account the old program logs in with.
constexpr const char* kWorkgroupPassword = "k7p2x9Q4";
constexpr const char* kWorkgroupUser = "qv5gatekeeperx";

constexpr const char* kPersonStatement =
    "select *, HideFlag, HideFlag AS CONTRACT_ID, HideFlag AS DEPART_ID  from TBPerson";
constexpr const char* kCurrencyStatement = "select * from TBCurrency ";
constexpr const char* kSecuritiesStatement = "select * from TBSecurities ";
constexpr const char* kFundStatement = "select * from TBOpenFund ";
constexpr const char* kAccountStdStatement =
    "SELECT A.*,(SELECT B.NAME FROM TBAcctType B WHERE A.AcctType= B.ID) AS AcctTypeName,  "
    "InstitutionID, AcctNo, CardNo, ClientNo, Rate, Contact, Tele, IsOnline,  AcctID AS "
    "UP_ACCOUNTID, GroupID AS ACCOUNTID, GroupID AS ACCOUNT_SPEC_ID,  GroupID, BankID, "
    "Password, Note FROM TBStdAcct A LEFT OUTER JOIN TBAcctDetail C ON A.ID=C.AcctID  Order By "
    "A.AcctType";
constexpr const char* kDepositStatement = "select * from TBDepositAcct ";
constexpr const char* kCreditCardStatement = "SELECT * FROM TBCreditCardAcct ";
constexpr const char* kInsureStatement =
    "SELECT *, B.AcctID as AcctID_B FROM TBInsure A LEFT OUTER JOIN TBInsureAcctInfo B ON "
    "A.AcctID = B.AcctID ";
constexpr const char* kSubjectStatement = "select * from TBCategory ";
constexpr const char* kDealStatement = "select * from TBTransaction order by ID";

bool FileExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string TimeStamp14()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

std::string DetailLogPathFor(const std::string& folder, const std::string& stamp)
{
    return folder + "Qelvar导入详情_" + stamp + ".txt";
}

// A stamp that no earlier import took: two imports finishing in the same second keep
// both detail logs and reports, the later ones with a suffix.
std::string UnusedStamp(const std::string& folder, const std::string& stamp)
{
    std::string unused = stamp;
    for (int n = 2; FileExists(DetailLogPathFor(folder, unused)) || FileExists(ReportTextPathFor(folder, unused));
         ++n)
        unused = stamp + "_" + std::to_string(n);
    return unused;
}

// Where the detail logs and reports go: "Logs/" beside the program when this user may
// write there (an installation of the user's own), else the user's state folder (an
// installation the system owns). "" when neither can be made, with the reason in `error`.
std::string LogFolder(const std::string& exeFile, std::string& error)
{
    const std::string programFolder = FolderOf(exeFile);
    const std::string beside = programFolder + "Logs/";
    std::string besideError;
    if (IsWritableFolder(beside) ||
        (IsWritableFolder(programFolder.empty() ? "." : programFolder) && MakeFolders(beside, 0777, besideError)))
        return beside;
    const std::string state = UserStateFolder();
    std::string stateError;
    if (!state.empty()) {
        const std::string folder = state + "/QelvarImport/Logs/";
        if (MakeFolders(folder, 0700, stateError) && IsWritableFolder(folder))
            return folder;
    }
    error = "无法创建日志文件夹：程序旁的 " + beside + " 不能写入，用户的 " +
            (state.empty() ? std::string("状态文件夹未知") : state + "/QelvarImport/Logs/ 也不能写入") +
            (stateError.empty() ? std::string() : "（" + stateError + "）");
    return {};
}

// One line on the tables whose stored row count differs from the rows they hold (Jet
// does not keep that count exact); empty when there are none.
std::string StaleRowCountNote(const std::vector<StaleRowCount>& counts)
{
    std::string note;
    for (const StaleRowCount& count : counts)
        note += (note.empty() ? "" : "；") + count.table + " 记录 " + std::to_string(count.stored) +
                " 行、实有 " + std::to_string(count.live) + " 行";
    return note.empty() ? note : "旧账簿中表记录的行数与实有的行不符，按实有的行导入：" + note;
}

// For its lifetime, files this process creates are readable and writable by their owner
// only: the logs and reports hold a household's finances.
class PrivateFileScope {
public:
    PrivateFileScope() : previous_(::umask(077)) {}
    ~PrivateFileScope() { ::umask(previous_); }
    PrivateFileScope(const PrivateFileScope&) = delete;
    PrivateFileScope& operator=(const PrivateFileScope&) = delete;

private:
    mode_t previous_;
};

}  // namespace

TImportQv::TImportQv() = default;
TImportQv::~TImportQv() = default;

std::string TImportQv::DoImport(ProgressReceiver* receiver, const std::string& fromFile,
                                const std::string& toFile, const std::string& mdwFile,
                                const std::string& exeFile)
{
    FReceiver = receiver;
    FFromFile = fromFile;
    FToFile = toFile;
    FMdwFile = mdwFile;
    if (!OpenLegacyDatabase())
        return FConnectResult;

    const std::vector<LegacyDamagedField> damaged = adoMain->DamagedFields();
    OpenQueries();
    FReport.Start(fromFile, toFile);
    if (!FStaleRowCounts.empty())
        FReport.AddBookNote(FStaleRowCounts);
    for (const LegacyDamagedField& field : damaged)
        FReport.AddDamagedField({field.table, field.key, field.column});
    FReport.ExpectRows(LegacyTable::Person, qryPerson, "Type", "Name");
    FReport.ExpectRows(LegacyTable::Account, qryAccountStd, "AcctType", "Name");
    FReport.ExpectRows(LegacyTable::Transaction, qryDeal, "TransType", "TDate");
    SendProgress(FProcNum);

    // The stages write row by row; the wrapper commits them in batches (a failing
    // statement, a stop and the end of the import leave everything before them committed).
    TBookWriteBatching batching;
    try {
        RunStages(exeFile, batching);
    } catch (const std::exception& error) {
        // The report reads the ledger as it stands in the file, the held batch committed.
        batching.End();
        SaveReportAfterFailure(error.what(), exeFile);
        throw;
    }
    return "";
}

void TImportQv::RunStages(const std::string& exeFile, TBookWriteBatching& batching)
{
    if (!FStop)
        ImportPeople();
    if (!FStop)
        ImportAccounts();
    if (!FStop) {
        // Transactions dated before ones already written are numbered, the traded
        // holdings recomputed and the accounts marked for recomputation in one pass at
        // the end of the stage (also after a stop or an exception).
        TSeqNbrDeferral deferral;
        THoldingRecalcDeferral holdings;
        TRecalcMarkDeferral marks;
        ImportDeals();
    }
    if (!FStop)
        FUnrecomputedAccounts = RecalcAfterImport();
    if (!FStop)
        ApplyFunctionSettings();
    // Everything written is committed before the ledger is reported on: a batch that did
    // not reach the file ends the import as failed.
    batching.End();
    CheckLedgerWrites();
    if (!FStop)
        SendProgress(-1);
    std::string logError;
    const std::string folder = LogFolder(exeFile, logError);
    const std::string stamp = folder.empty() ? std::string() : UnusedStamp(folder, TimeStamp14());
    PrivateFileScope privateFiles;
    if (!FStop && !FslProcResult.empty())
        SaveDetailLog(folder, stamp, logError);
    SaveReport(FStop ? ImportOutcome::Stopped : ImportOutcome::Completed, "", folder, stamp, logError);
}

bool TImportQv::OpenLegacyDatabase()
{
    FConnectResult.clear();
    if (!FileExists(FFromFile)) {
        FConnectResult = "没有找到文件:" + FFromFile;
        return false;
    }
    if (!FileExists(FMdwFile)) {
        FConnectResult = "没有找到安全认证文件";
        return false;
    }
    try {
        adoMain.reset();
        const std::string connection =
            std::string("Provider=Microsoft.Jet.OLEDB.4.0;") + "Password=" + kWorkgroupPassword +
            ";User ID=" + kWorkgroupUser + ";" + "Data Source=" + FFromFile + ";" +
            "Persist Security Info=True;Jet OLEDB:System database=" + FMdwFile;
        adoMain = std::make_unique<LegacyConnection>(connection);
    } catch (const std::exception& error) {
        FConnectResult = std::string("连接失败！") + '\r' + error.what();
        return false;
    }
    return true;
}

void TImportQv::OpenQueries()
{
    OpenQuery(qryPerson, kPersonStatement, true);
    OpenQuery(qryCurrency, kCurrencyStatement, false);
    OpenQuery(qrySecuCode, kSecuritiesStatement, false);
    OpenQuery(qryFundCode, kFundStatement, false);
    OpenQuery(qryAccountStd, kAccountStdStatement, true);
    OpenQuery(qryAccountDeposit, kDepositStatement, false);
    OpenQuery(qryAccountCreditCard, kCreditCardStatement, false);
    OpenQuery(qryAccountInsure, kInsureStatement, false);
    OpenQuery(qrySubject, kSubjectStatement, false);
    OpenQuery(qryDeal, kDealStatement, true);
    FStaleRowCounts = StaleRowCountNote(adoMain->StaleRowCounts());
    // The queries hold their rows; the copy of the book is not needed any more.
    adoMain.reset();
}

// A query that cannot be opened stays closed: the first stage that reads it fails with
// the reason, instead of taking a missing table for an empty one.
bool TImportQv::OpenQuery(DataSet& query, const char* statement, bool counts)
{
    try {
        query = adoMain->Query(statement);
        if (counts)
            FProcNum += query.RecordCount();
        return true;
    } catch (const std::exception& error) {
        query = DataSet::Closed(std::string("无法读取旧账簿：") + error.what());
        return false;
    }
}

// Called once per legacy row: a ledger that stopped taking writes ends the import there,
// since every row after it would be lost as well.
void TImportQv::SendProgress(std::int32_t value)
{
    CheckLedgerWrites();
    if (FReceiver)
        FReceiver->OnImportProgress(value);
}

void TImportQv::CheckLedgerWrites() const
{
    const std::string failure = BookWriteFailure();
    if (!failure.empty())
        throw std::runtime_error(failure);
}

void TImportQv::AddDetailLine(const std::string& line)
{
    FslProcResult.push_back(line);
}

// A detail log that cannot be written leaves the import's outcome as it is; the reason
// is kept for the front ends, which show it as a warning.
void TImportQv::SaveDetailLog(const std::string& folder, const std::string& stamp, const std::string& folderError)
{
    FDetailLogFailure.clear();
    if (folder.empty()) {
        FDetailLogFailure = folderError;
        return;
    }
    const std::string path = DetailLogPathFor(folder, stamp);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& line : FslProcResult)
        out << line << "\r\n";
    out.close();
    if (!out) {
        FDetailLogFailure = "无法写入导入详情 " + path;
        return;
    }
    DetailLogPath = path;
    if (ShowDetailLog)
        ShellOpenFile(path);
}

// The report of a finished or stopped import. A report that cannot be completed or
// written leaves the import's outcome as it is; the reason is kept for the front ends.
void TImportQv::SaveReport(ImportOutcome outcome, const std::string& failure, const std::string& folder,
                           const std::string& stamp, const std::string& folderError)
{
    FReportFailure.clear();
    try {
        LedgerFacts facts = ReadLedgerFacts();
        facts.unrecomputedAccounts.insert(FUnrecomputedAccounts.begin(), FUnrecomputedAccounts.end());
        FReport.Finish(outcome, failure, &facts);
        if (folder.empty())
            throw std::runtime_error(folderError);
        FReport.Save(folder, stamp, FReportJsonPath);
    } catch (const std::exception& error) {
        FReportFailure = error.what();
        return;
    }
    if (outcome == ImportOutcome::Completed && ShowDetailLog)
        ShellOpenFile(FReport.TextPath());
}

// The report of an import that broke off; the ledger may be unreadable by then, in
// which case the rows are reported without the ledger's side.
void TImportQv::SaveReportAfterFailure(const std::string& failure, const std::string& exeFile)
{
    FReportFailure.clear();
    try {
        std::unique_ptr<LedgerFacts> facts;
        try {
            facts = std::make_unique<LedgerFacts>(ReadLedgerFacts());
        } catch (const std::exception&) {
            facts.reset();
        }
        FReport.Finish(ImportOutcome::BrokeOff, failure, facts.get());
        std::string logError;
        const std::string folder = LogFolder(exeFile, logError);
        if (folder.empty())
            throw std::runtime_error(logError);
        PrivateFileScope privateFiles;
        FReport.Save(folder, UnusedStamp(folder, TimeStamp14()), FReportJsonPath);
    } catch (const std::exception& error) {
        FReportFailure = error.what();
    }
}
