#include "app/ledger_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "storage/vexdb_binding.h"

namespace {

// The files SQLite keeps beside a database while it is open or after it was left open.
constexpr const char* kJournalSuffixes[] = {"-wal", "-shm", "-journal"};

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The input among `inputs` that is the file `own` describes; "" when none.
std::string InputThatIs(const struct stat& own, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        struct stat other {};
        if (!input.empty() && ::stat(input.c_str(), &other) == 0 && SameFile(own, other))
            return input;
    }
    return {};
}

// The input among `inputs` that the directory entry `entry` itself is (a link there is
// the link, not what it points to); "" when none.
std::string SameEntryAmong(const std::string& entry, const std::vector<std::string>& inputs) {
    struct stat own {};
    return ::lstat(entry.c_str(), &own) == 0 ? InputThatIs(own, inputs) : std::string();
}

// The files the import makes, renames or removes beside a ledger at `target`.
std::vector<std::string> FilesBeside(const std::string& target) {
    std::vector<std::string> files{target + kPartialSuffix};
    for (const char* suffix : kJournalSuffixes) {
        files.push_back(target + suffix);
        files.push_back(target + kPartialSuffix + suffix);
    }
    return files;
}

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string SystemError(int error) { return std::strerror(error); }

// True while `path` still names the file open as `fd`.
bool StillNames(const std::string& path, int fd) {
    struct stat named {};
    struct stat open {};
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && SameFile(named, open);
}

// Removes the journals beside `database`; a link among them is removed, never followed.
std::string RemoveJournals(const std::string& database) {
    for (const char* suffix : kJournalSuffixes) {
        std::string journal = database + suffix;
        if (::unlink(journal.c_str()) != 0 && errno != ENOENT)
            return "无法删除旧的日志文件 " + journal + "：" + SystemError(errno);
    }
    return {};
}

std::string CopyInto(const std::string& templateFile, int fd) {
    int source = ::open(templateFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return "无法读取账簿模板文件:" + templateFile + "\n" + SystemError(errno);
    std::string failure;
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(source, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got < 0)
                failure = "无法读取账簿模板文件:" + templateFile + "\n" + SystemError(errno);
            break;
        }
        for (ssize_t written = 0; written < got && failure.empty();) {
            ssize_t put = ::write(fd, buffer + written, static_cast<std::size_t>(got - written));
            if (put < 0 && errno != EINTR)
                failure = SystemError(errno);
            written += put > 0 ? put : 0;
        }
        if (!failure.empty())
            break;
    }
    ::close(source);
    return failure;
}

// Takes the file at `path` when it was left by an import that is no longer running
// (nobody holds its lock): removes it so that a fresh one can be made. False with
// `failure` set when a running import holds it or it cannot be taken.
bool TakeOverLeftFile(const std::string& path, const std::string& target, std::string& failure) {
    int old = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (old < 0) {
        // A link planted there is removed, never followed; a file gone meanwhile is fine.
        if (errno == ELOOP && ::unlink(path.c_str()) == 0)
            return true;
        if (errno == ENOENT)
            return true;
        failure = "无法创建账簿文件:" + target + "\n" + path + ": " + SystemError(errno);
        return false;
    }
    struct stat info {};
    bool regular = ::fstat(old, &info) == 0 && S_ISREG(info.st_mode);
    if (regular && ::flock(old, LOCK_EX | LOCK_NB) != 0) {
        ::close(old);
        failure = "另一个导入正在生成新账簿 " + target + "，请等它结束后再试。";
        return false;
    }
    if (!regular) {
        ::close(old);
        failure = "无法创建账簿文件:" + target + "\n" + path + " 已存在，且不是文件。";
        return false;
    }
    if (StillNames(path, old))
        ::unlink(path.c_str());
    ::close(old);
    return true;
}

// Creates `path` afresh and locks it; -1 with `failure` set when that cannot be done.
int CreateLocked(const std::string& path, const std::string& target, std::string& failure) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNames(path, fd))
                return fd;
            ::close(fd);  // another import took it between our create and our lock: look again
            continue;
        }
        if (errno != EEXIST) {
            failure = "无法创建账簿文件:" + target + "\n" + SystemError(errno);
            return -1;
        }
        if (!TakeOverLeftFile(path, target, failure))
            return -1;
    }
    failure = "另一个导入正在生成新账簿 " + target + "，请等它结束后再试。";
    return -1;
}

// The storage layer keeps the ledger open; closing it folds the write-ahead log into the
// file and returns it to a rollback journal.
void CloseLedgerInStorage() {
    if (IsVexdbLoaded() && Vexdb().IsOpen())
        Vexdb().Close();
}

