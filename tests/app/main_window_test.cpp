/*
 * Drives the import window TfrmDataQv through WindowUnderTest, which builds a temporary product
 * tree, points the registry file at it and only then constructs the window and runs InitForm.
 * Tests either click buttons or call the window's slot methods directly. The window's questions
 * and file dialogs go to a ScriptedPrompt: answers are queued beforehand in confirmAnswers,
 * fileAnswers and itemAnswers, and what was shown is read back from Texts(), requests and choices.
 * Some tests change process-wide state (the environment, DetailLogPath, ShowDetailLog, the
 * application palette, the default locale), and most of them set it back afterwards.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMovie>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <regex>

#include "app/import_steps.h"
#include "app/path_label.h"
#include "app/qt_translations.h"
#include "app_test_support.h"

namespace fs = std::filesystem;

namespace {

// A window over a temporary product tree, with a scripted prompt and a recording opener.
// The registry file is pointed at the tree, so the old installation is not found unless
// a test writes one.
struct WindowUnderTest {
    // Runs before the window exists: the application, and the registry pointed at the tree.
    struct Setup {
        // Runs as a member initializer. Members are built in declaration order and `setup` comes
        // before `window`, so the application exists and QV_REGISTRY_FILE is set before the
        // window's constructor runs.
        explicit Setup(const ProductTree& tree) {
            EnsureApplication();
            ::setenv("QV_REGISTRY_FILE", tree.Path("system.reg").c_str(), 1);
        }
    };

    // By the time this body runs every member is built, so InitForm reads the registry file that
    // Setup chose. That file does not exist unless a test writes it.
    WindowUnderTest() { window.InitForm(); }

    // findChild returns nullptr when no child has that name and type, and the helpers do not check
    // for it.
    PathLabel* Path(const char* name) { return window.findChild<PathLabel*>(name); }
    QLabel* Label(const char* name) { return window.findChild<QLabel*>(name); }
    QPushButton* Button(const char* name) { return window.findChild<QPushButton*>(name); }

    // Sets the three path displays directly, bypassing the file dialogs and their existence
    // checks.
    void Choose(const std::string& program, const std::string& book, const std::string& target) {
        Path("edtExe")->SetPath(QString::fromStdString(program));
        Path("edtFile")->SetPath(QString::fromStdString(book));
        Path("edtMoney")->SetPath(QString::fromStdString(target));
    }

    ProductTree tree;
    Setup setup{tree};
    ScriptedPrompt prompt;
    std::vector<std::string> opened;
    // The opener captures `this` and records each path instead of opening it.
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
        // "@template" stands for the template path and is replaced in the loop below.
        std::vector<std::string> expected;  // "@question" stands for the overwrite question
        const char* focus;
    };
    const Case cases[] = {
        {"book of blanks only", "Old/Program/Qelvar6.exe", "  \t ", "Data/new.zrm", false, false,
         {"请先选择数据库文件"}, "btnFile"},
        {"no workgroup file beside the program", "Import/Qelvar6.exe", "old.qv6", "Data/new.zrm", false, false,
         {kMsgBadProgramFolder}, "btnExe"},
        {"no program chosen", "", "old.qv6", "Data/new.zrm", false, false,
         {kMsgBadProgramFolder}, "btnExe"},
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
        // An empty target stays "", which gives the "no target" case.
        std::string target = c.target.empty() ? "" : w.tree.Path(c.target);
        if (c.targetExists)
            w.tree.Write(c.target, "old ledger");
        if (c.removeTemplate)
            fs::remove(w.tree.TemplateFile());
        // Any overwrite question is answered Cancel.
        w.prompt.confirmAnswers = {false};
        w.Choose(c.program.empty() ? "" : w.tree.Path(c.program), c.book, target);

        w.Button("btnImport")->click();

        std::vector<std::string> expected;
        for (std::string text : c.expected) {
            if (text == "@question")
                text = "文件 " + target + " 已经存在，是否覆盖?";
            // 9 is the length of "@template".
            if (auto at = text.find("@template"); at != std::string::npos)
                text.replace(at, 9, TemplateFileOf(w.tree.AppPath()));
            expected.push_back(text);
        }
        EXPECT_EQ(w.prompt.Texts(), expected) << c.what;
        if (c.focus) {
            QWidget* focused = w.window.focusWidget();
            EXPECT_EQ(focused ? focused->objectName().toStdString() : "", c.focus) << c.what;
        }
        // After every failed check the window stays on the choosing page (index 0) with the import
        // button visible, and the target file is untouched.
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

    // A first call with 8 announces the total. Each later 0 counts one step: 1/8 = 12.5 shows 12
    // and 3/8 = 37.5 shows 38, as RoundedPercent rounds halves to even.
    w.window.OnImportProgress(8);
    std::vector<std::string> shown;
    for (int step = 0; step < 8; ++step) {
        w.window.OnImportProgress(0);
        shown.push_back(Text(label));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"正在导入:  12%", "正在导入:  25%", "正在导入:  38%", "正在导入:  50%",
                                               "正在导入:  62%", "正在导入:  75%", "正在导入:  88%",
                                               "正在导入:  100%"}));

    // -1 reports success: the text changes, the label moves and the exit button reads 关闭.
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
    // DetailLogPath is global; clearing it keeps a log from an earlier test from being opened.
    DetailLogPath.clear();
    box->click();
    EXPECT_TRUE(ShowDetailLog);
    EXPECT_TRUE(w.opened.empty()) << "no log saved yet: nothing to open";
    box->click();
    EXPECT_FALSE(ShowDetailLog);

    DetailLogPath = w.tree.Path("Import/Logs/detail.txt");
    box->click();
    // Checking the box with a saved log opens it at once.
    EXPECT_EQ(w.opened, std::vector<std::string>{DetailLogPath});
    box->click();
    EXPECT_EQ(w.opened.size(), 1u) << "unchecking opens nothing";
    // Puts the globals back for later tests.
    DetailLogPath.clear();
    ShowDetailLog = false;
}

TEST(MainWindow, DefaultsFromTheRegistryAndTheClock) {
    {
        WindowUnderTest w;
        EXPECT_EQ(w.Path("edtExe")->Path().toStdString(), "");
        EXPECT_EQ(w.Path("edtFile")->Path().toStdString(), "");
        // Shown without the "Import/.." detour.
        const std::string root = fs::weakly_canonical(w.tree.root).string();
        // regex_replace puts a backslash before every regex metacharacter, so the root matches
        // literally. \d{14} is the timestamp name, for example 20100101025005.
        std::regex target(std::regex_replace(root, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                          R"(/Data/\d{14}\.zrm)");
        EXPECT_TRUE(std::regex_match(w.Path("edtMoney")->Path().toStdString(), target))
            << w.Path("edtMoney")->Path().toStdString();
    }
    {
        WindowUnderTest w;
        fs::create_directories(w.tree.root / "drive_c" / "Qelvar6");
        fs::create_directories(w.tree.root / "dosdevices");
        fs::create_directory_symlink("../drive_c", w.tree.root / "dosdevices" / "c:");
        // "\\\\" in the C++ source writes two backslashes into the file, as the registry format
        // escapes them.
        w.tree.Write("system.reg",
                     "WINE REGISTRY Version 2\n"
                     "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\QELVAR6_is1] 1\n"
                     "\"InstallLocation\"=\"C:\\\\Qelvar6\\\\\"\n");
        // Called again so that the window reads the registry file written just now.
        w.window.InitForm();
        std::string folder = fs::canonical(w.tree.root / "drive_c").string() + "/Qelvar6/";
        EXPECT_EQ(w.Path("edtExe")->Path().toStdString(), folder + "Program/Qelvar6.exe");
        EXPECT_EQ(w.Label("lblFound")->toolTip().toStdString(), "已找到Qelvar旧版安装: " + folder);

        // nullopt means the dialog is cancelled. Only the request itself is checked: the book
        // dialog starts in the installation's Data folder.
        w.prompt.fileAnswers = {std::nullopt};
        w.window.btnFileClick();
        ASSERT_EQ(w.prompt.requests.size(), 1u);
        EXPECT_EQ(w.prompt.requests[0].folder, folder + "Data");
    }
}

// Two prefixes under the user's home, each with an installation: the window says so and
// lets the user pick one, or go to the file dialog.
TEST(MainWindow, SeveralOldInstallationsAreOfferedToChooseFrom) {
    WindowUnderTest w;
    std::vector<std::string> folders;
    for (const char* prefix : {"home/.wine", "home/.deepinwine/Deepin-Qelvar"}) {
        fs::create_directories(w.tree.root / prefix / "drive_c" / "Qelvar6");
        w.tree.Write(std::string(prefix) + "/system.reg",
                     "WINE REGISTRY Version 2\n"
                     "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\QELVAR6_is1] 1\n"
                     "\"InstallLocation\"=\"C:\\\\Qelvar6\\\\\"\n");
        folders.push_back(fs::canonical(w.tree.root / prefix / "drive_c").string() + "/Qelvar6/");
    }
    ::unsetenv("QV_REGISTRY_FILE");
    ::unsetenv("WINEPREFIX");
    {
        ScopedEnvironment home({{"HOME", w.tree.Path("home")}});
        w.window.InitForm();
    }

    // When several installations are found, the first one is the default.
    EXPECT_EQ(w.Path("edtExe")->Path().toStdString(), folders[0] + "Program/Qelvar6.exe");
    EXPECT_NE(Text(w.Label("lblFound")).find("找到 2 处"), std::string::npos) << Text(w.Label("lblFound"));

    // The first click picks list index 1, the second installation. The second click picks index 2,
    // the third entry ("其他位置…" in the list at choices[0]), and the dialog it opens is cancelled.
    w.prompt.itemAnswers = {1, 2};
    w.prompt.fileAnswers = {std::nullopt};
    w.window.btnExeClick();  // the second installation
    EXPECT_EQ(w.Path("edtExe")->Path().toStdString(), folders[1] + "Program/Qelvar6.exe");
    EXPECT_TRUE(w.prompt.requests.empty()) << "chosen from the list: no file dialog";
    w.window.btnExeClick();  // somewhere else: the file dialog, starting in the chosen one
    ASSERT_EQ(w.prompt.requests.size(), 1u);
    // The file dialog opens in the Program folder of the installation chosen earlier.
    EXPECT_EQ(w.prompt.requests[0].folder, folders[1] + "Program");
    ASSERT_EQ(w.prompt.choices.size(), 2u);
    EXPECT_EQ(w.prompt.choices[0], (std::vector<std::string>{folders[0], folders[1], "其他位置…"}));
}

TEST(MainWindow, ChoosingFilesChecksThatTheyExist) {
    WindowUnderTest w;
    const std::string before = w.Path("edtMoney")->Path().toStdString();

    // The missing file is refused with a message and the display stays empty; the next answer is
    // accepted.
    w.prompt.fileAnswers = {w.tree.Path("Old/Program/missing.exe"), w.tree.OldProgram()};
    w.window.btnExeClick();
    EXPECT_EQ(w.Path("edtExe")->Path().toStdString(), "");
    w.window.btnExeClick();
    EXPECT_EQ(w.Path("edtExe")->Path().toStdString(), w.tree.OldProgram());

    // A cancelled dialog shows no message; the missing book shows 数据库文件不存在.
    w.prompt.fileAnswers = {std::nullopt, w.tree.Path("missing.qv6")};
    w.window.btnFileClick();
    w.window.btnFileClick();
    EXPECT_EQ(w.Path("edtFile")->Path().toStdString(), "");

    // A save target need not exist. It is shown normalized by weakly_canonical, with the "../Data"
    // removed.
    w.prompt.fileAnswers = {w.tree.Path("Data/../Data/any name.zrm")};
    w.window.btnMoneyClick();
    EXPECT_EQ(w.Path("edtMoney")->Path().toStdString(),
              fs::weakly_canonical(w.tree.Path("Data/any name.zrm")).string());

    EXPECT_EQ(w.prompt.Texts(), (std::vector<std::string>{"程序文件不存在", "数据库文件不存在"}));
    // Five dialogs were opened: two for the program, two for the book and one for the target.
    ASSERT_EQ(w.prompt.requests.size(), 5u);
    const std::string home = QDir::homePath().toStdString();
    const OpenFileRequest& program = w.prompt.requests[0];
    EXPECT_EQ(program.title, "选择Qelvar主程序");
    EXPECT_EQ(DialogFilterFromPairs(program.filter), "Qelvar主程序 (Qelvar6.exe);;程序文件 (*.exe)");
    EXPECT_EQ(program.folder, home) << "no old installation: the user's home, not the program's folder";
    EXPECT_FALSE(program.save);
    // The second program dialog was given the display's value, which stayed empty after the
    // refusal.
    EXPECT_EQ(w.prompt.requests[1].fileName, "") << "a refused choice leaves the display as it was";
    const OpenFileRequest& book = w.prompt.requests[2];
    EXPECT_EQ(book.title, "选择Qelvar账簿");
    EXPECT_EQ(book.folder, home);
    EXPECT_EQ(DialogFilterFromPairs(book.filter), "Qelvar账簿 (*.qv6);;所有文件 (*)");
    const OpenFileRequest& target = w.prompt.requests[4];
    EXPECT_EQ(target.title, "保存新账簿");
    EXPECT_TRUE(target.save);
    EXPECT_EQ(DialogFilterFromPairs(target.filter), "新账簿 (*.zrm)");
    // The save dialog is given the default target that was shown before.
    EXPECT_EQ(target.fileName, before);
}

// A long path is cut in the middle: its start and its file name stay readable, so the
// program and the book lines differ; the tooltip holds it whole.
TEST(MainWindow, LongPathsAreCutInTheMiddleWithTheWholePathAsTooltip) {
    WindowUnderTest w;
    const std::string longPath = w.tree.Path("a/very/long/folder/name/that/cannot/fit/in/the/display/old.qv6");
    w.Path("edtFile")->SetPath(QString::fromStdString(longPath));
    const QString shown = w.Path("edtFile")->text();
    EXPECT_NE(shown.toStdString(), longPath);
    // U+2026 is the horizontal ellipsis that marks the cut.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    // The cut keeps the start of the path, at least its first four characters, and ends with the
    // file name.
    EXPECT_TRUE(shown.startsWith(QString::fromStdString(longPath.substr(0, 4)))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("old.qv6")) << shown.toStdString();
    EXPECT_LE(w.Path("edtFile")->fontMetrics().horizontalAdvance(shown), w.Path("edtFile")->width());
    EXPECT_EQ(w.Path("edtFile")->toolTip().toStdString(), longPath);
    // Hovering must not replace the tooltip with the shortened text.
    w.window.edtExeMouseEnter(w.Path("edtFile"));
    EXPECT_EQ(w.Path("edtFile")->toolTip().toStdString(), longPath);
}

// The window paints its own white page, so its text must be dark whatever the theme; the
// progress text must stand out from the page as well.
TEST(MainWindow, TextStaysReadableUnderADarkTheme) {
    // The dark palette is set before the window is built, so the window starts under it.
    EnsureApplication();
    const QPalette previous = QApplication::palette();
    QPalette dark = previous;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    QApplication::setPalette(dark);
    {
        WindowUnderTest w;
        // Computes the WCAG contrast ratio from each colour's relative luminance. It runs from 1
        // for equal colours to 21 for black on white: (1 + 0.05) / (0 + 0.05). The threshold 4.5
        // is WCAG's minimum for normal text.
        auto contrast = [](QColor a, QColor b) {
            auto luminance = [](QColor c) {
                auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
                return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
            };
            double la = luminance(a), lb = luminance(b);
            return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
        };
        const QColor page = w.window.palette().color(QPalette::Window);
        for (const char* name : {"cxLabel3", "Label1", "Label4", "lblProc", "edtExe"}) {
            QWidget* label = w.window.findChild<QWidget*>(name);
            ASSERT_NE(label, nullptr) << name;
            EXPECT_GE(contrast(label->palette().color(QPalette::WindowText), page), 4.5) << name;
        }
    }
    // Restores the application palette for later tests.
    QApplication::setPalette(previous);
}

TEST(MainWindow, BusyPictureIsAnAnimationOfItsSize) {
    WindowUnderTest w;
    QLabel* picture = w.Label("imgSynProcess");
    ASSERT_NE(picture->movie(), nullptr);
    EXPECT_TRUE(picture->movie()->isValid());
    // The picture sits at a fixed place and size and stays hidden until an import runs.
    EXPECT_EQ(picture->geometry(), QRect(7, 49, 300, 80));
    EXPECT_FALSE(picture->isVisibleTo(&w.window));

    // Reads the animation's file frame by frame apart from QMovie, so each frame must decode and
    // match the label's 300×80 size; more than one frame makes it an animation.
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
    // A zero-delay timer fires once the message box's own event loop is running. It records
    // whether Cancel is the default button and then presses Enter.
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

    // Enter on a box whose default is Cancel makes ConfirmOkCancel return false.
    EXPECT_FALSE(prompt.ConfirmOkCancel("文件 /h/a.zrm 已经存在，是否覆盖?"));
    EXPECT_TRUE(cancelIsDefault);
}

// Qt's own buttons and dialogs speak the user's language when its translations are
// installed (they are, with the program's packages).
TEST(MainWindow, QtsOwnTextsFollowTheUsersLanguage) {
    EnsureApplication();
    // The default locale is set first, so the translations are chosen for Chinese (China).
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Fails when the Qt translation files are not installed.
    ASSERT_TRUE(LoadQtTranslations(*QCoreApplication::instance())) << "qt6-translations-l10n is not installed";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "取消");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:").toStdString(), "查找范围：");
}
