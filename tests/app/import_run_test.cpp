// Whole imports through the window and the command line: a real legacy book written as a
// Jet 4 file, the staged template and Vexdb, the engine, and a ledger on disk.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCheckBox>
#include <QLabel>
#include <QMetaObject>
#include <QMovie>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <deque>
#include <filesystem>
#include <functional>
#include <sstream>
#include <sys/stat.h>

#include "app/command_line.h"
#include "app/import_steps.h"
#include "app/ledger_file.h"
#include "app/main_window.h"
#include "app/path_label.h"
#include "app_test_support.h"
#include "common/word_split.h"
#include "storage/vexdb_binding.h"
#include "tools/legacybook/legacy_book.h"

namespace fs = std::filesystem;

namespace {

long long CountRows(const std::string& ledger, const std::string& table) {
    sqlite3* db = nullptr;
    long long count = -1;
    if (sqlite3_open_v2(ledger.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        std::string sql = "SELECT COUNT(*) FROM " + table;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// An old installation with a book in the product tree, Vexdb loaded from the staged tree,
// the shared splitter, and the process-wide detail-log values reset.
class ImportRun : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        ::setenv("QV_REGISTRY_FILE", tree.Path("system.reg").c_str(), 1);
        if (!IsVexdbLoaded())
            LoadVexdbFrom(std::string(QV_PRODUCT_DIR) + "/Bin/" + kVexdbFileName);
        legacybook::WriteWorkgroupFile(tree.Path("Old/Program/qv.mdw"));
        DetailLogPath.clear();
        ShowDetailLog = false;
    }
    void TearDown() override {
        DetailLogPath.clear();
        ShowDetailLog = false;
        // One import per process is the program's way; the tests run several, so each
        // closes its ledger (and unloads Vexdb) before the next names another.
        StopStorage();
    }

    struct CommandLineRun {
        int code;
        std::string out;
        std::string err;
    };
    // The command line's import of `book` into `target`, overwriting it.
    CommandLineRun ImportFromCommandLine(const std::string& book, const std::string& target) {
        std::istringstream in;
        std::ostringstream out, err;
        Terminal terminal{in, out, err, false, false};
        int code = RunCommandLine({"--exe", tree.OldProgram(), "--book", book, "--out", target, "--yes"},
                                  tree.ExeFile(), terminal);
        return {code, out.str(), err.str()};
    }

    // The window's three paths: the tree's old program, `book` and `target`.
    void Choose(TfrmDataQv& window, const std::string& book, const std::string& target) {
        window.findChild<PathLabel*>("edtExe")->SetPath(QString::fromStdString(tree.OldProgram()));
        window.findChild<PathLabel*>("edtFile")->SetPath(QString::fromStdString(book));
        window.findChild<PathLabel*>("edtMoney")->SetPath(QString::fromStdString(target));
    }

    std::string WriteBook(const legacybook::Book& book) {
        std::string path = tree.Path("Old/Data/book.qv6");
        fs::create_directories(tree.root / "Old" / "Data");
        legacybook::WriteJetFile(book, path);
        return path;
    }

    // The window shown with the old program of the tree, `book` and `target` chosen.
    void ShowWithPaths(TfrmDataQv& window, const std::string& book, const std::string& target) {
        window.InitForm();
        window.show();
        window.findChild<PathLabel*>("edtExe")->SetPath(QString::fromStdString(tree.OldProgram()));
        window.findChild<PathLabel*>("edtFile")->SetPath(QString::fromStdString(book));
        window.findChild<PathLabel*>("edtMoney")->SetPath(QString::fromStdString(target));
    }

    ProductTree tree;
    SharedWordSplitScope wordSplit;
};

}  // namespace

TEST_F(ImportRun, WindowImportsABookAndOffersItsDetailLog) {
    std::string book = WriteBook(legacybook::SynthesizeLegacyBook(8, 7));
    std::string target = tree.Path("Data/new.zrm");
    ScriptedPrompt prompt;
    std::vector<std::string> opened;
    TfrmDataQv window(tree.ExeFile(), prompt, [&](const std::string& path) { opened.push_back(path); });
    window.InitForm();
    window.findChild<PathLabel*>("edtExe")->SetPath(QString::fromStdString(tree.OldProgram()));
    window.findChild<PathLabel*>("edtFile")->SetPath(QString::fromStdString(book));
    window.findChild<PathLabel*>("edtMoney")->SetPath(QString::fromStdString(target));
    // Looked at from the import's first pass over pending events.
    std::vector<bool> pathButtonsEnabled;
    QTimer::singleShot(0, &window, [&] {
        for (const char* name : {"btnExe", "btnFile", "btnMoney"})
            pathButtonsEnabled.push_back(window.findChild<QPushButton*>(name)->isEnabled());
    });

    window.btnImportClick();

    EXPECT_EQ(pathButtonsEnabled, (std::vector<bool>{false, false, false})) << "no path can change mid-import";
    EXPECT_TRUE(prompt.shown.empty()) << prompt.shown.front().text;
    EXPECT_EQ(window.CurrentState(), TfrmDataQv::State::Finished);
    EXPECT_EQ(window.findChild<QLabel*>("lblProc")->text().toStdString(), kMsgImportSucceeded);
    EXPECT_EQ(window.findChild<QPushButton*>("btnExit1")->text().toStdString(), "关闭");
    EXPECT_FALSE(window.findChild<QPushButton*>("btnImport")->isVisible());
    EXPECT_GT(CountRows(target, "ACCOUNTINFO"), 0);
    EXPECT_GT(CountRows(target, "DEAL"), 0);

    ASSERT_FALSE(DetailLogPath.empty());
    EXPECT_EQ(fs::path(DetailLogPath).parent_path(), fs::path(tree.Path("Import/Logs")));
    EXPECT_TRUE(opened.empty()) << "the box was not ticked";
    window.findChild<QCheckBox*>("cbShowDeail")->click();
    std::string report = DetailLogPath;
    report.replace(report.find("导入详情_"), std::string("导入详情_").size(), "导入报告_");
    EXPECT_EQ(opened, (std::vector<std::string>{DetailLogPath, report}));

    // What the import did, in the window: counts, the ledger's place, the report.
    const std::string summary = window.findChild<QLabel*>("lblSummary")->text().toStdString();
    for (const char* part : {"人员: 导入 ", "账户: 导入 ", "交易: 导入 8，"})
        EXPECT_NE(summary.find(part), std::string::npos) << part << " in " << summary;
    EXPECT_EQ(window.findChild<PathLabel*>("edtLedger")->Path().toStdString(), fs::weakly_canonical(target).string());
    opened.clear();
    window.findChild<QPushButton*>("btnOpenFolder")->click();
    window.findChild<QPushButton*>("btnOpenReport")->click();
    EXPECT_EQ(opened, (std::vector<std::string>{fs::weakly_canonical(target).parent_path().string(), report}));
}

// 取消 during the import stops it and keeps the window: it says so, and the user may
// import again.
TEST_F(ImportRun, StoppedImportCanBeTriedAgain) {
    std::string book = WriteBook(legacybook::SynthesizeLegacyBook(8, 7));
    ScriptedPrompt prompt;
    prompt.confirmAnswers = {true};
    TfrmDataQv window(tree.ExeFile(), prompt, [](const std::string&) {});
    ShowWithPaths(window, book, tree.Path("Data/new.zrm"));
    QTimer::singleShot(0, &window, [&] { window.findChild<QPushButton*>("btnExit1")->click(); });

    window.btnImportClick();

    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.CurrentState(), TfrmDataQv::State::Stopped);
    const std::string said = window.findChild<QLabel*>("lblProc")->text().toStdString();
    EXPECT_EQ(said.rfind("导入已取消。未保存新账簿，没有生成 new.zrm。", 0), 0u) << said;
    EXPECT_FALSE(fs::exists(tree.Path("Data/new.zrm.partial")));
    EXPECT_FALSE(fs::exists(tree.Path("Data/new.zrm")));
    EXPECT_NE(window.findChild<QLabel*>("imgSynProcess")->movie()->state(), QMovie::Running);
    EXPECT_TRUE(window.findChild<QPushButton*>("btnImport")->isVisible());
    for (const char* name : {"btnExe", "btnFile", "btnMoney"})
        EXPECT_TRUE(window.findChild<QPushButton*>(name)->isEnabled()) << name;

