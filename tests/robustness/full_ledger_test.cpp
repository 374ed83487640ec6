// A ledger that stops taking writes (a full disk, a page limit, a read-only connection):
// no write that failed to reach the file is reported as done, and the import ends as
// failed with the ledger and the reason in its message.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>
#include <chrono>

#include "common/word_split.h"
#include "import/import_qv.h"
#include "tests/robustness/robustness_support.h"
#include "tests/support/account_book.h"

namespace {

// A tmpfs of `kilobytes` mounted on a fresh folder for the life of the object. Where the
// test may not mount (not root, no mount namespace) Reason() says why.
class SmallFileSystem {
public:
    explicit SmallFileSystem(int kilobytes)
    {
        char pattern[] = "/tmp/qv_small_fs_XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            reason_ = std::strerror(errno);
            return;
        }
        dir_ = pattern;
        const std::string options = "size=" + std::to_string(kilobytes) + "k";
        if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) != 0)
            reason_ = std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
    }
    ~SmallFileSystem()
    {
        if (reason_.empty())
            ::umount2(dir_.c_str(), MNT_DETACH);
        if (!dir_.empty())
            ::rmdir(dir_.c_str());
    }
    const std::string& Dir() const { return dir_; }
    const std::string& Reason() const { return reason_; }

private:
    std::string dir_;
    std::string reason_;
};

// Copies a ledger with its write-ahead log, if one was left, for reading elsewhere.
void CopyLedger(const std::string& from, const std::string& to)
{
    namespace fs = std::filesystem;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    if (fs::exists(from + "-wal"))
        fs::copy_file(from + "-wal", to + "-wal", fs::copy_options::overwrite_existing);
}

class FullLedger : public qvtest::AccountBookTest {
protected:
    // Inserts rows 1, 2, ... of about 3 KB each while the writes succeed (at most
    // `limit`); returns how many were reported written.
    static int InsertUntilFailure(int limit)
    {
        const std::string text(3000, 'x');
        int written = 0;
        while (written < limit &&
               ExecBySql("INSERT INTO USEFUL_INFO(OBJ_TYPE, OBJ_ID, UPDATE_DT) VALUES('T', " +
                         std::to_string(written + 1) + ", '" + text + "')"))
            ++written;
        return written;
    }
    // The rows in the file, read through a connection of its own: always 1..n, no gaps.
    static long long RowsInFile(const qvtest::TempLedger& file)
    {
        const long long rows = file.Count("USEFUL_INFO", "OBJ_TYPE='T'");
        EXPECT_EQ(file.Scalar("SELECT ifnull(max(CAST(OBJ_ID AS INTEGER)), 0) FROM USEFUL_INFO WHERE OBJ_TYPE='T'"),
                  std::to_string(rows));
        return rows;
    }
};

