// The import program: its window without arguments, its command line with them.
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/import_steps.h"
#include "app/main_window.h"
#include "app/prompt.h"
#include "common/shell_open.h"
#include "common/word_split.h"
#include "storage/vexdb_binding.h"

namespace {

int RunWindow(int argc, char** argv, const std::string& exeFile) {
    QApplication application(argc, argv);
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
    std::string exeFile = ProgramFile();
    SharedWordSplitScope wordSplit;
    int result = 0;
    if (argc > 1) {
        Terminal terminal{std::cin, std::cout, std::cerr, ::isatty(STDIN_FILENO) != 0, ::isatty(STDOUT_FILENO) != 0};
        result = RunCommandLine(std::vector<std::string>(argv + 1, argv + argc), exeFile, terminal);
    } else {
        result = RunWindow(argc, argv, exeFile);
    }
    StopStorage();
    return result;
}