    window.btnImportClick();
    EXPECT_EQ(window.CurrentState(), TfrmDataQv::State::Finished);
    EXPECT_GT(CountRows(tree.Path("Data/new.zrm"), "DEAL"), 0);
}

TEST_F(ImportRun, ClosingDuringTheImportStopsItAndClosesAfterwards) {
    std::string book = WriteBook(legacybook::SynthesizeLegacyBook(8, 7));
    ScriptedPrompt prompt;
    prompt.confirmAnswers = {true};  // "close during the import?"
    TfrmDataQv window(tree.ExeFile(), prompt, [](const std::string&) {});
    window.InitForm();
    window.show();
    window.findChild<PathLabel*>("edtExe")->SetPath(QString::fromStdString(tree.OldProgram()));
    window.findChild<PathLabel*>("edtFile")->SetPath(QString::fromStdString(book));
    window.findChild<PathLabel*>("edtMoney")->SetPath(QString::fromStdString(tree.Path("Data/new.zrm")));
    // Delivered by the first pending-event pass of the import, as a click on the close box.
    QMetaObject::invokeMethod(&window, "close", Qt::QueuedConnection);

    window.btnImportClick();

    EXPECT_FALSE(window.isVisible());
    EXPECT_NE(window.CurrentState(), TfrmDataQv::State::Finished);
    EXPECT_TRUE(DetailLogPath.empty()) << "a stopped import saves no detail log";
    EXPECT_FALSE(fs::exists(tree.Path("Data/new.zrm"))) << "nothing of a stopped import is put in place";
}

