// Renders the import window offscreen into PNGs, for the documentation:
//   QT_QPA_PLATFORM=offscreen qv_window_screenshot OUT.png [BOOK_PATH]
//     the window as at start, with the optional book path filled in;
//   QT_QPA_PLATFORM=offscreen qv_window_screenshot --import BEFORE.png AFTER.png PROGRAM EXE BOOK TARGET
//     the window with the three paths chosen, then after a real import of BOOK into
//     TARGET, run as the program at PROGRAM (a QelvarImport of a staged product tree,
//     whose Bin/ and template it uses).
#include <QApplication>
#include <QPixmap>
#include <deque>
#include <iostream>
#include <string>

#include "app/main_window.h"
#include "app/path_label.h"
#include "app/prompt.h"
#include "common/word_split.h"
#include "storage/vexdb_binding.h"

namespace {

// Answers the file dialogs with prepared paths and the overwrite question with OK;
// everything else goes to standard error.
class ScriptedPrompt : public Prompt {
public:
    explicit ScriptedPrompt(std::deque<std::string> files) : files_(std::move(files)) {}
    void ShowMessage(const std::string& text) override { std::cerr << text << '\n'; }
    void ShowInformation(const std::string&, const std::string& text) override { std::cerr << text << '\n'; }
    void ShowError(const std::string& text) override { std::cerr << text << '\n'; }
    bool ConfirmOkCancel(const std::string&) override { return true; }
    std::optional<std::string> OpenFile(const OpenFileRequest&) override
    {
        if (files_.empty())
            return std::nullopt;
        std::string next = files_.front();
        files_.pop_front();
        return next;
    }

private:
    std::deque<std::string> files_;
};

bool Save(QWidget& window, const char* path)
{
    QApplication::processEvents();
    if (window.grab().save(QString::fromLocal8Bit(path), "PNG"))
        return true;
    std::cerr << "cannot write " << path << '\n';
    return false;
}

int ShootStart(int argc, char** argv)
{
    WidgetPrompt prompt;
    TfrmDataQv window("/opt/product/Import/QelvarImport", prompt, [](const std::string&) {});
    window.InitForm();
    if (argc > 2)
        window.findChild<PathLabel*>("edtFile")->SetPath(QString::fromLocal8Bit(argv[2]));
    window.show();
    return Save(window, argv[1]) ? 0 : 1;
}

int ShootImport(char** argv)
{
    const std::string program = argv[4];
    const std::string folder = program.substr(0, program.find_last_of('/') + 1);
    LoadVexdbFrom(folder + "../Bin/" + kVexdbFileName);
    SharedWordSplitScope wordSplit;
    ScriptedPrompt prompt({argv[5], argv[6], argv[7]});
    TfrmDataQv window(program, prompt, [](const std::string&) {});
    window.InitForm();
    window.show();
    window.btnExeClick();
    window.btnFileClick();
    window.btnMoneyClick();
    if (!Save(window, argv[2]))
        return 1;
    window.btnImportClick();
    const bool saved = Save(window, argv[3]);
    StopStorage();
    return saved && window.CurrentState() == TfrmDataQv::State::Finished ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc == 8 && std::string(argv[1]) == "--import")
        return ShootImport(argv);
    if (argc < 2 || argv[1][0] == '-') {
        std::cerr << "usage: qv_window_screenshot OUT.png [BOOK_PATH]\n"
                     "       qv_window_screenshot --import BEFORE.png AFTER.png PROGRAM EXE BOOK TARGET\n";
        return 2;
    }
    return ShootStart(argc, argv);
}
