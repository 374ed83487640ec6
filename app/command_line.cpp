/*
 * Runs one import from command-line arguments, without a window. ParseCommandLine turns the
 * arguments into options. RunCommandLine checks the paths, CreateLedger makes the partial ledger
 * beside the target and opens it in storage, and Import drives the engine into that ledger, then
 * publishes or discards it. TerminalProgress sits between the engine and the terminal: it receives
 * each progress callback, prints the percentage and turns a received stop signal into the engine's
 * stop flag. Every outcome ends as text on the Terminal's streams plus an exit code, and the
 * report summary is printed before the final line that says what happened.
 */
#include "app/command_line.h"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>

#include "app/import_steps.h"
#include "app/ledger_file.h"
#include "app/stop_signals.h"
#include "import/import_qv.h"
#include "storage/vexdb_binding.h"

namespace {

// Shows the engine's progress: one line updated in place on a terminal, one line per
// change of the percentage otherwise. Turns a Ctrl-C or SIGTERM into the engine's Stop.
class TerminalProgress : public ProgressReceiver {
public:
    TerminalProgress(TImportQv& engine, Terminal& terminal) : engine_(engine), terminal_(terminal) {}

    // The engine's protocol as this receiver reads it: a positive value announces the total, -1
    // marks the end, and any other value counts one step done. With a total of 40, the first step
    // shows RoundedPercent(1, 40) = 2, so "正在导入:  2%". The stop check runs on every callback, so a
    // signal reaches the engine as its stop flag at the next report.
    void OnImportProgress(std::int32_t value) override {
        if (StopSignalScope::Received())
            engine_.SetStop(true);
        if (value == -1) {
            // Finished() reads this flag, and Import treats a DoImport that returned without this
            // -1 as broken off.
            finished_ = true;
            EndLine();
            return;
        }
        // Only records the total: done_ is not reset and nothing is printed.
        if (value > 0) {
            total_ = value;
            return;
        }
        ++done_;
        Show(ProgressText(done_, total_));
    }

    bool Finished() const { return finished_; }

