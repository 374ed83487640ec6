// The steps of one import that the window and the command line share: checking the
// three chosen paths, finding the template and the default target, making the new ledger
// the current account book, and the texts the user sees along the way. The new ledger's
// file itself is made and put in place by PartialLedger (ledger_file.h).
//
// All functions are stateless and report failures in their results; only OpenNewLedger
// lets the storage layer's exceptions (an unopenable ledger) through to its caller.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

inline constexpr const char* kWindowTitle = "Qelvar数据导入";
inline constexpr const char* kMsgChooseBook = "请先选择数据库文件";
inline constexpr const char* kMsgBadProgramFolder =
    "所选文件夹中没有安全认证文件 qv.mdw。请选择存放 qv.mdw 的Qelvar主程序文件夹。";
inline constexpr const char* kMsgChooseTarget = "请先选择导入后的数据库文件路径";
inline constexpr const char* kMsgChooseTargetAgain = "请重新先选择导入后的数据库文件路径";
inline constexpr const char* kMsgImportSucceeded = "恭喜您!导入账簿成功!";
inline constexpr const char* kMsgImportException = "导入异常";
inline constexpr const char* kTitleSystemNotice = "系统提示";
inline constexpr const char* kTemplateFileName = "ZoVovur.dat";
inline constexpr const char* kWorkgroupFileName = "qv.mdw";

// The statement that seeds the new ledger's counterparty list from the institution names
// the template holds.
inline constexpr const char* kSeedCounterpartiesSql =
    "INSERT INTO MONEY_DICT(TABLE_NAME, COL_NAME, COL_DESC, VAL1, ISSYSTEM)  "
    "SELECT DISTINCT 'SYS', 'TRUCK', '往来方', VAL1_DESC, 'N'  FROM MONEY_DICT  "
    "WHERE TABLE_NAME = 'SYS' AND COL_NAME = 'ASSET_DEPART'  "
    "UNION SELECT DISTINCT 'SYS', 'TRUCK', '往来方', DEPART_NAME, 'N' FROM DEPART ";

// Which choice a failed check sends the user back to.
enum class ChoiceField { None, Program, Book, Target };

// The three choices as the user made them (texts of the path displays or arguments).
struct ImportChoices {
    std::string programFile;  // the old product's main program
    std::string bookFile;     // the old account book
    std::string targetFile;   // where the new ledger goes
};

// The outcome of CheckImportChoices: on success the paths the import runs with.
struct ChoiceCheck {
    ChoiceField field = ChoiceField::None;
    std::string message;
    std::string bookFile;       // trimmed
    std::string workgroupFile;  // beside the old main program
    std::string targetFile;     // as chosen, not trimmed

    bool Passed() const { return field == ChoiceField::None; }
};

// Checks, in this order: a book is chosen (blanks only count as none), the old program's
// folder holds the workgroup file, a target is chosen. Stops at the first failure.
ChoiceCheck CheckImportChoices(const ImportChoices& choices);

// The workgroup file expected beside `programFile`: its folder part (up to and including
// the last "/") followed by "qv.mdw". A chosen folder stands for itself, so that users
// who copied only the book and qv.mdw may choose the folder that holds it.
std::string WorkgroupFileOf(const std::string& programFile);

// "文件 <target> 已经存在，是否覆盖?"
std::string OverwriteQuestion(const std::string& targetFile);

// Whether something other than a folder is at `targetFile`: what the user is asked to
// overwrite.
bool TargetExists(const std::string& targetFile);

// The path as the user can find it again from any folder: absolute, without "." or ".."
// detours. "" stays "", and a path that cannot be resolved is returned as given.
std::string FullPath(const std::string& path);

// The template in the parent of the program's folder: appPath + "/../ZoVovur.dat".
std::string TemplateFileOf(const std::string& appPath);

// The default target: yyyymmddhhnnss of `now` (local time) + ".zrm" in the product's
// Data folder (appPath + "/../Data/") when this user may write there, else in the user's
// documents folder (UserDocumentsFolder).
std::string DefaultTargetFile(const std::string& appPath, std::time_t now);

// The text of the template check: empty when `templateFile` is a readable file, else the
// message that tells the user what is missing.
std::string CheckTemplateFile(const std::string& templateFile);

// Makes `targetFile` (the new ledger, still beside its target: PartialLedger) the current
// account book (empty password) and seeds its counterparty list. Returns empty on
// success, else the message. Throws what the storage layer throws.
std::string OpenNewLedger(const std::string& targetFile);

// The progress label: "正在导入:  " + the percentage of `done` of `total` rounded half to
// even + "%". With no announced total (an empty old book) there is nothing left to do,
// so it shows 100%.
std::string ProgressText(std::int32_t done, std::int32_t total);

// The percentage of `done` of `total` (> 0), rounded to the nearest integer, halves to
// the even neighbour; computed exactly, not in floating point.
std::int64_t RoundedPercent(std::int64_t done, std::int64_t total);
