#include "app/main_window.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <QLabel>
#include <QImageReader>
#include <QMovie>
#include <QPushButton>
#include <QStackedWidget>
#include <filesystem>
#include <regex>

#include "app/import_steps.h"
#include "app/path_label.h"
#include "app_test_support.h"

namespace fs = std::filesystem;

namespace {

// A window over a temporary product tree, with a scripted prompt and a recording opener.
// The registry file is pointed at the tree, so the old installation is not found unless
// a test writes one.
struct WindowUnderTest {
    // Runs before the window exists: the application, and the registry pointed at the tree.
    struct Setup {
        explicit Setup(const ProductTree& tree) {
            EnsureApplication();
            ::setenv("QV_REGISTRY_FILE", tree.Path("system.reg").c_str(), 1);
        }
    };

    WindowUnderTest() { window.InitForm(); }

    PathLabel* Path(const char* name) { return window.findChild<PathLabel*>(name); }
    QLabel* Label(const char* name) { return window.findChild<QLabel*>(name); }
    QPushButton* Button(const char* name) { return window.findChild<QPushButton*>(name); }

    void Choose(const std::string& program, const std::string& book, const std::string& target) {
        Path("edtExe")->SetPath(QString::fromStdString(program));
        Path("edtFile")->SetPath(QString::fromStdString(book));
        Path("edtMoney")->SetPath(QString::fromStdString(target));
    }

    ProductTree tree;
    Setup setup{tree};
    ScriptedPrompt prompt;
    std::vector<std::string> opened;
    TfrmDataQv window{tree.ExeFile(), prompt, [this](const std::string& path) { opened.push_back(path); }};
};

std::string Text(QLabel* label) { return label->text().toStdString(); }

}  // namespace

TEST(MainWindow, ImportChecksStopInOrderWithTheirMessages) {
    struct Case {
        const char* what;
        std::string program;  // relative to the tree; "" stays empty
        std::string book;
        std::string target;
        bool targetExists;
        bool removeTemplate;
        std::vector<std::string> expected;  // "@question" stands for the overwrite question
        const char* focus;
    };
    const Case cases[] = {
        {"book of blanks only", "Old/Program/Qelvar6.exe", "  \t ", "Data/new.zrm", false, false,
         {"请先选择数据库文件"}, "btnFile"},
        {"no workgroup file beside the program", "Import/Qelvar6.exe", "old.qv6", "Data/new.zrm", false, false,
         {"Qelvar主程序目录有误，请重新选择"}, "btnExe"},
        {"no program chosen", "", "old.qv6", "Data/new.zrm", false, false,
         {"Qelvar主程序目录有误，请重新选择"}, "btnExe"},
        {"only the program's folder counts; no target", "Old/Program/other.txt", "old.qv6", "", false, false,
         {"请先选择导入后的数据库文件路径"}, "btnMoney"},
        {"overwrite refused", "Old/Program/Qelvar6.exe", "old.qv6", "Data/old.zrm", true, false,
         {"@question", "请重新先选择导入后的数据库文件路径"}, nullptr},
        {"template missing: nothing deleted, nothing asked", "Old/Program/Qelvar6.exe", "old.qv6", "Data/old.zrm",
         true, true, {"没有找到账簿模板文件:@template"}, nullptr},
    };
    for (const Case& c : cases) {
        WindowUnderTest w;
        w.window.show();
        std::string target = c.target.empty() ? "" : w.tree.Path(c.target);
        if (c.targetExists)
            w.tree.Write(c.target, "old ledger");
        if (c.removeTemplate)
            fs::remove(w.tree.TemplateFile());
        w.prompt.confirmAnswers = {false};
        w.Choose(c.program.empty() ? "" : w.tree.Path(c.program), c.book, target);

        w.Button("btnImport")->click();

        std::vector<std::string> expected;
        for (std::string text : c.expected) {
            if (text == "@question")
                text = "文件 " + target + " 已经存在，是否覆盖?";
            if (auto at = text.find("@template"); at != std::string::npos)
                text.replace(at, 9, TemplateFileOf(w.tree.AppPath()));
            expected.push_back(text);
        }
        EXPECT_EQ(w.prompt.Texts(), expected) << c.what;
        if (c.focus) {
            QWidget* focused = w.window.focusWidget();
            EXPECT_EQ(focused ? focused->objectName().toStdString() : "", c.focus) << c.what;
        }
        EXPECT_EQ(w.window.CurrentState(), TfrmDataQv::State::Choosing) << c.what;
        EXPECT_TRUE(w.Button("btnImport")->isVisible()) << c.what;
        EXPECT_EQ(w.window.findChild<QStackedWidget*>("pcImp")->currentIndex(), 0) << c.what;
        if (c.targetExists) {
            EXPECT_EQ(w.tree.Read(c.target), "old ledger") << c.what;
        } else if (!target.empty()) {
            EXPECT_FALSE(fs::exists(target)) << c.what;
        }
    }
}