// Failures a statement meets itself: it fails, and the book keeps the reason, so the
// import ends there. Rows the file lacks (a full disk makes SQLite roll back the whole
// batch) are never more than the failure accounts for: no gap, nothing after it.
TEST_F(FullLedger, AStatementThatFindsNoRoomIsReportedWithTheReason)
{
    struct Case {
        const char* name;
        const char* arrange;
        const char* reason;
    };
    const Case cases[] = {
        {"page limit", "PRAGMA max_page_count = 80", "磁盘已满"},
        {"read-only connection", "PRAGMA query_only = 1", "只读"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempLedger target;
        SetAccountBook(target.Path(), "");
        ASSERT_TRUE(ExecBySql(c.arrange));
        int written = 0;
        {
            TBookWriteBatching batching(60000);
            written = InsertUntilFailure(2000);
            EXPECT_LT(written, 2000);
            EXPECT_FALSE(ExecBySql("INSERT INTO USEFUL_INFO(OBJ_TYPE, OBJ_ID) VALUES('T', 99999)"));
            const std::string failure = BookWriteFailure();
            EXPECT_NE(failure.find(target.Path()), std::string::npos) << failure;
            EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        }
        Vexdb().Close();
        EXPECT_LE(RowsInFile(target), written);
    }
}

// A batch that does not fit on the disk: its rows were held back, so they are lost as a
// whole. The loss is kept, every later write fails rather than leave a gap, and no more
// rows are claimed than the file holds without the failure being known.
TEST_F(FullLedger, ABatchThatDoesNotFitOnTheDiskIsNeverPassedOffAsWritten)
{
    SmallFileSystem disk(1200);
    if (!disk.Reason().empty())
        GTEST_SKIP() << disk.Reason();
    const std::string path = disk.Dir() + "/ledger.zrm";
    std::filesystem::copy_file(ledger.Path(), path);
    SetAccountBook(path, "");
    int written = 0;
    {
        // About 1.8 MB held in the batch; its commit, due at the next write, cannot succeed.
        TBookWriteBatching batching(200);
        written = InsertUntilFailure(600);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        EXPECT_FALSE(ExecBySql("INSERT INTO USEFUL_INFO(OBJ_TYPE, OBJ_ID) VALUES('T', 99998)"));
        EXPECT_FALSE(ExecBySql("INSERT INTO USEFUL_INFO(OBJ_TYPE, OBJ_ID) VALUES('T', 99999)"));
    }
    Vexdb().Close();
    const std::string failure = BookWriteFailure();
    EXPECT_NE(failure.find(path), std::string::npos) << failure;
    EXPECT_NE(failure.find("磁盘已满"), std::string::npos) << failure;
    qvtest::TempLedger reader;
    CopyLedger(path, reader.Path());
    EXPECT_LE(RowsInFile(reader), written);
}

// A 3,000-transaction import onto a 1.2 MB disk: it ends as failed, naming the ledger and
// the reason; the report claims no transaction the file lacks, and no detail log
// announces a success.
TEST_F(FullLedger, AnImportOntoAFullDiskEndsAsFailed)
{
    SharedWordSplitScope wordSplit;
    SmallFileSystem disk(1200);
    if (!disk.Reason().empty())
        GTEST_SKIP() << disk.Reason();
    qvtest::WriteBookFiles(legacybook::SynthesizeLegacyBook(3000, 3), ledger.Dir());
    const std::string path = disk.Dir() + "/ledger.zrm";
    std::filesystem::copy_file(ledger.Path(), path);
    SetAccountBook(path, "");
    TImportQv engine;
    std::string message;
    try {
        engine.DoImport(nullptr, ledger.Dir() + "/book.qv6", path, ledger.Dir() + "/qv.mdw",
                        ledger.Dir() + "/QelvarImport");
    } catch (const std::exception& error) {
        message = error.what();
    }
    Vexdb().Close();
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("磁盘已满"), std::string::npos) << message;
    EXPECT_EQ(engine.Report().Outcome(), ImportOutcome::BrokeOff);

    qvtest::TempLedger reader;
    CopyLedger(path, reader.Path());
    std::set<long long> inFile;
    for (const qvtest::SqlRow& row : reader.Rows("SELECT DEAL_ID FROM DEAL"))
        inFile.insert(std::atoll(row.at("DEAL_ID").c_str()));
    int claimed = 0;
    for (const ReportRow& row : engine.Report().Rows(LegacyTable::Transaction)) {
        if (row.disposition != Disposition::Imported)
            continue;
        ++claimed;
        for (const LedgerRef& ref : row.refs)
            EXPECT_EQ(inFile.count(ref.id), 1u) << "TBTransaction " << row.legacyId << " DEAL_ID " << ref.id;
    }
    EXPECT_LT(claimed, 3000);
    // Nor does it claim persons or accounts the file lacks.
    for (const ReportRow& row : engine.Report().Rows(LegacyTable::Account)) {
        if (row.disposition != Disposition::Imported)
            continue;
        for (const LedgerRef& ref : row.refs)
            EXPECT_EQ(reader.Count("ACCOUNTINFO", "ACCOUNTID=" + std::to_string(ref.id)), 1) << "TBStdAcct " << row.legacyId;
    }
    for (const ReportRow& row : engine.Report().Rows(LegacyTable::Person)) {
        if (row.disposition != Disposition::Imported)
            continue;
        for (const LedgerRef& ref : row.refs) {
            if (ref.role == LedgerRole::Contract) {
                EXPECT_EQ(reader.Count("CONTRACTINFO", "CONTRACT_ID=" + std::to_string(ref.id)), 1)
                    << "TBPerson " << row.legacyId;
            }
        }
    }
    EXPECT_FALSE(std::filesystem::exists(ledger.Dir() + "/Logs") &&
                 std::any_of(std::filesystem::directory_iterator(ledger.Dir() + "/Logs"),
                             std::filesystem::directory_iterator(), [](const auto& entry) {
                                 return entry.path().filename().string().find("导入详情") != std::string::npos;
                             }));
}

}  // namespace