TEST_F(ImportRun, WindowShowsTheConnectionFailure) {
    ScriptedPrompt prompt;
    TfrmDataQv window(tree.ExeFile(), prompt, [](const std::string&) {});
    window.InitForm();
    window.findChild<PathLabel*>("edtExe")->SetPath(QString::fromStdString(tree.OldProgram()));
    window.findChild<PathLabel*>("edtFile")->SetPath(QString::fromStdString(tree.Path("Old/none.qv6")));
    window.findChild<PathLabel*>("edtMoney")->SetPath(QString::fromStdString(tree.Path("Data/new.zrm")));

    window.btnImportClick();

    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"没有找到文件:" + tree.Path("Old/none.qv6") + "\n未保存新账簿，没有生成 " +
                                                       tree.Path("Data/new.zrm") + "。"});
    EXPECT_FALSE(fs::exists(tree.Path("Data/new.zrm"))) << "no empty ledger is left behind";
    EXPECT_FALSE(fs::exists(tree.Path("Data/new.zrm.partial")));
    EXPECT_EQ(window.CurrentState(), TfrmDataQv::State::Failed);
    EXPECT_EQ(window.findChild<QLabel*>("lblProc")->text().toStdString(),
              "导入未完成: 没有找到文件:" + tree.Path("Old/none.qv6") +
                  "\n未保存新账簿，没有生成 new.zrm。\n您可以重新选择路径后再次导入。");

    // The right book chosen, a second try succeeds in the same window.
    prompt.confirmAnswers = {true};
    std::string book = WriteBook(legacybook::SynthesizeLegacyBook(8, 7));
    prompt.fileAnswers = {book};
    window.btnFileClick();
    window.btnImportClick();
    EXPECT_EQ(window.CurrentState(), TfrmDataQv::State::Finished);
    EXPECT_GT(CountRows(tree.Path("Data/new.zrm"), "DEAL"), 0);
}

