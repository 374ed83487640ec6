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
#include <filesystem>
#include <sstream>

#include "app/command_line.h"
#include "app/import_steps.h"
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
    EXPECT_EQ(window.findChild<QLabel*>("lblProc")->text().toStdString().rfind("导入已取消。", 0), 0u);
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
}

TEST_F(ImportRun, WindowShowsTheConnectionFailure) {
    ScriptedPrompt prompt;
    TfrmDataQv window(tree.ExeFile(), prompt, [](const std::string&) {});
    window.InitForm();
    window.findChild<PathLabel*>("edtExe")->SetPath(QString::fromStdString(tree.OldProgram()));
    window.findChild<PathLabel*>("edtFile")->SetPath(QString::fromStdString(tree.Path("Old/none.qv6")));
    window.findChild<PathLabel*>("edtMoney")->SetPath(QString::fromStdString(tree.Path("Data/new.zrm")));

    window.btnImportClick();

    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"没有找到文件:" + tree.Path("Old/none.qv6")});
    EXPECT_EQ(window.CurrentState(), TfrmDataQv::State::Failed);
    EXPECT_EQ(window.findChild<QLabel*>("lblProc")->text().toStdString(),
              "导入未完成: 没有找到文件:" + tree.Path("Old/none.qv6") + "\n您可以重新选择路径后再次导入。");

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
        std::istringstream in;
        std::ostringstream out, err;
        Terminal terminal{in, out, err, false, false};
        int code = RunCommandLine({"--exe", tree.OldProgram(), "--book", book, "--out", tree.Path("Data/e.zrm"), "--yes"},
                                  tree.ExeFile(), terminal);
        EXPECT_EQ(code, c.code) << c.what << "\n" << err.str();
        EXPECT_NE((out.str() + err.str()).find(c.text), std::string::npos) << c.what << "\n" << out.str() << err.str();
    }
}