TEST(MainWindow, PercentageOfEightStepsThenSuccess) {
    WindowUnderTest w;
    QLabel* label = w.Label("lblProc");
    EXPECT_EQ(Text(label), "正在导入：");

    w.window.OnImportProgress(8);
    std::vector<std::string> shown;
    for (int step = 0; step < 8; ++step) {
        w.window.OnImportProgress(0);
        shown.push_back(Text(label));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"正在导入:  12%", "正在导入:  25%", "正在导入:  38%", "正在导入:  50%",
                                               "正在导入:  62%", "正在导入:  75%", "正在导入:  88%",
                                               "正在导入:  100%"}));

    w.window.OnImportProgress(-1);
    EXPECT_EQ(Text(label), "恭喜您!导入账簿成功!");
    EXPECT_EQ(label->x(), 100);
    EXPECT_EQ(w.Button("btnExit1")->text().toStdString(), "关闭");
    EXPECT_EQ(w.window.CurrentState(), TfrmDataQv::State::Finished);
}

TEST(MainWindow, EmptyBookAnnouncesNothingAndStillShowsSensibleProgress) {
    WindowUnderTest w;
    // An empty old book announces a total of 0, which arrives like a step.
    w.window.OnImportProgress(0);
    EXPECT_EQ(Text(w.Label("lblProc")), "正在导入:  100%");
    w.window.OnImportProgress(-1);
    EXPECT_EQ(Text(w.Label("lblProc")), "恭喜您!导入账簿成功!");
}

TEST(MainWindow, DetailLogCheckBoxOpensASavedLogAtOnce) {
    WindowUnderTest w;
    auto* box = w.window.findChild<QCheckBox*>("cbShowDeail");
    DetailLogPath.clear();
    box->click();
    EXPECT_TRUE(ShowDetailLog);
    EXPECT_TRUE(w.opened.empty()) << "no log saved yet: nothing to open";
    box->click();
    EXPECT_FALSE(ShowDetailLog);

    DetailLogPath = w.tree.Path("Import/Logs/detail.txt");
    box->click();
    EXPECT_EQ(w.opened, std::vector<std::string>{DetailLogPath});
    box->click();
    EXPECT_EQ(w.opened.size(), 1u) << "unchecking opens nothing";
    DetailLogPath.clear();
    ShowDetailLog = false;
}