TEST_F(ImportRun, CommandLineImportsAndPrintsTheDetailLog) {
    std::string book = WriteBook(legacybook::SynthesizeLegacyBook(8, 7));
    tree.Write("Data/new.zrm", "an earlier ledger");
    std::istringstream in;
    std::ostringstream out, err;
    Terminal terminal{in, out, err, false, false};

    int code = RunCommandLine({"--exe", tree.OldProgram(), "--book", book, "--out", tree.Path("Data/new.zrm"), "--yes"},
                              tree.ExeFile(), terminal);

    EXPECT_EQ(code, kExitSuccess) << err.str();
    std::string printed = out.str();
    EXPECT_NE(printed.find("正在导入:  100%\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find(std::string(kMsgImportSucceeded) + "\n新账簿: " + tree.Path("Data/new.zrm") +
                           "\n导入详情: " + DetailLogPath + "\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("条交易记录。"), std::string::npos) << printed;
    EXPECT_GT(CountRows(tree.Path("Data/new.zrm"), "DEAL"), 0);
}

TEST_F(ImportRun, CommandLineExitCodesOfTheImport) {
    struct Case {
        const char* what;
        bool emptyBook;  // false: no book file at all
        int code;
        std::string text;  // expected in standard output or error
    };
    const Case cases[] = {
        {"missing book: connection failure", false, kExitConnectionFailed, "没有找到文件:"},
        {"empty book: success, nothing to log", true, kExitSuccess, "没有导入任何记录"},
    };
    for (const Case& c : cases) {
        std::string book = c.emptyBook ? WriteBook(legacybook::LegacySchema()) : tree.Path("Old/none.qv6");
        CommandLineRun run = ImportFromCommandLine(book, tree.Path("Data/e.zrm"));
        EXPECT_EQ(run.code, c.code) << c.what << "\n" << run.err;
        EXPECT_NE((run.out + run.err).find(c.text), std::string::npos) << c.what << "\n" << run.out << run.err;
    }
}

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// A write-ahead log of another database, as a killed import or a planted file leaves it.
std::string ForeignWriteAheadLog(const ProductTree& tree) {
    const std::string other = tree.Path("other.db");
    sqlite3* db = nullptr;
    sqlite3_open(other.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; "
                 "CREATE TABLE DEAL(DEAL_ID INTEGER); INSERT INTO DEAL VALUES (1),(2),(3);",
                 nullptr, nullptr, nullptr);
    std::string wal = tree.Read("other.db-wal");
    sqlite3_close(db);
    return wal;
}

// Does `act` from the window's event processing once its progress shows `percent` or
// more: in the middle of the import's stages, with rows already written.
void WhenImportReaches(TfrmDataQv& window, int percent, std::function<void()> act) {
    QMetaObject::invokeMethod(
        &window,
        [&window, percent, act] {
            std::string shown = window.findChild<QLabel*>("lblProc")->text().toStdString();
            std::size_t digits = shown.find_first_of("0123456789");
            if (digits != std::string::npos && std::stoi(shown.substr(digits)) >= percent)
                act();
            else
                WhenImportReaches(window, percent, act);
        },
        Qt::QueuedConnection);
}

std::string ReportPathIn(const std::string& printed) {
    const std::string label = "导入报告: ";
    std::size_t at = printed.find(label);
    if (at == std::string::npos)
        return {};
    at += label.size();
    return printed.substr(at, printed.find('\n', at) - at);
}

}  // namespace

// A failed import leaves the old ledger as it was, removes what it made, and says so.
TEST_F(ImportRun, CommandLineFailureLeavesTheOldLedgerUntouched) {
    struct Case {
        const char* what;
        std::string bookContent;  // "" : no book at all
        int code;
    };
    const Case cases[] = {
        {"no book", "", kExitConnectionFailed},
        {"not a Jet file", "this is not an account book", kExitConnectionFailed},
        {"a book the workgroup file does not open", "@workgroup", kExitConnectionFailed},
    };
    for (const Case& c : cases) {
        std::string book = tree.Path("Old/broken.qv6");
        fs::remove(book);
        if (c.bookContent == "@workgroup") {
            book = WriteBook(legacybook::SynthesizeLegacyBook(8, 7));
            tree.Write("Old/Program/qv.mdw", "not a workgroup file");
        } else if (!c.bookContent.empty()) {
            tree.Write("Old/broken.qv6", c.bookContent);
        }
        tree.Write("Data/old.zrm", "an earlier ledger");

        CommandLineRun run = ImportFromCommandLine(book, tree.Path("Data/old.zrm"));

        EXPECT_EQ(run.code, c.code) << c.what << "\n" << run.err;
        EXPECT_EQ(tree.Read("Data/old.zrm"), "an earlier ledger") << c.what;
        EXPECT_NE(run.err.find("未保存新账簿；原有的 " + tree.Path("Data/old.zrm") + " 没有改动。"), std::string::npos)
            << c.what << "\n" << run.err;
        for (const char* left : {".partial", ".partial-wal", ".partial-shm", "-wal", "-shm"})
            EXPECT_FALSE(Exists(tree.Path("Data/old.zrm") + left)) << c.what << " " << left;
    }
}

// Journals a killed import left, planted from another database or planted as links,
// never reach the new ledger nor are written through; the ledger and the files written
// beside it are private to their owner whatever the umask and the template's mode.
TEST_F(ImportRun, StaleAndPlantedJournalsNeverReachTheNewLedger) {
    std::string book = WriteBook(legacybook::SynthesizeLegacyBook(8, 7));
    auto import = [&](const std::string& target) {
        CommandLineRun run = ImportFromCommandLine(book, target);
        EXPECT_EQ(run.code, kExitSuccess) << run.err;
        return run.out;
    };
    import(tree.Path("Data/clean.zrm"));
    const long long deals = CountRows(tree.Path("Data/clean.zrm"), "DEAL");
    ASSERT_GT(deals, 3);

    const std::string target = tree.Path("Data/old.zrm");
    const std::string foreignLog = ForeignWriteAheadLog(tree);
    ASSERT_FALSE(foreignLog.empty());
    tree.Write("Data/old.zrm", "an earlier ledger");
    tree.Write("Data/old.zrm.partial", "left by a killed import");
    tree.Write("Data/old.zrm.partial-wal", foreignLog);
    tree.Write("Data/old.zrm-wal", foreignLog);
    tree.Write("victim", "must stay");
    fs::create_symlink(tree.Path("victim"), target + "-shm");
    fs::create_symlink(tree.Path("victim"), target + ".partial-shm");
    ::chmod(tree.TemplateFile().c_str(), 0444);
    mode_t previousMask = ::umask(0);

    std::string printed = import(target);
    ::umask(previousMask);

    EXPECT_EQ(CountRows(target, "DEAL"), deals);
    EXPECT_EQ(tree.Read("victim"), "must stay");
    for (const char* left : {".partial", ".partial-wal", ".partial-shm", "-wal", "-shm", "-journal"})
        EXPECT_FALSE(Exists(target + left)) << left;
    EXPECT_EQ(ModeOf(target), 0600u);
    std::string report = ReportPathIn(printed);
    ASSERT_FALSE(report.empty()) << printed;
    EXPECT_EQ(ModeOf(report), 0600u);
    EXPECT_EQ(ModeOf(DetailLogPath), 0600u);
}

TEST_F(ImportRun, SecondImportIntoTheSameTargetIsRefusedAtOnce) {
    std::string book = WriteBook(legacybook::SynthesizeLegacyBook(8, 7));
    tree.Write("Data/old.zrm", "an earlier ledger");
    std::string failure;
    // The first import holds its partial file.
    std::unique_ptr<PartialLedger> first =
        PartialLedger::Create(tree.TemplateFile(), tree.Path("Data/old.zrm"), failure);
    ASSERT_TRUE(first) << failure;

    CommandLineRun run = ImportFromCommandLine(book, tree.Path("Data/old.zrm"));

    EXPECT_EQ(run.code, kExitStopped);
    EXPECT_EQ(run.err, "另一个导入正在生成新账簿 " + tree.Path("Data/old.zrm") + "，请等它结束后再试。\n");
    EXPECT_EQ(tree.Read("Data/old.zrm"), "an earlier ledger");
    EXPECT_EQ(tree.Read("Data/old.zrm.partial"), tree.Read("ZoVovur.dat")) << "the first import's file is left alone";
}

// Stopping, closing or SIGTERM in the middle of the window's import: the old ledger stays,
// nothing is left beside it, the report of what was read is written, and the window says so.
TEST_F(ImportRun, WindowStopCloseAndSigtermLeaveTheTargetUntouched) {
    std::string book = WriteBook(legacybook::SynthesizeLegacyBook(8, 7));
    const std::string target = tree.Path("Data/old.zrm");
    const std::string nothingSaved = "未保存新账簿；原有的 " + target + " 没有改动。";
    struct Case {
        const char* what;
        std::function<void(TfrmDataQv&)> during;  // done once the import is a third through
        std::deque<bool> confirms;                // after the overwrite question's yes
        bool closed;
        std::vector<std::string> shown;  // after the overwrite question
    };
    const Case cases[] = {
        {"取消 stops and the window stays", [](TfrmDataQv& w) { w.findChild<QPushButton*>("btnExit1")->click(); }, {},
         false, {"导入已取消。" + nothingSaved}},
        {"close box, answered OK", [](TfrmDataQv& w) { w.close(); }, {true}, true,
         {"正在导入。关闭窗口将停止导入，不保存新账簿（已有的文件不会改动）。\n确定要关闭吗?"}},
        {"SIGTERM", [](TfrmDataQv&) { ::raise(SIGTERM); }, {}, true, {}},
    };
    for (const Case& c : cases) {
        tree.Write("Data/old.zrm", "an earlier ledger");
        ScriptedPrompt prompt;
        prompt.confirmAnswers = {true};
        prompt.confirmAnswers.insert(prompt.confirmAnswers.end(), c.confirms.begin(), c.confirms.end());
        TfrmDataQv window(tree.ExeFile(), prompt, [](const std::string&) {});
        window.InitForm();
        window.show();
        Choose(window, book, target);
        WhenImportReaches(window, 33, [&] { c.during(window); });

        window.btnImportClick();

        std::vector<std::string> texts = prompt.Texts();
        ASSERT_FALSE(texts.empty()) << c.what;
        texts.erase(texts.begin());  // the overwrite question
        EXPECT_EQ(texts, c.shown) << c.what;
        EXPECT_EQ(window.isVisible(), !c.closed) << c.what;
        EXPECT_EQ(window.CurrentState(), TfrmDataQv::State::Stopped) << c.what;
        EXPECT_EQ(tree.Read("Data/old.zrm"), "an earlier ledger") << c.what;
        for (const char* left : {".partial", ".partial-wal", ".partial-shm", "-wal", "-shm"})
            EXPECT_FALSE(Exists(target + left)) << c.what << " " << left;
        // The report of what had been read, for each stopped import.
        std::size_t reports = 0;
        for (const auto& entry : fs::directory_iterator(tree.Path("Import/Logs")))
            reports += entry.path().extension() == ".txt";
        EXPECT_EQ(reports, static_cast<std::size_t>(&c - cases + 1)) << c.what;
        StopStorage();
        LoadVexdbFrom(std::string(QV_PRODUCT_DIR) + "/Bin/" + kVexdbFileName);
    }
}

TEST_F(ImportRun, WindowCloseAnsweredCancelLetsTheImportFinish) {
    std::string book = WriteBook(legacybook::SynthesizeLegacyBook(8, 7));
    const std::string target = tree.Path("Data/new.zrm");
    ScriptedPrompt prompt;
    prompt.confirmAnswers = {false};
    TfrmDataQv window(tree.ExeFile(), prompt, [](const std::string&) {});
    window.InitForm();
    window.show();
    Choose(window, book, target);
    QMetaObject::invokeMethod(&window, "close", Qt::QueuedConnection);

    window.btnImportClick();

    EXPECT_EQ(prompt.Texts().size(), 1u) << "the question, then nothing more";
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.CurrentState(), TfrmDataQv::State::Finished);
    EXPECT_GT(CountRows(target, "DEAL"), 0);
    EXPECT_FALSE(Exists(target + ".partial"));
}

