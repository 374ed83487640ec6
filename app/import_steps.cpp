/*
 * Implements the import steps the window and command line share, on the POSIX file system. It
 * covers path checks through stat, the locations of the template and default target, opening and
 * seeding the new ledger in storage, and the integer arithmetic behind the progress label.
 * CheckImportChoices yields the paths that the later steps run with.
 */
#include "app/import_steps.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/format.h"
#include "common/user_folders.h"
#include "storage/zr_database.h"

namespace {

// stat follows links, so a link to a regular file passes; a folder or a missing path does not.
bool IsExistingFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

ChoiceCheck Fail(ChoiceField field, const char* message) {
    ChoiceCheck check;
    check.field = field;
    check.message = message;
    return check;
}

}  // namespace

std::string WorkgroupFileOf(const std::string& programFile) {
    // A folder stands for itself: both "/old/" and "/old" give "/old/qv.mdw" when /old is a
    // folder.
    struct stat info {};
    if (!programFile.empty() && ::stat(programFile.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return programFile + (programFile.back() == '/' ? "" : "/") + kWorkgroupFileName;
    // Otherwise the part up to the last slash is used. "/old/Qelvar6.exe" gives "/old/qv.mdw", and
    // a bare "Qelvar6.exe" gives "qv.mdw", looked for in the current folder.
    std::size_t slash = programFile.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : programFile.substr(0, slash + 1);
    return folder + kWorkgroupFileName;
}

ChoiceCheck CheckImportChoices(const ImportChoices& choices) {
    // Only the book is trimmed; the program path and the target are used as given.
    std::string book = TrimText(choices.bookFile);
    if (book.empty())
        return Fail(ChoiceField::Book, kMsgChooseBook);
    std::string workgroup = WorkgroupFileOf(choices.programFile);
    if (!IsExistingFile(workgroup))
        return Fail(ChoiceField::Program, kMsgBadProgramFolder);
    if (choices.targetFile.empty())
        return Fail(ChoiceField::Target, kMsgChooseTarget);
    ChoiceCheck check;
    check.bookFile = book;
    check.workgroupFile = workgroup;
    check.targetFile = choices.targetFile;
    return check;
}

std::string OverwriteQuestion(const std::string& targetFile) {
    return "文件 " + targetFile + " 已经存在，是否覆盖?";
}

bool TargetExists(const std::string& targetFile) {
    struct stat info {};
    return ::stat(targetFile.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::string FullPath(const std::string& path) {
    if (path.empty())
        return path;
    std::error_code error;
    // The error_code overloads do not throw, and any error returns the path unchanged.
    std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    return error ? path : full.string();
}

std::string TemplateFileOf(const std::string& appPath) {
    return appPath + "/../" + kTemplateFileName;
}

std::string DefaultTargetFile(const std::string& appPath, std::time_t now) {
    std::tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // An installation the system owns keeps its Data folder to itself; the user's ledger
    // then goes where the user keeps documents.
    std::string productData = appPath + "/../Data";
    std::string folder = IsWritableFolder(productData) ? productData : UserDocumentsFolder();
    return folder + "/" + stamp + ".zrm";
}

std::string CheckTemplateFile(const std::string& templateFile) {
    std::ifstream probe(templateFile, std::ios::binary);
    // Both must hold: a regular file, and one this process can open for reading.
    if (!IsExistingFile(templateFile) || !probe)
        return "没有找到账簿模板文件:" + templateFile;
    return {};
}

std::string OpenNewLedger(const std::string& targetFile) {
    SetAccountBook(targetFile, "");
    if (!ExecBySql(kSeedCounterpartiesSql))
        return "新账簿初始化失败（账簿模板有误）:" + targetFile;
    return {};
}

std::int64_t RoundedPercent(std::int64_t done, std::int64_t total) {
    // Rounds half to even in integers. For 3 of 40: 300 / 40 = 7 remainder 20, twice 20 equals 40
    // and 7 is odd, so the result is 8. For 1 of 40: 2 remainder 20, which stays 2. total must be
    // above 0.
    std::int64_t scaled = done * 100;
    std::int64_t quotient = scaled / total;
    std::int64_t twiceRemainder = 2 * (scaled % total);
    if (twiceRemainder > total || (twiceRemainder == total && quotient % 2 != 0))
        ++quotient;
    return quotient;
}

std::string ProgressText(std::int32_t done, std::int32_t total) {
    const std::string prefix = "正在导入:  ";
    // Covers an empty book with no announced total and keeps RoundedPercent from dividing by zero.
    if (total <= 0)
        return prefix + "100%";
    return prefix + std::to_string(RoundedPercent(done, total)) + "%";
}
