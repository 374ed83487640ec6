#include "app/command_line.h"

#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>

#include "app/import_steps.h"
#include "import/import_qv.h"
#include "storage/vexdb_binding.h"

namespace {

// Set by the SIGINT handler, read between the engine's steps.
volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void OnInterrupt(int) {
    gInterrupted = 1;
    // A second Ctrl-C ends the program at once.
    std::signal(SIGINT, SIG_DFL);
}

// Installs the Ctrl-C handler for its lifetime and restores the previous one after.
class InterruptScope {
public:
    InterruptScope() {
        gInterrupted = 0;
        previous_ = std::signal(SIGINT, OnInterrupt);
    }
    ~InterruptScope() { std::signal(SIGINT, previous_); }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    void (*previous_)(int) = SIG_DFL;
};

// Shows the engine's progress: one line updated in place on a terminal, one line per
// change of the percentage otherwise. Turns a Ctrl-C into the engine's Stop.
class TerminalProgress : public ProgressReceiver {
public:
    TerminalProgress(TImportQv& engine, Terminal& terminal) : engine_(engine), terminal_(terminal) {}

    void OnImportProgress(std::int32_t value) override {
        if (gInterrupted)
            engine_.SetStop(true);
        if (value == -1) {
            finished_ = true;
            EndLine();
            return;
        }
        if (value > 0) {
            total_ = value;
            return;
        }
        ++done_;
        Show(ProgressText(done_, total_));
    }

    bool Finished() const { return finished_; }

    void EndLine() {
        if (openLine_)
            terminal_.out << '\n' << std::flush;
        openLine_ = false;
    }

private:
    void Show(const std::string& text) {
        if (text == shown_)
            return;
        shown_ = text;
        if (terminal_.outIsTty) {
            terminal_.out << '\r' << text << "\x1b[K" << std::flush;
            openLine_ = true;
        } else {
            // Piped or redirected: each line goes out as it happens, so that whoever
            // reads the pipe sees the import move.
            terminal_.out << text << '\n' << std::flush;
        }
    }

    TImportQv& engine_;
    Terminal& terminal_;
    std::int32_t total_ = 0;
    std::int32_t done_ = 0;
    std::string shown_;
    bool openLine_ = false;
    bool finished_ = false;
};

// The path as the user can find it again from any folder: absolute, without "." or "..".
std::string FullPath(const std::string& path) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    return error ? path : full.string();
}

// The option a required path comes from, when it was not given at all.
const char* MissingPathOption(const CommandLineOptions& options) {
    if (options.programFile.empty())
        return "--exe";
    if (options.bookFile.empty())
        return "--book";
    if (options.targetFile.empty())
        return "--out";
    return nullptr;
}

std::string MissingOptionHint(const std::string& option) {
    if (option == "--exe")
        return "请用 --exe PATH 指定Qelvar主程序（或其目录中的 qv.mdw）";
    if (option == "--book")
        return "请用 --book PATH 指定要导入的Qelvar账簿（.qv6）";
    return "请用 --out PATH 指定新账簿（.zrm）的保存位置";
}

bool TargetExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// The overwrite question: --yes answers it; otherwise only a person at a terminal can.
bool MayOverwrite(const CommandLineOptions& options, Terminal& terminal) {
    if (options.assumeYes)
        return true;
    if (!terminal.inIsTty)
        return false;
    terminal.err << OverwriteQuestion(options.targetFile) << " [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(terminal.in, answer))
        return false;
    return answer == "y" || answer == "Y" || answer == "yes";
}

void PrintDetailLog(Terminal& terminal) {
    if (DetailLogPath.empty()) {
        terminal.out << "没有导入任何记录，未保存导入详情。\n";
        return;
    }
    terminal.out << "导入详情: " << DetailLogPath << '\n';
    std::ifstream log(DetailLogPath, std::ios::binary);
    std::string line;
    while (std::getline(log, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        terminal.out << line << '\n';
    }
}

// The import report's place and summary: totals, accounts, skipped rows by reason.
void PrintReport(const TImportQv& engine, Terminal& terminal) {
    const ImportReport& report = engine.Report();
    if (!engine.ReportFailure().empty())
        terminal.err << "导入报告未能保存: " << engine.ReportFailure() << '\n';
    if (report.TextPath().empty())
        return;
    terminal.out << "\n导入报告: " << report.TextPath() << "\n导入报告(JSON): " << report.JsonPath() << '\n'
                 << report.Summary();
}

int CreateLedger(const CommandLineOptions& options, const std::string& exeFile, Terminal& terminal) {
    std::size_t slash = exeFile.find_last_of('/');
    std::string appPath = slash == std::string::npos ? std::string(".") : exeFile.substr(0, slash);
    std::string templateFile = TemplateFileOf(appPath);
    if (std::string missing = CheckTemplateFile(templateFile); !missing.empty()) {
        terminal.err << missing << '\n';
        return kExitStopped;
    }
    if (TargetExists(options.targetFile) && !MayOverwrite(options, terminal)) {
        terminal.err << kMsgChooseTargetAgain << '\n';
        return kExitStopped;
    }
    // The storage layer must be there before the first file is touched.
    if (!IsVexdbLoaded())
        StartStorage();
    if (std::string failure = CreateLedgerFromTemplate(templateFile, options.targetFile); !failure.empty()) {
        terminal.err << failure << '\n';
        return kExitStopped;
    }
    if (std::string failure = OpenNewLedger(options.targetFile); !failure.empty()) {
        terminal.err << failure << '\n';
        return kExitStopped;
    }
    return kExitSuccess;
}

int Import(const ChoiceCheck& paths, const std::string& reportJson, const std::string& exeFile,
           Terminal& terminal) {
    TImportQv engine;
    engine.SetReportJsonPath(reportJson);
    TerminalProgress progress(engine, terminal);
    std::string failure;
    try {
        InterruptScope interrupts;
        failure = engine.DoImport(&progress, paths.bookFile, paths.targetFile, paths.workgroupFile, exeFile);
    } catch (const std::exception&) {
        progress.EndLine();
        PrintReport(engine, terminal);
        throw;
    }
    progress.EndLine();
    if (!failure.empty()) {
        terminal.err << failure << '\n';
        return kExitConnectionFailed;
    }
    if (engine.Stop()) {
        // The summary is long; the line that says what happened comes after it, where
        // the user still sees it.
        PrintReport(engine, terminal);
        terminal.out << std::flush;
        terminal.err << "导入已取消；已导入的记录保留在 " << paths.targetFile << " 中。\n";
        return kExitInterrupted;
    }
    if (!progress.Finished()) {
        terminal.err << kMsgImportException << '\n';
        return kExitException;
    }
    terminal.out << kMsgImportSucceeded << '\n' << "新账簿: " << FullPath(paths.targetFile) << '\n';
    PrintDetailLog(terminal);
    PrintReport(engine, terminal);
    return kExitSuccess;
}

}  // namespace