TEST_F(ImportRun, WindowRefusesTheBookAsTarget) {
    std::string book = WriteBook(legacybook::SynthesizeLegacyBook(8, 7));
    const std::string before = tree.Read("Old/Data/book.qv6");
    fs::create_symlink(book, tree.Path("Data/book-link.zrm"));
    ScriptedPrompt prompt;
    prompt.confirmAnswers = {true};
    TfrmDataQv window(tree.ExeFile(), prompt, [](const std::string&) {});
    window.InitForm();
    Choose(window, book, tree.Path("Data/book-link.zrm"));

    window.btnImportClick();

    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_NE(prompt.Texts()[0].find(book), std::string::npos) << prompt.Texts()[0];
    EXPECT_NE(prompt.Texts()[0].find(tree.Path("Data/book-link.zrm")), std::string::npos) << prompt.Texts()[0];
    EXPECT_EQ(window.CurrentState(), TfrmDataQv::State::Choosing);
    EXPECT_EQ(tree.Read("Old/Data/book.qv6"), before);
}

// Logs with nowhere to go (neither beside the program nor in the user's state folder):
// the import still succeeds and is put in place, with a warning after it.
TEST_F(ImportRun, LogsWithNowhereToGoAreAWarningAfterSuccess) {
    std::string book = WriteBook(legacybook::SynthesizeLegacyBook(8, 7));
    tree.Write("Import/Logs", "a file where the log folder would go");
    tree.Write("not-a-folder", "");
    ScopedEnvironment environment({{"XDG_STATE_HOME", tree.Path("not-a-folder/state")}});

    CommandLineRun run = ImportFromCommandLine(book, tree.Path("Data/cli.zrm"));

    EXPECT_EQ(run.code, kExitSuccess) << run.err;
    EXPECT_NE(run.out.find(kMsgImportSucceeded), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("警告：导入详情未能保存: 无法创建日志文件夹"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("警告：导入报告未能保存: 无法创建日志文件夹"), std::string::npos) << run.err;
    EXPECT_GT(CountRows(tree.Path("Data/cli.zrm"), "DEAL"), 0);

    ScriptedPrompt prompt;
    TfrmDataQv window(tree.ExeFile(), prompt, [](const std::string&) {});
    window.InitForm();
    Choose(window, book, tree.Path("Data/window.zrm"));

    window.btnImportClick();

    EXPECT_EQ(window.CurrentState(), TfrmDataQv::State::Finished);
    EXPECT_EQ(window.findChild<QLabel*>("lblProc")->text().toStdString(), kMsgImportSucceeded);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0].rfind("新账簿已保存，但导入详情或导入报告未能保存：\n无法创建日志文件夹", 0), 0u)
        << prompt.Texts()[0];
    EXPECT_GT(CountRows(tree.Path("Data/window.zrm"), "DEAL"), 0);
}