    // On a terminal the progress line has no newline of its own. This closes it so that later
    // output starts on a fresh line. A second call prints nothing, because openLine_ is already
    // cleared.
    void EndLine() {
        if (openLine_)
            terminal_.out << '\n' << std::flush;
        openLine_ = false;
    }

private:
    void Show(const std::string& text) {
        // Repeated texts are dropped, so a pipe gets one line per change of the percentage. With
        // 1000 rows, each row moves the count by a tenth of a percent, so most steps print
        // nothing.
        if (text == shown_)
            return;
        shown_ = text;
        if (terminal_.outIsTty) {
            // The carriage return goes back to the start of the line, and the ANSI
            // erase-to-end-of-line sequence clears whatever a longer earlier text left there.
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
    // Stays 0 until the engine announces a total; while it is 0, ProgressText shows 100%.
    std::int32_t total_ = 0;
    std::int32_t done_ = 0;
    std::string shown_;
    bool openLine_ = false;
    bool finished_ = false;
};

// The option a required path comes from, when it was not given at all.
const char* MissingPathOption(const CommandLineOptions& options) {
    // The options are checked in the order --exe, --book, --out, so only the first missing one is
    // named. --report-json is optional and never reported here.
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
    // Any option other than the two above gets the --out hint; MissingPathOption returns only
    // these three names.
    return "请用 --out PATH 指定新账簿（.zrm）的保存位置";
}

// The overwrite question: --yes answers it; otherwise only a person at a terminal can.
bool MayOverwrite(const CommandLineOptions& options, Terminal& terminal) {
    // Without --yes, and with standard input not a terminal (a pipe or a script), the answer is no
    // rather than a wait for input that may never come.
    if (options.assumeYes)
        return true;
    if (!terminal.inIsTty)
        return false;
    // The question goes to standard error, which leaves standard output for the results.
    terminal.err << OverwriteQuestion(options.targetFile) << " [y/N] " << std::flush;
    std::string answer;
    // End of input counts as no. Only "y", "Y" or "yes" count as yes, so "YES" or "y " do not.
    if (!std::getline(terminal.in, answer))
        return false;
    return answer == "y" || answer == "Y" || answer == "yes";
}

void PrintDetailLog(const TImportQv& engine, Terminal& terminal) {
    // A failure to save the log is reported instead of its path. An empty DetailLogPath is
    // reported as nothing imported.
    if (!engine.DetailLogFailure().empty()) {
        terminal.err << "警告：导入详情未能保存: " << engine.DetailLogFailure() << '\n';
        return;
    }
    if (DetailLogPath.empty()) {
        terminal.out << "没有导入任何记录，未保存导入详情。\n";
        return;
    }
    terminal.out << "导入详情: " << DetailLogPath << '\n';
    // The saved log is echoed line by line, with a trailing carriage return dropped so that CRLF
    // lines print cleanly. A log that cannot be opened prints nothing after its path.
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
    // The warning does not stop the printing: the paths and summary still follow whenever the
    // report has a text path.
    if (!engine.ReportFailure().empty())
        terminal.err << "警告：导入报告未能保存: " << engine.ReportFailure() << '\n';
    if (report.TextPath().empty())
        return;
    terminal.out << "\n导入报告: " << report.TextPath() << "\n导入报告(JSON): " << report.JsonPath() << '\n'
                 << report.Summary();
}

// The files the import reads, which nothing it writes may be.
std::vector<std::string> InputsOf(const CommandLineOptions& options, const ChoiceCheck& paths,
                                  const std::string& templateFile) {
    // Entries may be empty; the target checks skip empty inputs when comparing files.
    return {paths.bookFile, paths.workgroupFile, templateFile, options.programFile};
}

// The line on standard error after an import that did not complete, and its exit status.
int NotCompleted(const std::string& reason, const PartialLedger& ledger, bool targetExisted, int status,
                 Terminal& terminal) {
    terminal.err << reason << '\n' << NothingSavedText(ledger.Target(), targetExisted) << '\n';
    return status;
}

// One line, so that it stays the last thing printed after the summary.
int StoppedBySignal(const PartialLedger& ledger, bool targetExisted, Terminal& terminal) {
    // Any value other than SIGTERM, 0 included, reads as cancelled and exits with
    // kExitInterrupted.
    int signal = StopSignalScope::Received();
    const char* why = signal == SIGTERM ? "收到终止信号 (SIGTERM)，导入已停止。" : "导入已取消。";
    terminal.err << why << NothingSavedText(ledger.Target(), targetExisted) << '\n';
    return signal == SIGTERM ? kExitTerminated : kExitInterrupted;
}

// Checks the target and makes the new ledger beside it, as "<target>.partial", current
// as the account book. Nothing at the target is touched.
int CreateLedger(const CommandLineOptions& options, const ChoiceCheck& paths, const std::string& exeFile,
                 Terminal& terminal, std::unique_ptr<PartialLedger>& ledger, bool& targetExisted) {
    // The template is looked for from the folder of the running program. For
    // "/opt/q/bin/QelvarImport", appPath is "/opt/q/bin" and the template is
    // "/opt/q/bin/../ZoVovur.dat"; a bare name gives ".".
    std::size_t slash = exeFile.find_last_of('/');
    std::string appPath = slash == std::string::npos ? std::string(".") : exeFile.substr(0, slash);
    std::string templateFile = TemplateFileOf(appPath);
    if (std::string missing = CheckTemplateFile(templateFile); !missing.empty()) {
        terminal.err << missing << '\n';
        return kExitStopped;
    }
    std::vector<std::string> inputs = InputsOf(options, paths, templateFile);
    std::string refused = CheckLedgerTarget(options.targetFile, inputs);
    // The report JSON must land neither on an input nor on the new ledger. The target joins the
    // inputs only for this second check, which runs only when the first one passed.
    if (refused.empty() && !options.reportJson.empty()) {
        inputs.push_back(options.targetFile);
        refused = CheckReportTarget(options.reportJson, inputs);
    }
    if (!refused.empty()) {
        terminal.err << refused << '\n';
        return kExitStopped;
    }
    // The overwrite question comes before anything is created, so a no leaves the disk untouched.
    targetExisted = TargetExists(options.targetFile);
    if (targetExisted && !MayOverwrite(options, terminal)) {
        terminal.err << kMsgChooseTargetAgain << '\n';
        return kExitStopped;
    }
    // The storage layer must be there before the first file is touched.
    if (!IsVexdbLoaded())
        StartStorage();
    std::string failure;
    // A partial file left by an import that is no longer running is taken over; one locked by a
    // running import makes this fail with a message.
    ledger = PartialLedger::Create(templateFile, options.targetFile, failure);
    if (!ledger) {
        terminal.err << failure << '\n';
        return kExitStopped;
    }
    // On failure the caller's unique_ptr still holds the ledger, and its destructor discards the
    // partial file once RunCommandLine returns.
    if (std::string failure = OpenNewLedger(ledger->Path()); !failure.empty())
        return NotCompleted(failure, *ledger, targetExisted, kExitStopped, terminal);
    return kExitSuccess;
}

// Runs the engine into the partial ledger and puts it in place only when the import
// completed and the ledger passed its check; otherwise the partial ledger is removed.
int Import(const ChoiceCheck& paths, const std::string& reportJson, const std::string& exeFile,
           PartialLedger& ledger, bool targetExisted, Terminal& terminal) {
    // The outcome is decided in this order: an exception, a stop, a failure text from DoImport, a
    // run that never sent its end, then Publish's own check. Only when all of these pass is the
    // result success.
    TImportQv engine;
    engine.SetReportJsonPath(reportJson);
    TerminalProgress progress(engine, terminal);
    std::string failure;
    try {
        // A signal that arrived during ledger creation skips the import entirely; the stop check
        // below then reports it.
        if (!StopSignalScope::Received())
            failure = engine.DoImport(&progress, paths.bookFile, paths.targetFile, paths.workgroupFile, exeFile);
    } catch (const std::exception& error) {
        // The progress line is closed first, so that the report and the error do not run on from
        // it.
        progress.EndLine();
        ledger.Discard();
        PrintReport(engine, terminal);
        terminal.out << std::flush;
        // An exception thrown while a signal was pending is reported as the stop, not as a fault.
        return StopSignalScope::Received()
                   ? StoppedBySignal(ledger, targetExisted, terminal)
                   : NotCompleted(std::string(kMsgImportException) + ": " + error.what(), ledger, targetExisted,
                                  kExitException, terminal);
    }
    progress.EndLine();
    // Checking the signal here as well covers one that came after the engine's last progress
    // callback, which therefore never passed it on to the engine.
    if (StopSignalScope::Received() || engine.Stop()) {
        ledger.Discard();
        // The summary is long; the line that says what happened comes after it, where
        // the user still sees it.
        PrintReport(engine, terminal);
        terminal.out << std::flush;
        return StoppedBySignal(ledger, targetExisted, terminal);
    }
    // A failure text from DoImport is taken as the old book not opening. No report is printed for
    // it, and the exit code is 3.
    if (!failure.empty()) {
        ledger.Discard();
        return NotCompleted(failure, ledger, targetExisted, kExitConnectionFailed, terminal);
    }
    // DoImport returned without a failure yet never sent -1, so the run is treated as broken off.
    if (!progress.Finished()) {
        ledger.Discard();
        return NotCompleted(kMsgImportException, ledger, targetExisted, kExitException, terminal);
    }
    // Publish closes the ledger in storage, runs its integrity check and renames it onto the
    // target. On any refusal it has already discarded the partial file.
    if (std::string refused = ledger.Publish(); !refused.empty()) {
        PrintReport(engine, terminal);
        terminal.out << std::flush;
        return NotCompleted(std::string(kMsgImportException) + ": " + refused, ledger, targetExisted, kExitException,
                            terminal);
    }
    // Success prints the ledger's full path, then the detail log, then the report.
    terminal.out << kMsgImportSucceeded << '\n' << "新账簿: " << FullPath(paths.targetFile) << '\n';
    PrintDetailLog(engine, terminal);
    PrintReport(engine, terminal);
    return kExitSuccess;
}

}  // namespace

std::optional<CommandLineOptions> ParseCommandLine(const std::vector<std::string>& args, std::string& error) {
    CommandLineOptions options;
    // Repeating an option keeps its last value. Anything that is not a known option, positional
    // arguments included, is an error.
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // Only arguments starting with "--" are split, at their first '='. For example,
        // "--out=a=b.zrm" gives "--out" and "a=b.zrm", while "-h=1" stays whole and is rejected.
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
            // "--out=" sets an empty path, which MissingPathOption then reports as missing.
            // Without '=', the next argument is taken even when it looks like an option: "--out
            // --yes" sets the target to "--yes".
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
        // A flag given a value, such as "--yes=1", is rejected like an unknown name.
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
           "新账簿先写到旁边的 PATH.partial，导入完成并通过检查后才放到 PATH；\n"
           "导入未完成时不保存新账簿，PATH 处原有的文件不会改动。\n"
           "按 Ctrl-C 取消导入（收到 SIGTERM 时同样）：不保存新账簿，导入报告照常写出。\n"
           "\n"
           "退出码: 0 导入成功; 2 检查未通过或无法创建新账簿，未导入任何记录;\n"
           "        3 无法连接Qelvar账簿; 4 导入异常，未保存新账簿; 64 参数有误;\n"
           "        130 已取消 (Ctrl-C); 143 已终止 (SIGTERM)。两者均未保存新账簿。\n";
}

int RunCommandLine(const std::vector<std::string>& args, const std::string& exeFile, Terminal& terminal) {
    std::string error;
    std::optional<CommandLineOptions> options = ParseCommandLine(args, error);
    // A parse error prints the usage after the reason. --help wins over missing paths and exits 0.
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
    // From here on the checked paths are used: the book trimmed, and the workgroup file derived
    // from --exe.
    ChoiceCheck check = CheckImportChoices({options->programFile, options->bookFile, options->targetFile});
    if (!check.Passed()) {
        terminal.err << check.message << '\n';
        return kExitStopped;
    }
    try {
        // Locals are destroyed in reverse order, so the ledger (discarded in its destructor when
        // unpublished) goes before this scope ends, including when an exception unwinds.
        StopSignalScope stopSignals;
        std::unique_ptr<PartialLedger> ledger;
        bool targetExisted = false;
        if (int stopped = CreateLedger(*options, check, exeFile, terminal, ledger, targetExisted);
            stopped != kExitSuccess)
            return stopped;
        ShowDetailLog = options->showLog;
        return Import(check, options->reportJson, exeFile, *ledger, targetExisted, terminal);
    } catch (const std::exception& failure) {
        terminal.err << kMsgImportException << ": " << failure.what() << '\n';
    } catch (...) {
        terminal.err << kMsgImportException << '\n';
    }
    return kExitException;
}

bool WindowCanOpen() {
    // A variable set to an empty string counts as unset.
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