std::optional<CommandLineOptions> ParseCommandLine(const std::vector<std::string>& args, std::string& error) {
    CommandLineOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        if (std::size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            inlineValue = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        std::string* pathTarget = name == "--exe"    ? &options.programFile
                                  : name == "--book" ? &options.bookFile
                                  : name == "--out"  ? &options.targetFile
                                  : name == "--report-json" ? &options.reportJson
                                                     : nullptr;
        if (pathTarget) {
            if (inlineValue) {
                *pathTarget = *inlineValue;
            } else if (i + 1 < args.size()) {
                *pathTarget = args[++i];
            } else {
                error = "缺少 " + name + " 的路径";
                return std::nullopt;
            }
            continue;
        }
        bool* flag = name == "--show-log" ? &options.showLog
                     : name == "--yes"    ? &options.assumeYes
                     : name == "--help" || name == "-h" ? &options.help
                                                        : nullptr;
        if (!flag || inlineValue) {
            error = "无法识别的参数: " + args[i];
            return std::nullopt;
        }
        *flag = true;
    }
    return options;
}

std::string CommandLineUsage() {
    return "用法: QelvarImport --exe PATH --book PATH --out PATH\n"
           "                    [--report-json PATH] [--show-log] [--yes]\n"
           "不带参数运行时打开导入窗口。\n"
           "\n"
           "  --exe PATH    Qelvar主程序（其目录中须有 qv.mdw）\n"
           "  --book PATH   要导入的Qelvar账簿（.qv6）\n"
           "  --out PATH    生成的新账簿（.zrm），由账簿模板 ZoVovur.dat 复制而成\n"
           "  --report-json PATH\n"
           "                导入报告的 JSON 文件写到 PATH（默认与导入详情同在 Logs 目录）\n"
           "  --show-log    导入完成后用桌面程序打开导入详情和导入报告\n"
           "  --yes         新账簿已存在时直接覆盖（否则仅在终端中询问）\n"
           "  --help        显示本说明\n"
           "\n"
           "按 Ctrl-C 取消导入：已导入的记录保留在新账簿中。\n"
           "\n"
           "退出码: 0 导入成功; 2 检查未通过或无法创建新账簿，未导入任何记录;\n"
           "        3 无法连接Qelvar账簿; 4 导入异常; 64 参数有误; 130 已取消。\n";
}

int RunCommandLine(const std::vector<std::string>& args, const std::string& exeFile, Terminal& terminal) {
    std::string error;
    std::optional<CommandLineOptions> options = ParseCommandLine(args, error);
    if (!options) {
        terminal.err << error << "\n\n" << CommandLineUsage();
        return kExitUsage;
    }
    if (options->help) {
        terminal.out << CommandLineUsage();
        return kExitSuccess;
    }
    if (const char* missing = MissingPathOption(*options)) {
        terminal.err << "缺少 " << missing << " 参数: " << MissingOptionHint(missing) << "\n"
                     << "用 --help 查看全部参数。\n";
        return kExitUsage;
    }
    ChoiceCheck check = CheckImportChoices({options->programFile, options->bookFile, options->targetFile});
    if (!check.Passed()) {
        terminal.err << check.message << '\n';
        return kExitStopped;
    }
    try {
        if (int stopped = CreateLedger(*options, exeFile, terminal); stopped != kExitSuccess)
            return stopped;
        ShowDetailLog = options->showLog;
        return Import(check, options->reportJson, exeFile, terminal);
    } catch (const std::exception& failure) {
        terminal.err << kMsgImportException << ": " << failure.what() << '\n';
    } catch (...) {
        terminal.err << kMsgImportException << '\n';
    }
    return kExitException;
}

bool WindowCanOpen() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

std::string NoDisplayAdvice() {
    return "没有可用的图形显示（未设置 DISPLAY 或 WAYLAND_DISPLAY），无法打开导入窗口。\n"
           "请在桌面中运行本程序，或在命令行中导入，例如:\n"
           "  QelvarImport --exe 旧程序目录/Qelvar6.exe --book 账簿.qv6 --out 新账簿.zrm\n"
           "\n" +
           CommandLineUsage();
}
