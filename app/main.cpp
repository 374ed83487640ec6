// The import program: its window without arguments, its command line with them.
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <clocale>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/import_steps.h"
#include "app/main_window.h"
#include "app/prompt.h"
#include "app/qt_translations.h"
#include "common/shell_open.h"
#include "common/word_split.h"
#include "storage/vexdb_binding.h"

namespace {

int RunWindow(int argc, char** argv, const std::string& exeFile) {
    QApplication application(argc, argv);
    LoadQtTranslations(application);
    try {
        StartStorage();
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << '\n';
        QMessageBox::critical(nullptr, QString::fromUtf8(kWindowTitle), QString::fromStdString(failure.what()));
        return 1;
    }
    WidgetPrompt prompt;
    TfrmDataQv window(exeFile, prompt, ShellOpenFile);
    prompt.SetOwner(&window);
    window.InitForm();
    window.show();
    return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
    // System messages (a file that cannot be written, a missing folder) in the user's
    // language, as the window shows them; numbers and sorting stay as the program
    // expects them.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
    std::string exeFile = ProgramFile();
    SharedWordSplitScope wordSplit;
    int result = 0;
    if (argc > 1) {
        Terminal terminal{std::cin, std::cout, std::cerr, ::isatty(STDIN_FILENO) != 0, ::isatty(STDOUT_FILENO) != 0};
        result = RunCommandLine(std::vector<std::string>(argv + 1, argv + argc), exeFile, terminal);
    } else if (!WindowCanOpen()) {
        std::cerr << NoDisplayAdvice();
        result = kExitUsage;
    } else {
        result = RunWindow(argc, argv, exeFile);
    }
    StopStorage();
    return result;
}