// "" when the closed ledger at `path` is one whole, sound file.
std::string CheckClosedLedger(const std::string& path) {
    struct stat info {};
    if (::lstat((path + "-wal").c_str(), &info) == 0)
        return "新账簿的日志未能并入账簿文件";
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        result = db ? sqlite3_errmsg(db) : "cannot open";
    } else {
        sqlite3_stmt* statement = nullptr;
        int rows = 0;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(statement, 0);
                if (rows++ == 0)
                    result = text ? reinterpret_cast<const char*>(text) : "";
            }
        }
        if (rows == 0)
            result = sqlite3_errmsg(db);
        else if (rows > 1)
            result += "（共 " + std::to_string(rows) + " 处）";
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    if (result == "ok")
        return {};
    return "新账簿未通过完整性检查（PRAGMA quick_check: " + result + "）";
}

void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::string SameFileAmong(const std::string& output, const std::vector<std::string>& inputs) {
    struct stat own {};
    return !output.empty() && ::stat(output.c_str(), &own) == 0 ? InputThatIs(own, inputs) : std::string();
}

std::string CheckLedgerTarget(const std::string& target, const std::vector<std::string>& inputs) {
    if (std::string input = SameFileAmong(target, inputs); !input.empty())
        return "不能把新账簿写到 " + target + "：它就是导入要读的文件 " + input + "。请另选新账簿的位置。";
    for (const std::string& beside : FilesBeside(target))
        if (std::string input = SameEntryAmong(beside, inputs); !input.empty())
            return "不能把新账簿写到 " + target + "：导入要在旁边改动的 " + beside + " 就是导入要读的文件 " +
                   input + "。请另选新账簿的位置。";
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return "不能把新账簿写到 " + target + "：这是一个文件夹。请选择一个文件名。";
    return {};
}

std::string CheckReportTarget(const std::string& reportFile, const std::vector<std::string>& inputs) {
    std::string input = SameFileAmong(reportFile, inputs);
    if (input.empty())
        return {};
    return "不能把导入报告写到 " + reportFile + "：它就是 " + input + "。请另选导入报告的位置。";
}

std::string NothingSavedText(const std::string& target, bool targetExisted) {
    if (targetExisted)
        return "未保存新账簿；原有的 " + target + " 没有改动。";
    return "未保存新账簿，没有生成 " + target + "。";
}

PartialLedger::PartialLedger(std::string target, int fd)
    : target_(std::move(target)), path_(target_ + kPartialSuffix), fd_(fd) {}

PartialLedger::~PartialLedger() { Discard(); }

std::unique_ptr<PartialLedger> PartialLedger::Create(const std::string& templateFile, const std::string& target,
                                                     std::string& failure) {
    int fd = CreateLocked(target + kPartialSuffix, target, failure);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<PartialLedger> ledger(new PartialLedger(target, fd));
    // Journals of an earlier file of this name would be read into the new one.
    failure = RemoveJournals(ledger->path_);
    if (failure.empty())
        failure = CopyInto(templateFile, fd);
    if (failure.empty() && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        failure = SystemError(errno);
    if (!failure.empty()) {
        if (failure.rfind("无法", 0) != 0)
            failure = "无法创建账簿文件:" + target + "\n" + failure;
        return nullptr;  // the destructor removes the file
    }
    return ledger;
}

std::string PartialLedger::Publish() {
    if (done_)
        return "新账簿已不在 " + path_;
    CloseLedgerInStorage();
    std::string failure = CheckClosedLedger(path_);
    if (failure.empty() && !StillNames(path_, fd_))
        failure = "新账簿文件 " + path_ + " 在导入时被移走或替换";
    if (failure.empty() && ::fsync(fd_) != 0)
        failure = "无法把新账簿写入磁盘：" + SystemError(errno);
    // A journal left beside the old ledger would be read into the new one.
    if (failure.empty())
        failure = RemoveJournals(target_);
    if (failure.empty() && ::rename(path_.c_str(), target_.c_str()) != 0)
        failure = "无法把新账簿放到 " + target_ + "：" + SystemError(errno);
    if (!failure.empty()) {
        Discard();
        return failure;
    }
    RemoveJournals(target_);
    SyncFolder(FolderOf(target_));
    done_ = true;
    ::close(fd_);
    fd_ = -1;
    return {};
}

void PartialLedger::Discard() {
    if (done_)
        return;
    CloseLedgerInStorage();
    if (StillNames(path_, fd_))
        ::unlink(path_.c_str());
    RemoveJournals(path_);
    done_ = true;
    ::close(fd_);
    fd_ = -1;
}
