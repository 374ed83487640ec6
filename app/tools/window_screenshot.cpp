// Takes the documentation's pictures of the import window on a real X server, with the
// window manager's frame, in four states: the paths chosen, an import running, the
// import finished, an import stopped.
//
//   qv_window_screenshot [--dark] OUT_PREFIX PROGRAM EXE BOOK TARGET
//
// writes OUT_PREFIX-chosen.png, -running.png, -finished.png and -stopped.png. PROGRAM is
// a QelvarImport of a staged product tree (whose Bin/ and template are used), EXE the
// old main program with qv.mdw beside it, BOOK an old book large enough for the running
// picture to catch the import under way, TARGET the new ledger (replaced). --dark shows
// the window under a dark desktop palette. Run it under Xvfb with a window manager, for
// example:
//
//   Xvfb :7 -screen 0 1024x600x24 & DISPLAY=:7 openbox &
//   DISPLAY=:7 LANG=zh_CN.UTF-8 qv_window_screenshot docs/import-window ...
#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>
#include <deque>
#include <iostream>
#include <string>

#include "app/main_window.h"
#include "app/prompt.h"
#include "app/qt_translations.h"
#include "common/word_split.h"
#include "storage/vexdb_binding.h"

namespace {

// Answers the file dialogs with prepared paths and every question with OK; the rest
// goes to standard error.
class ScriptedPrompt : public Prompt {
public:
    explicit ScriptedPrompt(std::deque<std::string> files) : files_(std::move(files)) {}
    void ShowMessage(const std::string& text) override { std::cerr << text << '\n'; }
    void ShowInformation(const std::string&, const std::string& text) override { std::cerr << text << '\n'; }
    void ShowError(const std::string& text) override { std::cerr << text << '\n'; }
    bool ConfirmOkCancel(const std::string&) override { return true; }
    std::optional<std::string> OpenFile(const OpenFileRequest&) override {
        if (files_.empty())
            return std::nullopt;
        std::string next = files_.front();
        files_.pop_front();
        return next;
    }

private:
    std::deque<std::string> files_;
};

// Lets the window manager frame and the server paint the window.
void Settle() {
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(30);
    }
}

// The window as the screen shows it, with the window manager's frame.
bool Shoot(QWidget& window, const std::string& path) {
    Settle();
    const QRect frame = window.frameGeometry();
    QPixmap picture = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (picture.save(QString::fromStdString(path), "PNG"))
        return true;
    std::cerr << "cannot write " << path << '\n';
    return false;
}

void UseDarkPalette() {
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QPalette dark;
    const QColor base(0x2b, 0x2b, 0x2b), text(0xe8, 0xe8, 0xe8);
    dark.setColor(QPalette::Window, base);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x3c));
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    QApplication::setPalette(dark);
}

struct Paths {
    std::string prefix, program, exe, book, target;
};

// One window through one import; with `stop`, 取消 is pressed while it runs.
bool ImportAndShoot(const Paths& paths, bool stop) {
    ScriptedPrompt prompt({paths.exe, paths.book, paths.target});
    TfrmDataQv window(paths.program, prompt, [](const std::string&) {});
    window.InitForm();
    window.show();
    window.btnExeClick();
    window.btnFileClick();
    window.btnMoneyClick();
    bool ok = stop || Shoot(window, paths.prefix + "-chosen.png");
    // Acts once the progress shows a third of the import done.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &window, [&] {
        const QString progress = window.findChild<QLabel*>("lblProc")->text();
        if (!progress.endsWith('%') || progress.section(' ', -1).chopped(1).toInt() < 33)
            return;
        watch.stop();
        if (stop)
            window.findChild<QPushButton*>("btnExit1")->click();
        else
            ok = Shoot(window, paths.prefix + "-running.png") && ok;
    });
    watch.start(20);
    window.btnImportClick();
    const auto expected = stop ? TfrmDataQv::State::Stopped : TfrmDataQv::State::Finished;
    if (window.CurrentState() != expected)
        std::cerr << "the import did not end as expected\n";
    return Shoot(window, paths.prefix + (stop ? "-stopped.png" : "-finished.png")) && ok &&
           window.CurrentState() == expected;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    LoadQtTranslations(application);
    int first = 1;
    if (argc > 1 && std::string(argv[1]) == "--dark") {
        UseDarkPalette();
        ++first;
    }
    if (argc - first != 5) {
        std::cerr << "usage: qv_window_screenshot [--dark] OUT_PREFIX PROGRAM EXE BOOK TARGET\n";
        return 2;
    }
    const Paths paths{argv[first], argv[first + 1], argv[first + 2], argv[first + 3], argv[first + 4]};
    const std::string folder = paths.program.substr(0, paths.program.find_last_of('/') + 1);
    LoadVexdbFrom(folder + "../Bin/" + kVexdbFileName);
    SharedWordSplitScope wordSplit;
    bool ok = ImportAndShoot(paths, false);
    StopStorage();
    LoadVexdbFrom(folder + "../Bin/" + kVexdbFileName);
    ok = ImportAndShoot(paths, true) && ok;
    StopStorage();
    return ok ? 0 : 1;
}