TEST(MainWindow, DefaultsFromTheRegistryAndTheClock) {
    {
        WindowUnderTest w;
        EXPECT_EQ(w.Path("edtExe")->Path().toStdString(), "");
        EXPECT_EQ(w.Path("edtFile")->Path().toStdString(), "");
        std::regex target(std::regex_replace(w.tree.AppPath(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                          R"(/\.\./Data/\d{14}\.zrm)");
        EXPECT_TRUE(std::regex_match(w.Path("edtMoney")->Path().toStdString(), target))
            << w.Path("edtMoney")->Path().toStdString();
    }
    {
        WindowUnderTest w;
        fs::create_directories(w.tree.root / "drive_c" / "Qelvar6");
        fs::create_directories(w.tree.root / "dosdevices");
        fs::create_directory_symlink("../drive_c", w.tree.root / "dosdevices" / "c:");
        w.tree.Write("system.reg",
                     "WINE REGISTRY Version 2\n"
                     "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\QELVAR6_is1] 1\n"
                     "\"InstallLocation\"=\"C:\\\\Qelvar6\\\\\"\n");
        w.window.InitForm();
        std::string folder = fs::canonical(w.tree.root / "drive_c").string() + "/Qelvar6/";
        EXPECT_EQ(w.Path("edtExe")->Path().toStdString(), folder + "Program/Qelvar6.exe");

        w.prompt.fileAnswers = {std::nullopt};
        w.window.btnFileClick();
        ASSERT_EQ(w.prompt.requests.size(), 1u);
        EXPECT_EQ(w.prompt.requests[0].folder, folder + "Data");
    }
}

TEST(MainWindow, ChoosingFilesChecksThatTheyExist) {
    WindowUnderTest w;
    const std::string before = w.Path("edtMoney")->Path().toStdString();

    w.prompt.fileAnswers = {w.tree.Path("Old/Program/missing.exe"), w.tree.OldProgram()};
    w.window.btnExeClick();
    EXPECT_EQ(w.Path("edtExe")->Path().toStdString(), "");
    w.window.btnExeClick();
    EXPECT_EQ(w.Path("edtExe")->Path().toStdString(), w.tree.OldProgram());

    w.prompt.fileAnswers = {std::nullopt, w.tree.Path("missing.qv6")};
    w.window.btnFileClick();
    w.window.btnFileClick();
    EXPECT_EQ(w.Path("edtFile")->Path().toStdString(), "");

    w.prompt.fileAnswers = {w.tree.Path("Data/any name.zrm")};
    w.window.btnMoneyClick();
    EXPECT_EQ(w.Path("edtMoney")->Path().toStdString(), w.tree.Path("Data/any name.zrm"));

    EXPECT_EQ(w.prompt.Texts(), (std::vector<std::string>{"程序文件不存在", "数据库文件不存在"}));
    ASSERT_EQ(w.prompt.requests.size(), 5u);
    EXPECT_EQ(w.prompt.requests[0].title, "找到Qelvar程序文件");
    EXPECT_EQ(w.prompt.requests[0].filter, "数据库文件(*.exe)|*.exe");
    EXPECT_EQ(w.prompt.requests[1].fileName, "") << "a refused choice leaves the display as it was";
    EXPECT_EQ(w.prompt.requests[2].title, "打开Qelvar数据库文件");
    EXPECT_EQ(w.prompt.requests[2].folder, w.tree.AppPath()) << "no old installation: the program's folder";
    EXPECT_EQ(w.prompt.requests[2].filter, "Qelvar6数据库文件(*.qv6)|*.qv6|所有文件|*.*");
    EXPECT_EQ(w.prompt.requests[4].filter, "数据库文件(*.zrm)|*.zrm");
    EXPECT_EQ(w.prompt.requests[4].fileName, before);
}

TEST(MainWindow, TooltipShowsTheWholePath) {
    WindowUnderTest w;
    const std::string longPath = w.tree.Path("a/very/long/folder/name/that/cannot/fit/in/the/display/old.qv6");
    w.Path("edtFile")->SetPath(QString::fromStdString(longPath));
    EXPECT_NE(w.Path("edtFile")->text().toStdString(), longPath) << "cut with an ellipsis";
    w.window.edtExeMouseEnter(w.Path("edtFile"));
    EXPECT_EQ(w.Path("edtFile")->toolTip().toStdString(), longPath);
}

TEST(MainWindow, BusyPictureIsAnAnimationOfItsSize) {
    WindowUnderTest w;
    QLabel* picture = w.Label("imgSynProcess");
    ASSERT_NE(picture->movie(), nullptr);
    EXPECT_TRUE(picture->movie()->isValid());
    EXPECT_EQ(picture->geometry(), QRect(7, 49, 300, 80));
    EXPECT_FALSE(picture->isVisibleTo(&w.window));

    QImageReader frames(picture->movie()->fileName());
    int decoded = 0;
    while (frames.canRead()) {
        QImage frame = frames.read();
        ASSERT_FALSE(frame.isNull()) << "frame " << decoded << ": " << frames.errorString().toStdString();
        EXPECT_EQ(frame.size(), QSize(300, 80));
        ++decoded;
    }
    EXPECT_GT(decoded, 1);
}

// A question asked before something is lost keeps what is there unless the user says
// otherwise: Enter answers 取消 (Cancel).
TEST(MainWindow, QuestionsDefaultToCancel) {
    EnsureApplication();
    WidgetPrompt prompt;
    bool cancelIsDefault = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        cancelIsDefault = box->defaultButton() == box->button(QMessageBox::Cancel);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
    });
    // Should the box not close, nothing is answered and the test fails instead of hanging.
    QTimer::singleShot(5000, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->done(QMessageBox::Ok);
    });

    EXPECT_FALSE(prompt.ConfirmOkCancel("文件 /h/a.zrm 已经存在，是否覆盖?"));
    EXPECT_TRUE(cancelIsDefault);
}
